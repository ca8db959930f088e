#pragma once

// Frames from a widget's GDK frame clock (the display's refresh), for the desktop host's frame
// pacer: a tick callback on the widget runs while the pacer wants frames, and is removed when
// it does not, so an idle window asks for no frames. Owned by the pacer, which must not outlive
// the widget; main thread only.

#include <gtk/gtk.h>

#include "kit/ui/FrameSource.h"

namespace desktop {

class FrameClockSource final : public kit::FrameSource {
  public:
    explicit FrameClockSource(GtkWidget* widget) : widget_(widget) {}
    ~FrameClockSource() override;
    FrameClockSource(const FrameClockSource&) = delete;
    FrameClockSource& operator=(const FrameClockSource&) = delete;

    void start(Frame frame) override;
    void stop() override;

  private:
    static gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer self);

    GtkWidget* widget_;
    Frame frame_;
    guint tickId_ = 0;
};

}  // namespace desktop
