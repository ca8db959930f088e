#pragma once

// Paces a host's frames: it takes the screen's render requests (`HostHooks::requestRender`),
// coalesces them into one frame, and keeps asking for frames while `Screen::needsRender()` holds
// (animations), calling the host's render function on each; an idle screen costs no frame and
// no wake-up. The frames come from its `FrameSource`. Owned by a host; main thread only.

#include <functional>
#include <memory>

#include "kit/ui/FrameSource.h"

namespace kit {

class FramePacer {
  public:
    FramePacer(std::function<void()> render, std::unique_ptr<FrameSource> source);
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Starts pacing (with a frame at once when the screen needs one), or stops it: while
    // stopped, render requests are dropped. Stopped at first.
    void setRunning(bool running);
    // Asks for a frame soon, coalesced with the other requests; nothing while stopped.
    void requestRender();

  private:
    bool frame();

    std::function<void()> render_;
    std::unique_ptr<FrameSource> source_;
    bool running_ = false;
};

}  // namespace kit
