#pragma once

// For tests of the desktop host: opens GTK on the display (Xvfb in CI) once per process, and
// turns GLib's main loop (and kit's with it) until a condition holds or a real-time limit
// passes. Header-only.

#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>

#include "kit/core/RunLoop.h"

namespace velmo::test {

// True when GTK could open a display; tests skip with a message otherwise.
inline bool desktopDisplayAvailable() {
    static const bool available = gtk_init_check();
    return available;
}

// Without a display a test skips, unless VELMO_REQUIRE_DISPLAY is set (the test script sets it
// where it provides one), so that a broken virtual display fails the run instead of emptying it.
#define VELMO_REQUIRE_DESKTOP_DISPLAY()                                           \
    do {                                                                          \
        if (!::velmo::test::desktopDisplayAvailable()) {                          \
            if (std::getenv("VELMO_REQUIRE_DISPLAY")) {                           \
                FAIL() << "no display although VELMO_REQUIRE_DISPLAY is set";     \
            }                                                                     \
            GTEST_SKIP() << "no X server or Wayland display: run under xvfb-run"; \
        }                                                                         \
    } while (false)

// Turns GLib's main loop (blocking between events) until `done()` holds or `maxSeconds` passed.
inline bool spinGLibUntil(const std::function<bool()>& done, double maxSeconds = 20) {
    bool timedOut = false;
    guint timeout = g_timeout_add(
        guint(maxSeconds * 1000),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done() && !timedOut) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timedOut) {
        g_source_remove(timeout);
    }
    return done();
}

// Turns both loops until `done()` holds or `maxSeconds` passed: the engine's (GLib) and kit's.
inline bool spinBothLoopsUntil(const std::function<bool()>& done, double maxSeconds = 20) {
    return spinGLibUntil(
        [&] {
            kit::RunLoop::main().runOnce(0);
            return done();
        },
        maxSeconds);
}

}  // namespace velmo::test
