#include "bench/ad_pipeline/TurnProbe.h"

#include <utility>

#include "kit/core/RunLoop.h"

TurnStatistics& TurnStatistics::operator+=(const TurnStatistics& other) {
    turns += other.turns;
    turnsOverTarget += other.turnsOverTarget;
    if (other.longestSeconds > longestSeconds) {
        longestSeconds = other.longestSeconds;
        longestPhase = other.longestPhase;
    }
    return *this;
}

TurnProbe::TurnProbe(std::function<const char*()> phase, double targetSeconds)
    : phase_(std::move(phase)), targetSeconds_(targetSeconds), phaseAtStart_(phase_()) {
    // Safe because the destructor removes the observer.
    kit::RunLoop::main().setTurnObserver([this](double seconds) { turnDidEnd(seconds); });
}

TurnProbe::~TurnProbe() {
    kit::RunLoop::main().setTurnObserver(nullptr);
}

void TurnProbe::resync() {
    phaseAtStart_ = phase_();
}

void TurnProbe::turnDidEnd(double seconds) {
    const char* phaseAtEnd = phase_();
    ++statistics_.turns;
    statistics_.turnsOverTarget += seconds > targetSeconds_ ? 1 : 0;
    if (seconds > statistics_.longestSeconds) {
        statistics_.longestSeconds = seconds;
        statistics_.longestPhase = phaseAtStart_;
        if (phaseAtEnd != phaseAtStart_) {
            statistics_.longestPhase += std::string(" -> ") + phaseAtEnd;
        }
    }
    phaseAtStart_ = phaseAtEnd;
}
