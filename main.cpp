// The process entry: reads the command line, picks the host from the host table
// (`hosts/HostTable.h`, the one place that names concrete hosts), loads the main interface on it
// and runs the main run loop.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "Classes/CommandLine.h"
#include "Classes/EventLogFile.h"
#include "Classes/StopSignals.h"
#include "MainInterface.h"
#include "hosts/Host.h"
#include "hosts/HostTable.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/services/LocationManager.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/controls/ModalPanel.h"

namespace {

// Appends the event log to the --events file, if one was given; false when it cannot be opened.
bool startEventLog(const torvane::CommandLineOptions& options) {
    if (!options.eventsFile) {
        return true;
    }
    auto file = torvane::EventLogFile::open(*options.eventsFile);
    if (!file) {
        return false;
    }
    kit::EventLog::setSink([file](const kit::Event& event) { file->write(event); });
    return true;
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

void scheduleHostEvents(const torvane::CommandLineOptions& options, hosts::Host& host) {
    auto& loop = kit::RunLoop::main();
    for (const auto& shot : options.screenshots) {
        loop.callAfter(shot.atSeconds, [&host, file = shot.file] {
            if (!host.writePNG(file)) {
                kit::log("torvane: cannot write screenshot " + file);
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

}  // namespace

int main(int argc, char** argv) {
    auto result = torvane::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (result.helpRequested) {
        std::fputs(torvane::kUsage, stdout);
        return 0;
    }
    if (!result.options) {
        std::fprintf(stderr, "torvane: %s\n%s", result.error.c_str(), torvane::kUsage);
        return 2;
    }
    const auto& options = *result.options;
    if (!startEventLog(options)) {
        std::fprintf(stderr, "torvane: cannot open the event log %s\n",
                     options.eventsFile->c_str());
        return 1;
    }
    if (const auto& location = options.location) {
        kit::setSimulatedLocation(location->latitude, location->longitude, location->accuracy);
    }
    torvane::StopSignals::install();
    auto choice = hosts::chooseHost(hosts::hostTable(), options.host, hosts::displayNamed());
    if (!choice.row) {
        std::fprintf(stderr, "torvane: %s\n%s", choice.error.c_str(), torvane::kUsage);
        return 2;
    }
    auto host = choice.row->create();
    auto interface = torvane::MainInterface::launch();
    scheduleHostEvents(options, *host);
    host->run();
    return 0;
}
