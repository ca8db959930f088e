#include "bench/ad_pipeline/ProcessMeters.h"

#include <time.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

double secondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double perAdMicroseconds(double seconds, size_t ads) {
    return ads == 0 ? 0 : seconds * 1e6 / double(ads);
}

}  // namespace

PhaseCost& PhaseCost::operator+=(const PhaseCost& other) {
    cpuSeconds += other.cpuSeconds;
    wallSeconds += other.wallSeconds;
    return *this;
}

double PhaseCost::perAdCpuMicroseconds(size_t ads) const {
    return perAdMicroseconds(cpuSeconds, ads);
}

double PhaseCost::perAdWallMicroseconds(size_t ads) const {
    return perAdMicroseconds(wallSeconds, ads);
}

PhaseStopwatch::PhaseStopwatch()
    : cpuStart_(secondsOf(CLOCK_PROCESS_CPUTIME_ID)), wallStart_(secondsOf(CLOCK_MONOTONIC)) {}

PhaseCost PhaseStopwatch::elapsed() const {
    return {secondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpuStart_,
            secondsOf(CLOCK_MONOTONIC) - wallStart_};
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            long kib = -1;
            std::istringstream(line.substr(6)) >> kib;
            return kib;
        }
    }
    return -1;
}
