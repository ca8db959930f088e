#pragma once

// Helpers for benchmarks that measure the main thread's own work: its CPU time (the machine may
// be shared, and servers run on other threads) and the median of per-iteration figures.

#include <time.h>

#include <algorithm>
#include <vector>

namespace bench {

// CPU time of the calling thread, in milliseconds.
inline double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
