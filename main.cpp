// The process entry: reads the command line, loads the main interface on the host and runs the
// main run loop.

#include <csignal>
#include <cstdio>

#include "Classes/CommandLine.h"
#include "MainInterface.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/Log.h"
#include "kit/RunLoop.h"

namespace {

void scheduleHostEvents(const CommandLineOptions& options, HeadlessHost& host) {
    auto& loop = kit::RunLoop::main();
    for (const auto& shot : options.screenshots) {
        loop.callAfter(shot.atSeconds, [&host, file = shot.file] {
            if (!host.writeScreenshot(file)) {
                kit::log("torvane: cannot write screenshot " + file);
            }
        });
    }
    for (const auto& tap : options.taps) {
        loop.callAfter(tap.atSeconds, [&host, point = kit::Point{tap.x, tap.y}] { host.tap(point); });
    }
    if (options.runForSeconds) {
        loop.callAfter(*options.runForSeconds, [&loop] { loop.stop(); });
    }
}

void stopOnSignal(int) { kit::RunLoop::main().stop(); }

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
    HeadlessHost host;
    auto interface = MainInterface::launch();
    scheduleHostEvents(*result.options, host);
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    kit::RunLoop::main().run();
    return 0;
}
