#pragma once

// Paces a host's frames: it takes the screen's render requests (`HostHooks::requestRender`),
// coalesces them into one frame, and keeps asking for frames while `Screen::needsRender()` holds
// (animations), calling the host's render function on each; an idle screen costs no frame and
// no wake-up. The frames come from a `FrameSource`: run-loop timers (`TimerFrameSource`), or a
// display's frame clock that the host provides. Owned by a host; main thread only.

#include <functional>
#include <memory>

namespace kit {

class Timer;

// Where a pacer's frames come from.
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

// Frames on the main run loop: the first as soon as the loop turns, then one every interval.
class TimerFrameSource final : public FrameSource {
  public:
    explicit TimerFrameSource(double intervalSeconds) : interval_(intervalSeconds) {}
    ~TimerFrameSource() override;

    void start(Frame frame) override;
    void stop() override;

  private:
    void scheduleFrame(double delay);

    double interval_;
    Frame frame_;
    std::shared_ptr<Timer> timer_;
};

class FramePacer {
  public:
    FramePacer(std::function<void()> render, std::unique_ptr<FrameSource> source);
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Starts pacing (with a frame at once when the screen needs one), or stops it: while
    // stopped, render requests are dropped. Stopped at first.
    void setRunning(bool running);
    bool isRunning() const { return running_; }
    // Asks for a frame soon, coalesced with the other requests; nothing while stopped.
    void requestRender();

  private:
    bool frame();

    std::function<void()> render_;
    std::unique_ptr<FrameSource> source_;
    bool running_ = false;
};

}  // namespace kit
