/*
 * Drives the host's render function from a frame source: `requestRender` starts the source with
 * `frame`, which renders and asks for another frame while running and while the screen still needs
 * rendering.
 */
#include "kit/ui/FramePacer.h"

#include <utility>

#include "kit/ui/Screen.h"

namespace kit {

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
    // False ends the source's frames until the next `requestRender`.
    return running_ && Screen::main().needsRender();
}

}  // namespace kit
