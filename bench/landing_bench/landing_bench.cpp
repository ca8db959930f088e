// What a tap costs until the embedded browser is fully on screen: the whole opening (the
// background growing out of the banner, then the page fading in) rendered at 60 frames a second
// on the manual clock, so only the application's own work is measured. Beside it, the floor:
// the same number of frames of the screen with nothing animating. "longest_turn_ms" is the
// longest single step (advancing the clock to the next frame and rendering it) seen during the
// transition, in CPU time of this thread (the machine may be shared), as the median over the
// iterations (the first frames of a process pay for loading fonts); it should stay under 8 ms,
// half a frame. "backing_store_peak" is the most bytes the views' backing stores held during the
// transition.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "adclient/landing/VelmoBrowserController.h"
#include "bench/support/ThreadTime.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/BackingStore.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

constexpr double kFrame = 1.0 / 60;
// The opening: 0.4 s of background, 0.4 s of fade, and one frame to spare.
constexpr int kFrames = 49;

using bench::median;
using bench::threadMilliseconds;

struct Scene {
    Scene() {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
        window = kit::Window::create(kit::Screen::main().bounds());
        window->setBackgroundColor(kit::Color::colorWithRed(0.9, 0.9, 0.85, 1));
        window->makeKeyAndVisible();
        banner = kit::View::create(kit::Rect::make(0, 432, 320, 48));
        banner->setBackgroundColor(kit::Color::colorWithRed(0.2, 0.4, 0.7, 1));
        window->addSubview(banner);
        kit::Screen::main().render();
    }
    ~Scene() {
        if (auto page = velmo::VelmoModalViewController::landingPageOnScreen()) {
            page->relinquishScreen();
        }
        kit::RunLoop::main().advance(20);
        kit::Application::shared().resetForTesting();
    }
    // Renders kFrames frames; returns the longest step in milliseconds.
    static double runFrames() {
        double longest = 0;
        for (int i = 0; i < kFrames; ++i) {
            double start = threadMilliseconds();
            kit::RunLoop::main().advance(kFrame);
            kit::Screen::main().render();
            longest = std::max(longest, threadMilliseconds() - start);
        }
        return longest;
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> banner;
};

void BM_IdleScreenFrames(benchmark::State& state) {
    Scene scene;
    std::vector<double> longest;
    for (auto _ : state) {
        longest.push_back(Scene::runFrames());
    }
    state.counters["longest_turn_ms"] = median(longest);
}
BENCHMARK(BM_IdleScreenFrames)->Unit(benchmark::kMillisecond);

void BM_TapToBrowserOnScreen(benchmark::State& state) {
    std::vector<double> longest;
    size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        auto browser = velmo::VelmoBrowserController::create();
        kit::BackingStoreBudget::shared().resetPeak();
        state.ResumeTiming();
        double start = threadMilliseconds();
        browser->presentBrowserFromView(scene->banner, "http://pages.example/landing");
        kit::Screen::main().render();
        double first = threadMilliseconds() - start;
        longest.push_back(std::max(first, Scene::runFrames()));
        peak = std::max(peak, kit::BackingStoreBudget::shared().peakBytes());
        if (velmo::VelmoModalViewController::landingPageOnScreen() != browser) {
            state.SkipWithError("the browser is not on screen after the transition");
        }
        state.PauseTiming();
        scene.reset();
        browser.reset();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = median(longest);
    state.counters["backing_store_peak"] = double(peak);
}
BENCHMARK(BM_TapToBrowserOnScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
