#pragma once

// Drives complete ad cycles of the real VelmoAd, one after the other, on the main run loop: each
// ad is created, requested and run until it reports; a cycle counts only when the ad became
// ready with its banner image and action icon. Owned by the benchmark's main; main thread.

#include <memory>
#include <vector>

#include "bench/ad_pipeline/ProcessMeters.h"

class BenchHost;

class AdCycleRunner {
  public:
    AdCycleRunner();

    // Unmeasured cycles that fill the client's caches.
    bool runWarmUp(int ads);
    // `ads` cycles whose cost is added up in `cost`; the resident memory is read after each
    // checkpoint's count of ads (outside the measured time).
    bool runMeasured(int ads, const std::vector<int>& checkpoints, PhaseCost& cost,
                     std::vector<MemoryCheckpoint>& memory);

  private:
    bool runCycles(int count);
    bool runCycle();

    std::shared_ptr<BenchHost> host_;
};
