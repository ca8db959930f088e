/*
 * Reads the process CPU clock, the kernel's user and system accounting and the monotonic clock
 * into one PhaseCost. PhaseStopwatch keeps such a reading from its construction, and elapsed
 * subtracts it field by field from a fresh reading. The += operator then sums these differences
 * across phases.
 */
#include "bench/ad_pipeline/ProcessMeters.h"

#include <sys/resource.h>
#include <time.h>

namespace {

double secondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double secondsOf(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

PhaseCost processCostNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {secondsOf(CLOCK_PROCESS_CPUTIME_ID), secondsOf(usage.ru_utime),
            secondsOf(usage.ru_stime), secondsOf(CLOCK_MONOTONIC)};
}

}  // namespace

double perAdMicroseconds(double seconds, size_t ads) {
    // Zero ads gives 0 instead of dividing by zero; for example, 0.5 s over 1000 ads gives 0.5 ×
    // 1e6 / 1000 = 500 µs.
    return ads == 0 ? 0 : seconds * 1e6 / double(ads);
}

PhaseCost& PhaseCost::operator+=(const PhaseCost& other) {
    cpuSeconds += other.cpuSeconds;
    userSeconds += other.userSeconds;
    systemSeconds += other.systemSeconds;
    wallSeconds += other.wallSeconds;
    return *this;
}

PhaseStopwatch::PhaseStopwatch() : start_(processCostNow()) {}

PhaseCost PhaseStopwatch::elapsed() const {
    const PhaseCost now = processCostNow();
    return {now.cpuSeconds - start_.cpuSeconds, now.userSeconds - start_.userSeconds,
            now.systemSeconds - start_.systemSeconds, now.wallSeconds - start_.wallSeconds};
}
