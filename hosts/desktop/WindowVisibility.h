#pragma once

// Tells kit's screen whether the user can see the desktop window: while it is unmapped or
// minimised the screen is not shown (kit::Screen::setShownToUser), so nothing on it counts as
// seen. Owned by the desktop host, which destroys it before the window; main thread.

#include <gtk/gtk.h>

namespace desktop {

class WindowVisibility {
  public:
    explicit WindowVisibility(GtkWindow* window);
    // Stops watching; the screen counts as shown again.
    ~WindowVisibility();
    WindowVisibility(const WindowVisibility&) = delete;
    WindowVisibility& operator=(const WindowVisibility&) = delete;

  private:
    static void onMappingChanged(GtkWidget*, gpointer self);
    static void onStateChanged(GObject*, GParamSpec*, gpointer self);
    // Follows the surface of a newly realised window, whose state says whether it is minimised.
    void watchSurface();
    void update();

    GtkWindow* window_;
    GdkSurface* surface_ = nullptr;
    gulong mapHandler_ = 0;
    gulong unmapHandler_ = 0;
    gulong stateHandler_ = 0;
};

}  // namespace desktop
