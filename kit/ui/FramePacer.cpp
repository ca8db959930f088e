#include "kit/ui/FramePacer.h"

#include <utility>

#include "kit/core/RunLoop.h"
#include "kit/ui/Screen.h"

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

FramePacer::FramePacer(std::function<void()> render, std::unique_ptr<FrameSource> source)
    : render_(std::move(render)), source_(std::move(source)) {}

FramePacer::~FramePacer() {
    source_->stop();
}

void FramePacer::setRunning(bool running) {
    running_ = running;
    if (!running) {
        source_->stop();
    } else if (Screen::main().needsRender()) {
        requestRender();
    }
}

void FramePacer::requestRender() {
    if (running_) {
        // Safe because the destructor stops the source.
        source_->start([this] { return frame(); });
    }
}

bool FramePacer::frame() {
    render_();
    return running_ && Screen::main().needsRender();
}

}  // namespace kit
