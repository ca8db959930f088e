// The process entry: reads the command line, loads the main interface on the host and runs the
// main run loop.

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>

#include "Classes/CommandLine.h"
#include "MainInterface.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/services/LocationManager.h"

namespace {

void scheduleHostEvents(const CommandLineOptions& options, headless::HeadlessHost& host) {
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
    // The headless host is the only host so far, so it is used with or without --headless.
    if (const auto& location = result.options->location) {
        kit::setSimulatedLocation(location->latitude, location->longitude, location->accuracy);
    }
    headless::HeadlessHost host;
    host.setAutoRender(true);
    auto interface = MainInterface::launch();
    scheduleHostEvents(*result.options, host);
    stopOnSignals();
    kit::RunLoop::main().run();
    return 0;
}
