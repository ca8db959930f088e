#pragma once

// Drives complete ad cycles of the real VelmoAd, one after the other, on the main run loop: each
// ad is created, requested from a run-loop turn (as a refresh timer would) and run until it
// reports; a cycle counts only when the ad became ready with its banner image and action icon.
// The measured cycles' run-loop turns are watched for the longest one. Owned by the benchmark's
// main; main thread.

#include <memory>

#include "bench/ad_pipeline/ProcessMeters.h"
#include "bench/ad_pipeline/TurnProbe.h"

class BenchHost;
namespace velmo {
class VelmoAd;
}  // namespace velmo

class AdCycleRunner {
  public:
    AdCycleRunner();

    // Unmeasured cycles that fill the client's caches.
    bool runWarmUp(int ads);
    // `ads` cycles whose cost is added to `cost`; their run-loop turns are added to `turns`,
    // those longer than `turnTargetSeconds` counted.
    bool runMeasured(int ads, PhaseCost& cost, double turnTargetSeconds, TurnStatistics& turns);

  private:
    bool runCycles(int count);
    bool runCycle();
    // The state of the current cycle's ad, as the phase of a run-loop turn.
    const char* phase() const;

    std::shared_ptr<BenchHost> host_;
    std::shared_ptr<velmo::VelmoAd> ad_;
    TurnProbe* probe_ = nullptr;
};
