#pragma once

// spin(seconds): runs the main run loop for that much real time, so that loopback exchanges
// and the work they post can happen while virtual time stands still. For tests that check that
// something does NOT happen (no second request, no late callback); to wait for something that
// should happen, use RunLoop::runUntil with its condition. Main thread.

#include "kit/core/RunLoop.h"

inline void spin(double seconds) {
    kit::RunLoop::main().runUntil([] { return false; }, seconds);
}
