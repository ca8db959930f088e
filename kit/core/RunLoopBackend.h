#pragma once

/// \file
/// The run loop's backend seam: what waits for work and hands it to the loop. The loop keeps its
/// timers, tasks and descriptor watches; a backend asks it what to wait for
/// (`RunLoop::watchedDescriptors`, `RunLoop::secondsUntilNextWork`), waits however its platform
/// waits (poll() in `PollRunLoopBackend`, the default; a GUI toolkit's main loop in a desktop
/// host), and calls `RunLoop::dispatch` with what became ready. The loop owns its backend; both
/// run on the main thread.

#include <vector>

namespace kit {

class RunLoop;

/// The events a descriptor is watched for, as bits.
enum class FdEvents : unsigned { Read = 1, Write = 2, ReadWrite = 3 };

/// A descriptor the loop wants watched and the events it waits for.
struct WatchedDescriptor {
    int fd;           ///< The descriptor.
    FdEvents events;  ///< What the loop waits for.
};

/// A descriptor that is ready, with the ready events as FdEvents bits (an error or hang-up
/// counts as both Read and Write).
struct ReadyDescriptor {
    int fd;           ///< The descriptor.
    unsigned events;  ///< The ready events, FdEvents bits.
};

/// What waits for a run loop's work and dispatches it.
class RunLoopBackend {
  public:
    virtual ~RunLoopBackend() = default;

    /// Waits until one of the loop's descriptors is ready, its next work falls due or
    /// `maxWaitSeconds` (real time) have passed, whichever comes first, then dispatches once.
    virtual void runOnce(RunLoop& loop, double maxWaitSeconds) = 0;
    /// Runs until the loop is stopped. By default, turn after turn of `runOnce`; a backend that
    /// lives inside another main loop runs that loop instead.
    virtual void run(RunLoop& loop);
    /// Called by `RunLoop::stop()`, so that a backend running another main loop can leave it.
    virtual void stop() {}
};

}  // namespace kit
