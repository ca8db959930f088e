#pragma once

// Frames on the main run loop, for a host without a display's frame clock: the first as soon as
// the loop turns, then one every interval while the pacer wants them. Owned by its pacer; main
// thread only.

#include <memory>

#include "kit/ui/FrameSource.h"

namespace kit {

class Timer;

class TimerFrameSource final : public FrameSource {
  public:
    explicit TimerFrameSource(double intervalSeconds) : interval_(intervalSeconds) {}
    ~TimerFrameSource() override;
    TimerFrameSource(const TimerFrameSource&) = delete;
    TimerFrameSource& operator=(const TimerFrameSource&) = delete;

    void start(Frame frame) override;
    void stop() override;

  private:
    void scheduleFrame(double delay);

    double interval_;
    Frame frame_;
    std::shared_ptr<Timer> timer_;
};

}  // namespace kit
