#pragma once

// Lets GLib's main loop drive kit's main run loop, for a host whose toolkit runs on GLib: one
// GLib source watches the run loop's descriptors and wakes at its next deadline, and runs one
// kit turn when either is ready. GLib does all the sleeping, so nothing polls busily and no
// second thread is needed; the toolkit's own events are dispatched by the same GLib loop.
// Attached to GLib's default main context. Owned by the run loop it is installed in
// (`RunLoop::setBackend`); main thread only.

#include <glib.h>

#include "kit/core/RunLoopBackend.h"

namespace desktop {

class GLibRunLoopBackend final : public kit::RunLoopBackend {
  public:
    explicit GLibRunLoopBackend(kit::RunLoop& loop);
    ~GLibRunLoopBackend() override;
    GLibRunLoopBackend(const GLibRunLoopBackend&) = delete;
    GLibRunLoopBackend& operator=(const GLibRunLoopBackend&) = delete;

    // One iteration of GLib's default context, waiting at most `maxWaitSeconds`.
    void runOnce(kit::RunLoop& loop, double maxWaitSeconds) override;
    // Runs a GLib main loop until `stop()`.
    void run(kit::RunLoop& loop) override;
    void stop() override;

  private:
    struct Source;

    Source* source_;
    GMainLoop* mainLoop_;
};

}  // namespace desktop
