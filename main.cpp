// The process entry: reads the command line, picks the host, loads the main interface on it and
// runs the main run loop. The only file that names a concrete host.

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>
#include <memory>

#include "Classes/CommandLine.h"
#include "Classes/EventLogFile.h"
#include "MainInterface.h"
#include "hosts/Host.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/services/LocationManager.h"

namespace {

// The one place that chooses the host. With a display and without --headless, this is where the
// desktop host is made; until it exists, every run is headless.
std::unique_ptr<hosts::Host> createHost(const CommandLineOptions&) {
    return std::make_unique<headless::HeadlessHost>();
}

// Appends the event log to the --events file, if one was given; false when it cannot be opened.
bool startEventLog(const CommandLineOptions& options) {
    if (!options.eventsFile) {
        return true;
    }
    auto file = EventLogFile::open(*options.eventsFile);
    if (!file) {
        return false;
    }
    kit::EventLog::setSink([file](const kit::Event& event) { file->write(event); });
    return true;
}

void scheduleHostEvents(const CommandLineOptions& options, hosts::Host& host) {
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
    if (options.runForSeconds) {
        loop.callAfter(*options.runForSeconds, [&loop] { loop.stop(); });
    }
}

// Interrupts and terminations end the run loop through a descriptor it watches.
void stopOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int fd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        // Without the descriptor the signals keep their default action, so Ctrl-C still ends us.
        std::perror("torvane: signalfd");
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        return;
    }
    kit::RunLoop::main().watch(fd, kit::FdEvents::Read,
                               [](unsigned) { kit::RunLoop::main().stop(); });
}

}  // namespace

int main(int argc, char** argv) {
    auto result = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (result.helpRequested) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!result.options) {
        std::fprintf(stderr, "torvane: %s\n%s", result.error.c_str(), kUsage);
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
    stopOnSignals();
    auto host = createHost(options);
    auto interface = MainInterface::launch();
    scheduleHostEvents(options, *host);
    host->run();
    return 0;
}
