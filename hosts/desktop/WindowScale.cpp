/*
 * Mirrors a GTK widget's integer scale factor into kit's screen scale. It reads the factor in the
 * constructor and on every notify::scale-factor, and puts the screen's earlier scale back in the
 * destructor.
 */
#include "hosts/desktop/WindowScale.h"

#include "kit/ui/Screen.h"

namespace desktop {

WindowScale::WindowScale(GtkWidget* widget)
    : widget_(widget), previousScale_(kit::Screen::main().scale()) {
    handler_ =
        g_signal_connect(widget_, "notify::scale-factor", G_CALLBACK(onScaleFactorChanged), this);
    update();
}

WindowScale::~WindowScale() {
    g_signal_handler_disconnect(widget_, handler_);
    kit::Screen::main().setScale(previousScale_);
}

void WindowScale::onScaleFactorChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<WindowScale*>(self)->update();
}

void WindowScale::update() {
    // GTK 4 before 4.12 knows whole scale factors only; the screen takes 1 to 4.
    kit::Screen::main().setScale(gtk_widget_get_scale_factor(widget_));
}

}  // namespace desktop
