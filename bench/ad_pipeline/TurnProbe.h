#pragma once

// Watches the main run loop's turns while it lives (as one of the loop's turn observers) and keeps
// the longest one, with the phase it was in: the phase named when the turn began and the one it
// ended in. It also keeps the most CPU time the main thread spent from one turn's end to the
// next (the turn and the wait before it): on a loaded machine a turn can last long because the
// thread was not running, which that figure tells apart. Owned by the benchmark's ad cycle
// runner; main thread.

#include <cstddef>
#include <functional>
#include <string>

#include "kit/core/RunLoop.h"

struct TurnStatistics {
    size_t turns = 0;
    size_t turnsOverTarget = 0;
    double longestSeconds = 0;
    std::string longestPhase;
    double mostCpuSeconds = 0;
    std::string mostCpuPhase;

    // Adds the turns of another run.
    TurnStatistics& operator+=(const TurnStatistics& other);
};

class TurnProbe {
  public:
    // `phase` names what the loop is doing now (a name that lives for good, so watching costs no
    // allocation); `targetSeconds` is the turn length to count turns over.
    TurnProbe(std::function<const char*()> phase, double targetSeconds);
    ~TurnProbe();
    TurnProbe(const TurnProbe&) = delete;
    TurnProbe& operator=(const TurnProbe&) = delete;

    // Reads the phase again, for a turn that begins after work done outside the loop.
    void resync();
    const TurnStatistics& statistics() const { return statistics_; }

  private:
    void turnDidEnd(double seconds);
    std::string describePhase(const char* phaseAtEnd) const;

    std::function<const char*()> phase_;
    double targetSeconds_;
    const char* phaseAtStart_;
    double cpuAtStart_;
    kit::RunLoop::TurnObserverId observer_;
    TurnStatistics statistics_;
};
