#pragma once

// Where a `FramePacer`'s frames come from: run-loop timers (`TimerFrameSource`) or a display's
// frame clock that a host provides. Owned by its pacer; main thread only.

#include <functional>

namespace kit {

class FrameSource {
  public:
    // Returns true to be called again on the next frame.
    using Frame = std::function<bool()>;

    virtual ~FrameSource() = default;
    // Calls `frame` on each frame until it returns false or `stop` is called. A start while
    // frames run keeps the running ones (and their `frame`).
    virtual void start(Frame frame) = 0;
    virtual void stop() = 0;
};

}  // namespace kit
