/*
 * Works out whether the window is seen from its mapped flag and its surface's minimised state, and
 * passes each change to kit's screen. Map and unmap both call watchSurface, which moves the
 * notify::state handler to the window's current surface, and then update. A state change calls
 * update alone.
 */
#include "hosts/desktop/WindowVisibility.h"

#include "kit/core/RunLoop.h"
#include "kit/ui/Screen.h"

namespace desktop {

WindowVisibility::WindowVisibility(GtkWindow* window) : window_(window) {
    mapHandler_ = g_signal_connect(window_, "map", G_CALLBACK(onMappingChanged), this);
    unmapHandler_ = g_signal_connect(window_, "unmap", G_CALLBACK(onMappingChanged), this);
    watchSurface();
    update();
}

WindowVisibility::~WindowVisibility() {
    g_signal_handler_disconnect(window_, mapHandler_);
    g_signal_handler_disconnect(window_, unmapHandler_);
    if (surface_) {
        g_signal_handler_disconnect(surface_, stateHandler_);
    }
    kit::Screen::main().setShownToUser(true);
}

void WindowVisibility::onMappingChanged(GtkWidget*, gpointer self) {
    auto* visibility = static_cast<WindowVisibility*>(self);
    visibility->watchSurface();
    visibility->update();
}

void WindowVisibility::onStateChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<WindowVisibility*>(self)->update();
}

void WindowVisibility::watchSurface() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    // With the same surface the existing handler is kept, since connecting again would run update
    // twice per change.
    if (surface == surface_) {
        return;
    }
    if (surface_) {
        g_signal_handler_disconnect(surface_, stateHandler_);
    }
    surface_ = surface;
    // An unrealised window has no surface, so the handler id stays 0 and the destructor skips
    // disconnecting it.
    stateHandler_ =
        surface_ ? g_signal_connect(surface_, "notify::state", G_CALLBACK(onStateChanged), this)
                 : 0;
}

void WindowVisibility::update() {
    // Only toplevel surfaces carry a state, so other surfaces count as not minimised.
    bool minimised =
        surface_ && GDK_IS_TOPLEVEL(surface_) &&
        (gdk_toplevel_get_state(GDK_TOPLEVEL(surface_)) & GDK_TOPLEVEL_STATE_MINIMIZED);
    bool shown = gtk_widget_get_mapped(GTK_WIDGET(window_)) && !minimised;
    // An unchanged value sets nothing and posts no turn, so repeated signals cost nothing.
    if (shown == kit::Screen::main().isShownToUser()) {
        return;
    }
    kit::Screen::main().setShownToUser(shown);
    // A turn of kit's run loop, so whoever watches what is seen looks again now.
    kit::RunLoop::main().post([] {});
}

}  // namespace desktop
