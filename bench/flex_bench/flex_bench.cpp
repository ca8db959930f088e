// What flex ads cost: building a 200-element markup from its JSON text to the finished view
// tree (assets answered from memory), and one frame of an ad with 50 animated layers at 320 × 48
// and 320 × 480, composed as the screen composes it (stored layers, only the damage drawn again),
// beside rlottie rendering a Lottie document with the same layers, motions and size; and a banner
// that does not change, which makes no frame. Run on one core; "bytes_per_ad" is the heap an ad
// holds once built, "backing_store_peak" the most bytes the layers' backing stores held. The
// ratios ours / rlottie are printed after the table. Frames are measured in the CPU time of the
// whole process: rlottie rasterises on worker threads of its own.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adclient/core/VelmoFlexAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "bench/support/RatioReporter.h"
#include "json/CJSONDeserializer.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/BackingStore.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

// Shared by the flex markup and the Lottie document, so both animate the same 50 layers over the
// same 2-second cycle. At 60 frames a second the Lottie document spans 120 frames.
constexpr int kLayers = 50;
constexpr double kCycleSeconds = 2.0;
constexpr int kFramesPerSecond = 60;

// Records whether the flex ad reported loading and ignores failures; each benchmark checks loaded
// after its run and skips with an error if it is still false.
class Outcome : public velmo::VelmoFlexAdDelegate {
  public:
    void flexAdDidLoad(velmo::VelmoFlexAd&) override { loaded = true; }
    void flexAdDidFailLoadWithError(velmo::VelmoFlexAd&, const kit::Error&) override {}
    bool loaded = false;
};

// Answers with a solid image when the run loop calls `answer`, unless cancelled first.
class MemoryFetch : public velmo::VelmoFlexAssetFetch {
  public:
    explicit MemoryFetch(kit::OnceCallback<void(const std::string&)> succeeded)
        : succeeded_(std::move(succeeded)) {}

    void cancel() override { succeeded_ = nullptr; }
    void answer() {
        // A static local, so the 40 by 40 PNG is rendered once, on the first answer, and every
        // fetch answers with the same bytes.
        static const std::string png =
            kit::Image::render({40, 40}, [](kit::GraphicsContext& c) {
                c.setFillColor(kit::Color::colorWithRed(0.9, 0.4, 0.1, 1));
                c.fillRect(kit::Rect::make(0, 0, 40, 40));
            })->pngData();
        std::move(succeeded_).run(png);
    }

  private:
    kit::OnceCallback<void(const std::string&)> succeeded_;
};

std::shared_ptr<velmo::VelmoFlexAssetFetch> fetchFromMemory(
    const std::string&, kit::OnceCallback<void(const std::string&)> succeeded,
    kit::OnceCallback<void(const kit::Error&)>) {
    auto fetch = std::make_shared<MemoryFetch>(std::move(succeeded));
    // The answer is posted to the main run loop instead of given at once, so it arrives on a later
    // run of the loop, such as the advance(0) in buildFromText.
    kit::RunLoop::main().post(kit::bindWeak(fetch, &MemoryFetch::answer));
    return fetch;
}

// printf-style formatting into a std::string. The first snprintf measures the length, the buffer
// gets one extra byte for the terminator snprintf writes, and pop_back removes that byte. A
// negative length gives an empty string.
std::string format(const char* pattern, auto... values) {
    int length = std::snprintf(nullptr, 0, pattern, values...);
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, values...);
    text.pop_back();
    return text;
}

// 200 elements: labels, images (four assets), gradients, plain views and a paged scroller of
// four pages, most with an animation.
std::string markup200() {
    std::string elements;
    auto add = [&](const std::string& element) {
        elements += (elements.empty() ? "" : ",") + element;
    };
    for (int i = 0; i < 190; ++i) {
        // Spreads the elements over the banner; for example, i = 50 gives x = 350 % 300 = 50 and y
        // = 150 % 40 = 30.
        double x = (i * 7) % 300, y = (i * 3) % 40;
        // Five kinds by i % 5: label, image, gradient, and plain views for both 3 and 4, which
        // fall to the default.
        switch (i % 5) {
            case 0:
                add(format(R"({"t":"l","f":[%g,%g,120,16],"x":"Label %d","fs":12,"ut":"l%d",
                    "a":[{"t":"B","kp":"opacity","vt":"F","fv":0,"tv":1,"d":0.5}]})",
                           x, y, i, i));
                break;
            case 1:
                // Images take assets a0 to a3 in turn by i % 4, matching the four entries of the
                // asset table built below.
                add(format(R"({"t":"i","$":"a%d","f":[%g,%g,40,40],"b":1,
                    "a":[{"t":"K","kp":"position.y","vt":"F","vs":[20,10,20],"kt":[0,0.5,1]}]})",
                           i % 4, x, y));
                break;
            case 2:
                add(format(R"({"t":"bg","f":[%g,%g,60,20],"bc":[0.2,0.4,0.8,1]})", x, y));
                break;
            default:
                add(format(R"({"t":"P","f":[%g,%g,10,10],"bgc":[1,0,0,1],"ut":"p%d",
                    "a":[{"t":"B","kp":"transform","vt":"AT","tv":[0,1,-1,0,0,0]}]})",
                           x, y, i));
        }
    }
    std::string pages;
    for (int page = 0; page < 4; ++page) {
        pages += format(R"(%s{"v":[{"t":"l","f":[10,10,100,20],"x":"Page %d"},
            {"t":"P","f":[150,10,20,20],"bgc":[0,1,0,1]}]})",
                        page ? "," : "", page);
    }
    add(R"({"t":"p","f":[0,0,320,48],"p":[)" + pages + "]}");
    std::string assets;
    for (int a = 0; a < 4; ++a) {
        // Each asset's URL is mem:N; fetchFromMemory ignores the URL and answers every asset with
        // the same PNG.
        assets += format(R"(%s"a%d":{"u":"mem:%d"})", a ? "," : "", a, a);
    }
    return R"({"$":{)" + assets + R"(},"v":[)" + elements + "]}";
}

std::shared_ptr<velmo::VelmoFlexAd> buildFromText(const std::string& text, kit::Rect frame,
                                                  const std::shared_ptr<Outcome>& outcome) {
    // The text is parsed on every call, so the timed build includes the JSON parsing.
    auto markup =
        velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(text, nullptr);
    auto ad = velmo::VelmoFlexAd::create(*markup, outcome, std::weak_ptr<velmo::VelmoDelegate>(),
                                         frame, &fetchFromMemory);
    // advance(0) runs the work posted to the loop, such as the memory fetches' answers, before the
    // ad is returned.
    kit::RunLoop::main().advance(0);
    return ad;
}

void BM_BuildMarkup200(benchmark::State& state) {
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    const std::string text = markup200();
    auto outcome = std::make_shared<Outcome>();
    size_t heldBytes = 0;
    for (auto _ : state) {
        // uordblks is the heap bytes in use, so the difference is what the new ad holds. The
        // previous iteration's ad is destroyed at the end of its iteration, before this reading;
        // only the last iteration's figure is reported.
        size_t before = mallinfo2().uordblks;
        auto ad = buildFromText(text, kit::Rect::make(0, 0, 320, 48), outcome);
        heldBytes = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(ad.get());
    }
    if (!outcome->loaded) {
        state.SkipWithError("the markup did not load");
    }
    state.counters["bytes_per_ad"] = double(heldBytes);
}
BENCHMARK(BM_BuildMarkup200)->Unit(benchmark::kMillisecond);

// Layer i: a 20-point square moving across and back, fading to 0.2 and back, turning once per
// cycle, all repeating for ever.
kit::Point startOf(int i, double height) {
    // x steps by 37 within 10 to 289, and y by 13 within the height less 20; the max keeps the
    // modulus at least 1. For i = 3 at height 48: x = 10 + 111 % 280 = 121 and y = 10 + fmod(39,
    // 28) = 21.
    return {10.0 + (i * 37) % 280, 10.0 + std::fmod(i * 13.0, std::max(1.0, height - 20))};
}

std::string animatedMarkup(double width, double height) {
    std::string elements;
    for (int i = 0; i < kLayers; ++i) {
        kit::Point p = startOf(i, height);
        // The frame's origin is the start less 10, so p is the square's centre. Position x goes
        // from p.x to width − p.x and back, opacity from 1 to 0.2 and back, and rotation from 0 to
        // 2π, each over one cycle. The red component steps by tenths with i % 10.
        elements += format(
            R"(%s{"t":"P","f":[%g,%g,20,20],"bgc":[%g,0.5,0.8,1],"a":[
            {"t":"K","kp":"position.x","vt":"F","vs":[%g,%g,%g],"d":%g},
            {"t":"K","kp":"opacity","vt":"F","vs":[1,0.2,1],"d":%g},
            {"t":"B","kp":"transform.rotation.z","vt":"F","fv":0,"tv":6.283185,"d":%g}],
            "ag":{"rc":1e39}})",
            i ? "," : "", p.x - 10, p.y - 10, (i % 10) / 10.0, p.x, width - p.x, p.x, kCycleSeconds,
            kCycleSeconds, kCycleSeconds);
    }
    return R"({"v":[)" + elements + "]}";
}

std::string lottieDocument(double width, double height) {
    // 2 s × 60 = 120 frames.
    int frames = int(kCycleSeconds * kFramesPerSecond);
    std::string layers;
    for (int i = 0; i < kLayers; ++i) {
        kit::Point p = startOf(i, height);
        // Each layer mirrors its flex square: a 20 by 20 rectangle centred on p with the same
        // colour. Opacity goes 100 → 20 → 100 and position p.x → width − p.x → p.x, turning at
        // frame 60 of 120; rotation goes 0 → 360 over the whole cycle.
        layers += format(
            R"(%s{"ddd":0,"ind":%d,"ty":4,"ip":0,"op":%d,"st":0,"sr":1,"ks":{
            "o":{"a":1,"k":[{"t":0,"s":[100],"e":[20],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},
                            {"t":%d,"s":[20],"e":[100],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},
                            {"t":%d,"s":[100]}]},
            "r":{"a":1,"k":[{"t":0,"s":[0],"e":[360],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},
                            {"t":%d,"s":[360]}]},
            "p":{"a":1,"k":[{"t":0,"s":[%g,%g,0],"e":[%g,%g,0],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},
                            {"t":%d,"s":[%g,%g,0],"e":[%g,%g,0],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},
                            {"t":%d,"s":[%g,%g,0]}]},
            "a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},
            "shapes":[{"ty":"rc","d":1,"p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[20,20]},
                       "r":{"a":0,"k":0}},
                      {"ty":"fl","c":{"a":0,"k":[%g,0.5,0.8,1]},"o":{"a":0,"k":100}}]})",
            i ? "," : "", i + 1, frames, frames / 2, frames, frames, p.x, p.y, width - p.x, p.y,
            frames / 2, width - p.x, p.y, p.x, p.y, frames, p.x, p.y, (i % 10) / 10.0);
    }
    // The header gives the frame rate, the frame range and the canvas size in whole pixels.
    return format(R"({"v":"5.5.2","fr":%d,"ip":0,"op":%d,"w":%d,"h":%d,"ddd":0,"assets":[],)",
                  kFramesPerSecond, frames, int(width), int(height)) +
           R"("layers":[)" + layers + "]}";
}

void BM_FlexFrame50Layers(benchmark::State& state) {
    double width = 320, height = double(state.range(0));
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    auto outcome = std::make_shared<Outcome>();
    kit::Rect frame = kit::Rect::make(0, 0, width, height);
    auto ad = buildFromText(animatedMarkup(width, height), frame, outcome);
    auto window = kit::Window::create(frame);
    window->addSubview(ad->containerView());
    const std::vector<std::shared_ptr<kit::Window>> windows{window};
    auto surface = kit::CairoSurface::createImage(int(width), int(height));
    kit::CairoContext cr(surface.get());
    kit::Compositor compositor;
    double time = kit::RunLoop::main().now();
    // The first compose draws every layer into its store. It runs before the peak is reset and
    // before timing starts, so iterations measure only the damage drawn again.
    compositor.compose(cr.get(), windows, time, std::nullopt, nullptr);  // first draw
    kit::BackingStoreBudget::shared().resetPeak();
    for (auto _ : state) {
        // Each iteration moves the time on by one 60th of a second, so the animations have moved
        // in every frame.
        time += 1.0 / kFramesPerSecond;
        benchmark::DoNotOptimize(
            &compositor.compose(cr.get(), windows, time, std::nullopt, nullptr));
    }
    // kIsRate turns the iteration count into frames per second.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["backing_store_peak"] = double(kit::BackingStoreBudget::shared().peakBytes());
}
// MeasureProcessCPUTime counts the CPU time of every thread, which keeps the comparison with
// rlottie's workers even, and it gives the process_time run names that main looks up.
BENCHMARK(BM_FlexFrame50Layers)
    ->Arg(48)
    ->Arg(480)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// The catalogue's flex showcase (pages, labels, images, entrance animations) played at 60 frames a
// second on the screen, one 60th of a second an iteration: its cost, the frames it made and its
// backing stores' peak.
void BM_FlexShowcase(benchmark::State& state) {
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    kit::Application::shared().resetForTesting();
    // VELMO_SOURCE_DIR must be a string literal here, joined with the path at compile time.
    std::ifstream file(VELMO_SOURCE_DIR "/tools/adnet/catalog/ads/flex_showcase.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto document =
        velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(text, nullptr);
    const kit::Value* markup = document ? document->get("markup") : nullptr;
    if (!markup) {
        state.SkipWithError("the showcase could not be read");
        return;
    }
    auto outcome = std::make_shared<Outcome>();
    // The peak is reset before the ad is created, so it covers building the showcase as well as
    // playing it.
    kit::BackingStoreBudget::shared().resetPeak();
    auto ad = velmo::VelmoFlexAd::create(*markup, outcome, std::weak_ptr<velmo::VelmoDelegate>(),
                                         kit::Rect::make(0, 0, 320, 48), &fetchFromMemory);
    kit::RunLoop::main().advance(0);
    auto window = kit::Window::create(kit::Screen::main().bounds());
    window->addSubview(ad->containerView());
    window->makeKeyAndVisible();
    uint64_t before = kit::Screen::main().framesMade();
    for (auto _ : state) {
        kit::RunLoop::main().advance(1.0 / kFramesPerSecond);
        // Here frames go through the screen, which renders only when needsRender reports a change;
        // frames counts the frames it made.
        if (kit::Screen::main().needsRender()) {
            kit::Screen::main().renderChanges();
        }
    }
    state.counters["frames"] = double(kit::Screen::main().framesMade() - before);
    if (!outcome->loaded) {
        state.SkipWithError("the showcase did not load");
    }
    state.counters["backing_store_peak"] = double(kit::BackingStoreBudget::shared().peakBytes());
    kit::Application::shared().resetForTesting();
}
BENCHMARK(BM_FlexShowcase)->Unit(benchmark::kMicrosecond);

// A banner of labels, images and gradients with no animation.
std::string stillMarkup() {
    std::string elements;
    for (int i = 0; i < 12; ++i) {
        // Twelve elements rotate through label, image and gradient by i % 3, and %d takes i % 2 as
        // the image's b flag or the gradient's alpha; for example, i = 4 is an image with b 0 at x
        // 108.
        double x = (i * 27) % 300;
        elements += format(i % 3 == 0   ? R"(%s{"t":"l","f":[%g,4,80,16],"x":"Label %d","fs":12})"
                           : i % 3 == 1 ? R"(%s{"t":"i","$":"a0","f":[%g,4,40,40],"b":%d})"
                                        : R"(%s{"t":"bg","f":[%g,24,60,20],"bc":[0.2,0.4,0.8,%d]})",
                           i ? "," : "", x, i % 2);
    }
    return R"({"$":{"a0":{"u":"mem:0"}},"v":[)" + elements + "]}";
}

// A banner on screen that shows the same picture for ever: each 60th of a second the screen is
// asked whether it needs a frame, as a host's frame clock would; "frames" counts those made.
void BM_StillBanner(benchmark::State& state) {
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    kit::Application::shared().resetForTesting();
    auto outcome = std::make_shared<Outcome>();
    auto ad = buildFromText(stillMarkup(), kit::Rect::make(0, 0, 320, 48), outcome);
    auto window = kit::Window::create(kit::Screen::main().bounds());
    window->addSubview(ad->containerView());
    window->makeKeyAndVisible();
    // Ten seconds on the manual clock, then a full render, so the timed loop starts from a settled
    // picture.
    kit::RunLoop::main().advance(10);  // every entrance animation over
    kit::Screen::main().render();
    uint64_t before = kit::Screen::main().framesMade();
    for (auto _ : state) {
        kit::RunLoop::main().advance(1.0 / kFramesPerSecond);
        if (kit::Screen::main().needsRender()) {
            kit::Screen::main().renderChanges();
        }
    }
    if (!outcome->loaded) {
        state.SkipWithError("the still banner did not load");
    }
    // A frames count of 0 means no iteration rendered.
    state.counters["frames"] = double(kit::Screen::main().framesMade() - before);
    kit::Application::shared().resetForTesting();
}
BENCHMARK(BM_StillBanner)->Unit(benchmark::kMicrosecond);

void BM_RlottieFrame50Layers(benchmark::State& state) {
    size_t width = 320, height = size_t(state.range(0));
    // The second argument is a key distinct for each height, so the two documents are kept apart.
    auto animation = rlottie::Animation::loadFromData(lottieDocument(double(width), double(height)),
                                                      "flex_bench_" + std::to_string(height));
    if (!animation) {
        state.SkipWithError("rlottie could not load the document");
        return;
    }
    std::vector<uint32_t> buffer(width * height);
    size_t frames = animation->totalFrame(), frame = 0;
    for (auto _ : state) {
        // The frame index wraps through 0 to 119, so the motion repeats as the flex ad's does.
        animation->renderSync(frame++ % frames,
                              rlottie::Surface(buffer.data(), width, height, width * 4));
        benchmark::DoNotOptimize(buffer.data());
    }
    // The buffer is checked once after timing: if every pixel is still zero, nothing was drawn.
    if (std::all_of(buffer.begin(), buffer.end(), [](uint32_t pixel) { return pixel == 0; })) {
        state.SkipWithError("rlottie drew nothing");
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RlottieFrame50Layers)
    ->Arg(48)
    ->Arg(480)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    // Each entry names a ratio and the two runs it compares, ours over rlottie, by their
    // registered names with the process_time suffix.
    return bench::runWithRatios(
        argc, argv,
        {{"flex frame, 50 layers, 320 x 48", "BM_FlexFrame50Layers/48/process_time",
          "BM_RlottieFrame50Layers/48/process_time"},
         {"flex frame, 50 layers, 320 x 480", "BM_FlexFrame50Layers/480/process_time",
          "BM_RlottieFrame50Layers/480/process_time"}});
}
