#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace velmo::test {

bool clickWidget(GtkWidget* widget, double x, double y) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    GtkNative* native = gtk_widget_get_native(widget);
    double nativeX = 0;
    double nativeY = 0;
    gtk_widget_translate_coordinates(widget, GTK_WIDGET(native), x, y, &nativeX, &nativeY);
    double surfaceX = 0;
    double surfaceY = 0;
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(xdisplay, surface, DefaultRootWindow(xdisplay), int(nativeX + surfaceX),
                          int(nativeY + surfaceY), &rootX, &rootY, &child);
    XTestFakeMotionEvent(xdisplay, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(xdisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(xdisplay, 1, False, CurrentTime);
    XFlush(xdisplay);
    return true;
}

bool pressKey(GtkWidget* widget, guint keyval) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    KeyCode code = XKeysymToKeycode(xdisplay, KeySym(keyval));
    if (code == 0) {
        return false;
    }
    XTestFakeKeyEvent(xdisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(xdisplay, code, False, CurrentTime);
    XFlush(xdisplay);
    return true;
}

}  // namespace velmo::test
