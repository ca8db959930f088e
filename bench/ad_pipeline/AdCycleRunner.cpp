#include "bench/ad_pipeline/AdCycleRunner.h"

#include <algorithm>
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
class BenchHost : public VelmoDelegate, public VelmoAdDelegate {
  public:
    std::optional<std::string> publisherId() override { return "a14bench0000001"; }

    kit::Size adSize() override { return kBarAdSize; }
    void adDidLoad(VelmoAd&) override { reported_ = true; }
    void adDidFailToLoad(VelmoAd&) override { reported_ = true; }
    void clickDidSucceed(VelmoAd&, const std::optional<kit::Value>&) override {}
    void clickDidFail(VelmoAd&) override {}

    void startCycle() { reported_ = false; }
    bool reported() const { return reported_; }

  private:
    bool reported_ = false;
};

namespace {

bool isComplete(const VelmoAd& ad) {
    if (ad.state() == VelmoAdState::Ready && ad.userImage() && ad.actionImage()) {
        return true;
    }
    std::fprintf(stderr, "ad_pipeline: cycle did not complete (state %d): %s\n", int(ad.state()),
                 ad.description().c_str());
    return false;
}

}  // namespace

AdCycleRunner::AdCycleRunner() : host_(std::make_shared<BenchHost>()) {}

bool AdCycleRunner::runWarmUp(int ads) {
    return runCycles(ads);
}

bool AdCycleRunner::runMeasured(int ads, const std::vector<int>& checkpoints, PhaseCost& cost,
                                std::vector<MemoryCheckpoint>& memory) {
    std::vector<int> stops;
    std::copy_if(checkpoints.begin(), checkpoints.end(), std::back_inserter(stops),
                 [ads](int stop) { return stop <= ads; });
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    int done = 0;
    for (int stop : stops) {
        PhaseStopwatch stopwatch;
        const bool ok = runCycles(stop - done);
        cost += stopwatch.elapsed();
        if (!ok) {
            return false;
        }
        done = stop;
        memory.push_back({done, residentKiB()});
    }
    return true;
}

bool AdCycleRunner::runCycles(int count) {
    for (int i = 0; i < count; ++i) {
        if (!runCycle()) {
            return false;
        }
    }
    return true;
}

bool AdCycleRunner::runCycle() {
    auto ad = VelmoAd::create(0);
    ad->setDelegate(host_);
    ad->setAdDelegate(host_);
    host_->startCycle();
    ad->request();
    kit::RunLoop::main().runUntil([this] { return host_->reported(); }, kCycleTimeoutSeconds);
    return isComplete(*ad);
}
