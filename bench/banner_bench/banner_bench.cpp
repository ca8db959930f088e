// What one banner frame costs: the classic banner's full drawing, a frame of an idle banner
// (composed from its cached picture, not redrawn), the search banner's drawing and the one-time
// rendering of its picture, beside the floor of copying a banner-sized picture once. The
// "draws" counter shows how often the banner's drawRect ran across all the frames.

#include <benchmark/benchmark.h>

#include "adclient/banner/VelmoOldSchoolSingleAdView.h"
#include "adclient/banner/VelmoSearchAdView.h"
#include "kit/graphics/CairoHandles.h"
#include "tests/support/BannerTestSupport.h"

namespace {

const kit::Rect kBannerFrame = kit::Rect::make(0, 0, 320, 48);

// A classic banner that counts its drawings.
class CountingBanner : public velmo::VelmoOldSchoolSingleAdView {
  public:
    // Built with new because the constructor is private, where std::make_shared could not reach
    // it.
    static std::shared_ptr<CountingBanner> create() {
        return std::shared_ptr<CountingBanner>(new CountingBanner);
    }
    void drawRect(kit::GraphicsContext& context, kit::Rect dirtyRect) override {
        // Counts every call, including the direct calls from BM_DrawTextBanner, then draws as the
        // classic banner does.
        ++draws;
        velmo::VelmoOldSchoolSingleAdView::drawRect(context, dirtyRect);
    }
    long long draws = 0;

  private:
    CountingBanner() : velmo::VelmoOldSchoolSingleAdView(kBannerFrame) {}
};

std::shared_ptr<velmo::BannerTestAd> sampleAd(velmo::VelmoAdMedium medium) {
    // Resets the main run loop with a fresh ManualClock before each sample ad is made, so each
    // benchmark's ad starts on a reset loop.
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    auto ad = velmo::BannerTestAd::create(medium);
    ad->setText("Fresh coffee beans roasted this morning, delivered to your door");
    ad->setUserImage(velmo::solidImage({38, 38}, kit::Color::colorWithRed(0.8, 0.3, 0.1, 1)));
    ad->setActionImage(velmo::solidImage({22, 22}, kit::Color::white()));
    ad->setPublisherBackgroundColor(kit::Color::colorWithRed(0.2, 0.4, 0.7, 1));
    return ad;
}

// An image surface of the banner's 320 by 48 size with a cairo context on it. Members initialise
// in declaration order, so the surface exists before the context is made on it.
struct Target {
    kit::CairoSurface surface = kit::CairoSurface::createImage(320, 48);
    kit::CairoContext cr{surface.get()};
};

void BM_BlitBannerPicture(benchmark::State& state) {
    // source is painted once with a translucent colour outside the loop; each iteration copies it
    // onto target. That copy is the floor the banner benchmarks are set beside.
    Target source, target;
    cairo_set_source_rgba(source.cr.get(), 0.2, 0.4, 0.7, 0.9);
    cairo_paint(source.cr.get());
    for (auto _ : state) {
        cairo_set_source_surface(target.cr.get(), source.surface.get(), 0, 0);
        cairo_paint(target.cr.get());
        // Flushing makes cairo finish the paint inside the iteration, so no drawing is left
        // pending outside the timed part.
        cairo_surface_flush(target.surface.get());
    }
}
BENCHMARK(BM_BlitBannerPicture);

void BM_DrawTextBanner(benchmark::State& state) {
    auto banner = CountingBanner::create();
    banner->setAd(sampleAd(velmo::VelmoAdMedium::Text));
    Target target;
    kit::GraphicsContext context(target.cr.get());
    for (auto _ : state) {
        // Calls drawRect directly over the whole bounds, bypassing the renderer, so each iteration
        // is one full drawing.
        banner->drawRect(context, banner->bounds());
        cairo_surface_flush(target.surface.get());
    }
    state.counters["draws"] = double(banner->draws);
}
BENCHMARK(BM_DrawTextBanner);

void BM_RenderInvalidatedTextBanner(benchmark::State& state) {
    auto banner = CountingBanner::create();
    banner->setAd(sampleAd(velmo::VelmoAdMedium::Text));
    Target target;
    for (auto _ : state) {
        // Invalidating on every iteration keeps renderTree from composing a stored picture, and
        // the draws counter shows whether each frame drew again.
        banner->setNeedsDisplay();
        kit::ViewRenderer::renderTree(target.cr.get(), *banner, 0);
        cairo_surface_flush(target.surface.get());
    }
    state.counters["draws"] = double(banner->draws);
}
BENCHMARK(BM_RenderInvalidatedTextBanner);

void BM_RenderIdleTextBanner(benchmark::State& state) {
    auto banner = CountingBanner::create();
    banner->setAd(sampleAd(velmo::VelmoAdMedium::Text));
    Target target;
    for (auto _ : state) {
        // Nothing is invalidated, so after the first frame renderTree may reuse the banner's
        // picture; draws shows how many frames actually drew.
        kit::ViewRenderer::renderTree(target.cr.get(), *banner, 0);
        cairo_surface_flush(target.surface.get());
    }
    state.counters["draws"] = double(banner->draws);
}
BENCHMARK(BM_RenderIdleTextBanner);

void BM_DrawSearchBanner(benchmark::State& state) {
    auto banner = velmo::VelmoSearchAdView::create(kBannerFrame);
    banner->setAd(sampleAd(velmo::VelmoAdMedium::Search));
    Target target;
    kit::GraphicsContext context(target.cr.get());
    for (auto _ : state) {
        banner->drawRect(context, banner->bounds());
        cairo_surface_flush(target.surface.get());
    }
}
BENCHMARK(BM_DrawSearchBanner);

void BM_RenderSearchBannerPicture(benchmark::State& state) {
    auto ad = sampleAd(velmo::VelmoAdMedium::Search);
    auto banner = velmo::VelmoSearchAdView::create(kBannerFrame);
    for (auto _ : state) {
        // Setting the ad again on each iteration and then asking for searchAdImage times the
        // picture's rendering; DoNotOptimize keeps the result from being discarded.
        banner->setAd(ad);
        benchmark::DoNotOptimize(banner->searchAdImage());
    }
}
BENCHMARK(BM_RenderSearchBannerPicture);

}  // namespace

BENCHMARK_MAIN();
