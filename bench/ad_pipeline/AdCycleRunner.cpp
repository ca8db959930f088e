/*
 * Runs whole VelmoAd cycles on the main run loop and judges each one. Every cycle makes a fresh
 * ad, with one host object as both its publisher delegate and its ad delegate. The ad is requested
 * from a posted task, and the loop runs until the host hears of a load or failure, or the time-out
 * passes. A cycle passes only when the ad ended Ready with a flex view tree or both images.
 * Measured runs attach a turn probe that labels each run-loop turn with the current ad's state.
 */
#include "bench/ad_pipeline/AdCycleRunner.h"

#include <cstdio>

#include "adclient/core/VelmoAd.h"
#include "kit/core/RunLoop.h"

namespace {

// Far above a loopback cycle; only a stuck exchange comes near it.
constexpr double kCycleTimeoutSeconds = 10;
constexpr kit::Size kBarAdSize{320, 48};

}  // namespace

// The host application and the ad's controller in one: names the publisher and notes when the
// ad of the current cycle has reported.
class BenchHost : public velmo::VelmoDelegate, public velmo::VelmoAdDelegate {
  public:
    std::optional<std::string> publisherId() override { return "a14bench0000001"; }

    kit::Size adSize() override { return kBarAdSize; }
    // Either outcome ends the wait in runCycle; whether the cycle passed is judged afterwards from
    // the ad itself.
    void adDidLoad(velmo::VelmoAd&) override { reported_ = true; }
    void adDidFailToLoad(velmo::VelmoAd&) override { reported_ = true; }
    void clickDidSucceed(velmo::VelmoAd&, const std::optional<kit::Value>&) override {}
    void clickDidFail(velmo::VelmoAd&) override {}

    // Reset before each request so a report from the previous ad does not end the next wait at
    // once.
    void startCycle() { reported_ = false; }
    bool reported() const { return reported_; }

  private:
    bool reported_ = false;
};

namespace {

// Labels for the probe; the fallback after the switch covers values outside the enumeration.
const char* nameOfState(velmo::VelmoAdState state) {
    switch (state) {
        case velmo::VelmoAdState::Created:
            return "created";
        case velmo::VelmoAdState::LoadingBrowserIcons:
            return "loading browser icons";
        case velmo::VelmoAdState::BrowserIconsLoaded:
            return "browser icons loaded";
        case velmo::VelmoAdState::RequestingAd:
            return "requesting ad";
        case velmo::VelmoAdState::LoadingImages:
            return "loading images";
        case velmo::VelmoAdState::LoadingFlexAd:
            return "loading flex ad";
        case velmo::VelmoAdState::Ready:
            return "ready";
        case velmo::VelmoAdState::Failed:
            return "failed";
        case velmo::VelmoAdState::Clicked:
            return "clicked";
    }
    return "unknown";
}

bool isComplete(const velmo::VelmoAd& ad) {
    // A classic ad is complete with its two images, a flex ad with its built view tree.
    if (ad.state() == velmo::VelmoAdState::Ready &&
        (ad.flexAd() || (ad.userImage() && ad.actionImage()))) {
        return true;
    }
    // A time-out also lands here, with the ad stopped in an earlier state, and the cycle is
    // reported as incomplete.
    std::fprintf(stderr, "ad_pipeline: cycle did not complete (state %d): %s\n", int(ad.state()),
                 ad.description().c_str());
    return false;
}

}  // namespace

AdCycleRunner::AdCycleRunner() : host_(std::make_shared<BenchHost>()) {}

bool AdCycleRunner::runWarmUp(int ads) {
    return runCycles(ads);
}

bool AdCycleRunner::runMeasured(int ads, PhaseCost& cost, double turnTargetSeconds,
                                TurnStatistics& turns) {
    // The probe asks phase() at each turn; probe_ points at this local object only while the
    // cycles run and is cleared before it goes out of scope.
    TurnProbe probe([this] { return phase(); }, turnTargetSeconds);
    probe_ = &probe;
    PhaseStopwatch stopwatch;
    const bool ok = runCycles(ads);
    cost += stopwatch.elapsed();
    probe_ = nullptr;
    turns += probe.statistics();
    return ok;
}

bool AdCycleRunner::runCycles(int count) {
    // Stops at the first incomplete cycle, so later cycles are not run.
    for (int i = 0; i < count; ++i) {
        if (!runCycle()) {
            return false;
        }
    }
    return true;
}

bool AdCycleRunner::runCycle() {
    ad_ = velmo::VelmoAd::create(0);
    ad_->setDelegate(host_);
    ad_->setAdDelegate(host_);
    host_->startCycle();
    if (probe_) {
        probe_->resync();
    }
    auto& loop = kit::RunLoop::main();
    // The request runs from a posted task, as a refresh timer would start it; the weak capture
    // makes the task do nothing if the ad is already gone.
    loop.post([ad = std::weak_ptr<velmo::VelmoAd>(ad_)] {
        if (auto requested = ad.lock()) {
            requested->request();
        }
    });
    // Returns once the host has a report, or after kCycleTimeoutSeconds.
    loop.runUntil([this] { return host_->reported(); }, kCycleTimeoutSeconds);
    const bool complete = isComplete(*ad_);
    // Released after the check, so phase() reports "between ads" until the next cycle.
    ad_.reset();
    return complete;
}

const char* AdCycleRunner::phase() const {
    return ad_ ? nameOfState(ad_->state()) : "between ads";
}
