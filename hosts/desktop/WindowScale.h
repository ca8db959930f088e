#pragma once

// Keeps kit's screen at the desktop window's scale factor (device pixels per point): read when
// made, and again whenever GTK reports a change (the window went to a monitor of another scale,
// or the monitor's scale changed), which makes the screen render again. Puts the screen's
// previous scale back when it goes. Owned by the desktop host, which destroys it before the
// window; main thread.

#include <gtk/gtk.h>

namespace desktop {

class WindowScale {
  public:
    explicit WindowScale(GtkWidget* widget);
    ~WindowScale();
    WindowScale(const WindowScale&) = delete;
    WindowScale& operator=(const WindowScale&) = delete;

  private:
    static void onScaleFactorChanged(GObject*, GParamSpec*, gpointer self);
    void update();

    GtkWidget* widget_;
    double previousScale_;
    gulong handler_ = 0;
};

}  // namespace desktop
