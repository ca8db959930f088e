/*
 * Registers a turn observer on the main run loop for the probe's lifetime. At each turn's end it
 * samples the phase callback and the thread's CPU clock and updates the counts and maxima in
 * TurnStatistics. It then keeps those end values as the next turn's start. resync refreshes the
 * start values after work done outside the loop.
 */
#include "bench/ad_pipeline/TurnProbe.h"

#include <time.h>

#include <utility>

#include "kit/core/RunLoop.h"

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

TurnStatistics& TurnStatistics::operator+=(const TurnStatistics& other) {
    turns += other.turns;
    turnsOverTarget += other.turnsOverTarget;
    if (other.longestSeconds > longestSeconds) {
        longestSeconds = other.longestSeconds;
        longestPhase = other.longestPhase;
    }
    if (other.mostCpuSeconds > mostCpuSeconds) {
        mostCpuSeconds = other.mostCpuSeconds;
        mostCpuPhase = other.mostCpuPhase;
    }
    return *this;
}

TurnProbe::TurnProbe(std::function<const char*()> phase, double targetSeconds)
    : phase_(std::move(phase)),
      targetSeconds_(targetSeconds),
      phaseAtStart_(phase_()),
      cpuAtStart_(threadCpuSeconds()),
      // Safe because the destructor removes the observer.
      observer_(
          kit::RunLoop::main().addTurnObserver([this](double seconds) { turnDidEnd(seconds); })) {}

TurnProbe::~TurnProbe() {
    kit::RunLoop::main().removeTurnObserver(observer_);
}

void TurnProbe::resync() {
    phaseAtStart_ = phase_();
    cpuAtStart_ = threadCpuSeconds();
}

std::string TurnProbe::describePhase(const char* phaseAtEnd) const {
    std::string phase = phaseAtStart_;
    // Compares the pointers, not the text, relying on phase names being fixed strings.
    if (phaseAtEnd != phaseAtStart_) {
        phase += std::string(" -> ") + phaseAtEnd;
    }
    return phase;
}

void TurnProbe::turnDidEnd(double seconds) {
    const char* phaseAtEnd = phase_();
    const double cpuNow = threadCpuSeconds();
    ++statistics_.turns;
    statistics_.turnsOverTarget += seconds > targetSeconds_ ? 1 : 0;
    if (seconds > statistics_.longestSeconds) {
        statistics_.longestSeconds = seconds;
        statistics_.longestPhase = describePhase(phaseAtEnd);
    }
    // The CPU figure runs from the previous turn's end (or construction, or resync) to now, so it
    // includes the wait before this turn as well as the turn itself.
    if (cpuNow - cpuAtStart_ > statistics_.mostCpuSeconds) {
        statistics_.mostCpuSeconds = cpuNow - cpuAtStart_;
        statistics_.mostCpuPhase = describePhase(phaseAtEnd);
    }
    phaseAtStart_ = phaseAtEnd;
    cpuAtStart_ = cpuNow;
}
