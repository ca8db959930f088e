/*
 * Runs the pacer's frame callback on each tick of the widget's frame clock until it answers false
 * or `stop` is called; `tickId_` is nonzero only while a tick callback is registered, so a second
 * `start` keeps the first callback.
 */
#include "hosts/desktop/FrameClockSource.h"

#include <utility>

namespace desktop {

FrameClockSource::~FrameClockSource() {
    stop();
}

void FrameClockSource::start(Frame frame) {
    if (tickId_) {
        return;
    }
    frame_ = std::move(frame);
    // Safe because `stop`, which the destructor calls, removes the tick callback.
    tickId_ = gtk_widget_add_tick_callback(widget_, onTick, this, nullptr);
}

void FrameClockSource::stop() {
    if (tickId_) {
        gtk_widget_remove_tick_callback(widget_, std::exchange(tickId_, 0));
    }
    frame_ = nullptr;
}

gboolean FrameClockSource::onTick(GtkWidget*, GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameClockSource*>(data);
    if (self->frame_ && self->frame_()) {
        return G_SOURCE_CONTINUE;
    }
    self->frame_ = nullptr;
    // GTK drops the callback itself on G_SOURCE_REMOVE, so zeroing the id keeps `stop` from
    // removing it a second time.
    self->tickId_ = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace desktop
