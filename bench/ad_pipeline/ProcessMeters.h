#pragma once

// What the ad pipeline benchmark measures of its own process: CPU time (every thread, so the
// ad's JSON thread counts; the emulator is another process and does not) and wall time; resident
// memory comes from bench/support/ProcessSample.h. Plain values; used on the main thread.

#include <cstddef>

// CPU time is the precise process clock; its split into user and system time comes from the
// kernel's accounting (getrusage), which is sampled, so the parts are approximate.
struct PhaseCost {
    double cpuSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    double wallSeconds = 0;

    PhaseCost& operator+=(const PhaseCost& other);
};

// Microseconds per ad of a phase's seconds.
double perAdMicroseconds(double seconds, size_t ads);

struct MemoryCheckpoint {
    int ads = 0;
    long residentKiB = 0;
};

// Measures the process's CPU time and the wall time from its construction.
class PhaseStopwatch {
  public:
    PhaseStopwatch();
    PhaseCost elapsed() const;

  private:
    PhaseCost start_;
};
