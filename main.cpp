// The process entry: reads the command line, picks the host from the host table
// (`hosts/HostTable.h`, the one place that names concrete hosts), loads the main interface on it
// and runs the main run loop.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Classes/AdClientSettings.h"
#include "Classes/CommandLine.h"
#include "Classes/EventLogFile.h"
#include "Classes/StopSignals.h"
#include "MainInterface.h"
#include "hosts/Host.h"
#include "hosts/HostTable.h"
#include "kit/core/Bundle.h"
#include "kit/core/BundleInfo.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/services/LocationManager.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/controls/ModalPanel.h"

namespace {

// Appends the event log to the --events file; nullptr when none was given or it cannot be opened.
std::shared_ptr<torvane::EventLogFile> startEventLog(const torvane::CommandLineOptions& options) {
    if (!options.eventsFile) {
        return nullptr;
    }
    auto file = torvane::EventLogFile::open(*options.eventsFile);
    if (file) {
        kit::EventLog::setSink([file](const kit::Event& event) { file->write(event); });
    }
    return file;
}

// The files of the run that could not be written, described for the user.
using UnwrittenFiles = std::vector<std::string>;

// Gives the ad client its endpoints and the user's privacy choices before the first ad.
void configureAdClient(const torvane::CommandLineOptions& options) {
    auto settings = torvane::AdClientSettings::fromEnvironmentAndPreferences();
    settings.overrideWith(options);
    settings.apply();
}

// Taps button `index` of the alert or action sheet on top of the screen, as a user would.
void pressAlertButton(hosts::Host& host, int index) {
    auto panel = kit::ModalPanel::topmost();
    if (!panel || index >= panel->numberOfButtons()) {
        kit::log("torvane: no alert button " + std::to_string(index) + " on screen");
        return;
    }
    host.tap(panel->convertPointToView(panel->buttonRect(index).center(), nullptr));
}

// A drag: down at the start, a move every sixtieth of a second along the line, up at the end.
void scheduleDrag(const torvane::CommandLineOptions::Drag& drag, hosts::Host& host) {
    auto& loop = kit::RunLoop::main();
    kit::Point from{drag.fromX, drag.fromY}, to{drag.toX, drag.toY};
    loop.callAfter(drag.atSeconds, [&host, from] { host.touchDown(from); });
    int steps = std::max(1, static_cast<int>(std::ceil(drag.duration * 60)));
    for (int step = 1; step < steps; ++step) {
        double part = double(step) / steps;
        kit::Point at{from.x + (to.x - from.x) * part, from.y + (to.y - from.y) * part};
        loop.callAfter(drag.atSeconds + drag.duration * part, [&host, at] { host.touchMove(at); });
    }
    loop.callAfter(drag.atSeconds + drag.duration, [&host, to] {
        host.touchMove(to);
        host.touchUp(to);
    });
}

void scheduleHostEvents(const torvane::CommandLineOptions& options, hosts::Host& host,
                        UnwrittenFiles& unwritten) {
    auto& loop = kit::RunLoop::main();
    for (const auto& shot : options.screenshots) {
        loop.callAfter(shot.atSeconds, [&host, &unwritten, file = shot.file] {
            if (!host.writePNG(file)) {
                kit::log("torvane: cannot write screenshot " + file);
                unwritten.push_back("the screenshot " + file);
            }
        });
    }
    for (const auto& tap : options.taps) {
        loop.callAfter(tap.atSeconds,
                       [&host, point = kit::Point{tap.x, tap.y}] { host.tap(point); });
    }
    for (const auto& typing : options.typing) {
        loop.callAfter(typing.atSeconds,
                       [text = typing.text] { kit::TextInput::insertText(text); });
    }
    for (const auto& press : options.keys) {
        loop.callAfter(press.atSeconds,
                       [chord = press.chord] { kit::KeyboardFocus::pressKey(chord); });
    }
    for (const auto& press : options.alertButtons) {
        loop.callAfter(press.atSeconds,
                       [&host, index = press.index] { pressAlertButton(host, index); });
    }
    for (const auto& drag : options.drags) {
        scheduleDrag(drag, host);
    }
    if (options.runForSeconds) {
        loop.callAfter(*options.runForSeconds, [&loop] { loop.stop(); });
    }
}

// Answers --help and --version on standard output.
int answerRequest(torvane::CommandLineResult::Request request) {
    bool help = request == torvane::CommandLineResult::Request::Help;
    std::fputs((help ? torvane::helpText() : torvane::versionText()).c_str(), stdout);
    return 0;
}

// 0 when every file of the run was written, else 1 after saying which were not.
int exitStatus(const UnwrittenFiles& unwritten) {
    for (const auto& file : unwritten) {
        std::fprintf(stderr, "torvane: exit status 1: %s could not be written\n", file.c_str());
    }
    return unwritten.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    kit::Bundle::setApplicationIdentity({std::string(kit::kBundleIdentifier),
                                         std::string(kit::kBundleName),
                                         std::string(kit::kBundleVersion)});
    auto result = torvane::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (result.request != torvane::CommandLineResult::Request::Run) {
        return answerRequest(result.request);
    }
    if (!result.options) {
        std::fprintf(stderr, "torvane: %s\n%s", result.error.c_str(), torvane::kUsage);
        return 2;
    }
    const auto& options = *result.options;
    auto eventLog = startEventLog(options);
    if (options.eventsFile && !eventLog) {
        std::fprintf(stderr, "torvane: cannot open the event log %s\n",
                     options.eventsFile->c_str());
        return 1;
    }
    if (const auto& location = options.location) {
        kit::setSimulatedLocation(location->latitude, location->longitude, location->accuracy);
    }
    configureAdClient(options);
    if (options.scale) {
        kit::Screen::main().setScale(*options.scale);
    }
    torvane::StopSignals::install();
    auto choice = hosts::chooseHost(hosts::hostTable(), options.host, hosts::displayNamed());
    if (!choice.row) {
        std::fprintf(stderr, "torvane: %s\n%s", choice.error.c_str(), torvane::kUsage);
        return 2;
    }
    auto host = choice.row->create(options.scripted() ? hosts::Instance::Separate
                                                      : hosts::Instance::Joining);
    if (host->joinedRunningInstance()) {
        kit::log("torvane: already running; its window was asked to come forward");
        return 0;
    }
    auto interface = torvane::MainInterface::launch();
    UnwrittenFiles unwritten;
    scheduleHostEvents(options, *host, unwritten);
    host->run();
    if (eventLog && eventLog->failed()) {
        unwritten.push_back("the event log " + *options.eventsFile);
    }
    return exitStatus(unwritten);
}
