#include "kit/ui/TimerFrameSource.h"

#include <utility>

#include "kit/core/RunLoop.h"

namespace kit {

TimerFrameSource::~TimerFrameSource() {
    stop();
}

void TimerFrameSource::start(Frame frame) {
    if (timer_) {
        return;
    }
    frame_ = std::move(frame);
    scheduleFrame(0);
}

void TimerFrameSource::stop() {
    frame_ = nullptr;
    if (auto timer = std::exchange(timer_, nullptr)) {
        timer->invalidate();
    }
}

void TimerFrameSource::scheduleFrame(double delay) {
    if (timer_) {
        return;
    }
    // Safe because `stop`, which the destructor calls, invalidates the timer.
    timer_ = Timer::scheduled(delay, TimerMode::OneShot, [this](Timer&) {
        timer_ = nullptr;
        // A copy, because the frame may start or stop this source.
        Frame frame = frame_;
        if (frame && frame()) {
            scheduleFrame(interval_);
        }
    });
}

}  // namespace kit
