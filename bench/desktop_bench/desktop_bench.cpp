// A full-screen frame of the application's first screen: the headless host's rendering alone,
// beside the desktop host's whole frame (the same rendering, its web views placed, and GTK's
// paint of the window to the X server, waited for). Every view is invalidated before each frame,
// so each frame redraws the whole screen. Compare the CPU columns (the main thread's time: GTK
// paints on it; the wall time of a desktop frame includes waiting for the frame clock). The
// ratio of the two is the desktop host's overhead, printed after the table. The "one view"
// pair invalidates only the tab bar: the screen draws that region again and the desktop host
// repaints only the tiles it touches. The headless rendering is measured at scales 1 and 2; the
// desktop frame at the display's scale, which its label names: run under GDK_SCALE=2 for the
// scale-2 pair.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "MainInterface.h"
#include "adclient/core/VelmoView.h"
#include "bench/support/RatioReporter.h"
#include "hosts/desktop/DesktopHost.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

void invalidateAll(kit::View& view) {
    view.setNeedsDisplay();
    for (const auto& subview : view.subviews()) {
        invalidateAll(*subview);
    }
}

// The views a frame invalidates: all of them, or only the deepest last one (what a small change
// such as a tab bar's highlight draws).
enum class Invalidate { All, OneView };

void invalidateLast(kit::View& view) {
    if (view.subviews().empty()) {
        view.setNeedsDisplay();
        return;
    }
    invalidateLast(*view.subviews().back());
}

// Runs `frame` once per iteration with the application's interface loaded on a fresh loop, once
// `ready(host)` holds.
template <typename Host>
void measureFrames(benchmark::State& state, const std::function<bool(Host&)>& ready,
                   const std::function<void(Host&)>& frame) {
    velmo::VelmoView::setAdServerEndpoint("http://127.0.0.1:9/ad_source.php");
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    kit::Application::shared().resetForTesting();
    {
        Host host;
        auto interface = torvane::MainInterface::launch();
        while (!ready(host)) {
            g_main_context_iteration(nullptr, TRUE);
        }
        for (auto _ : state) {
            if (Invalidate(state.range(0)) == Invalidate::All) {
                invalidateAll(*interface.appDelegate->window);
            } else {
                invalidateLast(*interface.appDelegate->window);
            }
            frame(host);
        }
    }
    kit::Application::shared().resetForTesting();
}

void BM_HeadlessFrame(benchmark::State& state) {
    kit::Screen::main().setScale(double(state.range(1)));
    measureFrames<headless::HeadlessHost>(
        state, [](headless::HeadlessHost&) { return true; },
        [](headless::HeadlessHost& host) { benchmark::DoNotOptimize(host.renderFrame()); });
    kit::Screen::main().setScale(1);
}
BENCHMARK(BM_HeadlessFrame)
    ->ArgNames({"invalidate", "scale"})
    ->Args({int(Invalidate::All), 1})
    ->Args({int(Invalidate::OneView), 1})
    ->Args({int(Invalidate::All), 2})
    ->Unit(benchmark::kMicrosecond);

void BM_DesktopFrame(benchmark::State& state) {
    if (!desktop::DesktopHost::openDisplay()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    // On screen and painted once: the first paint waits for the window to be shown.
    bool firstPaintAsked = false;
    bool firstPaintDone = false;
    auto onScreen = [&](desktop::DesktopHost& host) {
        if (host.window().isOnScreen() && !firstPaintAsked) {
            firstPaintAsked = true;
            host.window().afterNextPaint([&] { firstPaintDone = true; });
        }
        return firstPaintDone;
    };
    double scale = 1;
    measureFrames<desktop::DesktopHost>(state, onScreen, [&scale](desktop::DesktopHost& host) {
        scale = kit::Screen::main().scale();
        bool painted = false;
        host.renderFrame();
        host.window().afterNextPaint([&painted] { painted = true; });
        while (!painted) {
            g_main_context_iteration(nullptr, TRUE);
        }
    });
    state.SetLabel("scale " + std::to_string(int(scale)));
}
BENCHMARK(BM_DesktopFrame)
    ->Arg(int(Invalidate::All))
    ->Arg(int(Invalidate::OneView))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithRatios(argc, argv,
                                {{"desktop / headless frame, whole screen, scale 1",
                                  "BM_DesktopFrame/0", "BM_HeadlessFrame/invalidate:0/scale:1"},
                                 {"desktop / headless frame, one view, scale 1",
                                  "BM_DesktopFrame/1", "BM_HeadlessFrame/invalidate:1/scale:1"},
                                 {"desktop / headless frame, whole screen, scale 2 (GDK_SCALE=2)",
                                  "BM_DesktopFrame/0", "BM_HeadlessFrame/invalidate:0/scale:2"}});
}
