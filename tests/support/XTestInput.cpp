/*
 * Injects pointer motion, button presses and key presses through the XTest extension and flushes
 * each batch, so the X server delivers them to GTK as if a user made them. `pointAt` is the shared
 * first step of clicks and wheel turns: it converts a point of the widget into root-window
 * coordinates, moves the pointer there and hands back the Xlib display for the button events. A
 * null display makes the public functions return false before any event is sent. `pressKey` skips
 * the pointer step, so its keys go wherever the X server sends keyboard input at that moment.
 */
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace velmo::test {

namespace {

// Moves the pointer to a point of `widget`; nullptr when the widget is not on an X11 display.
Display* pointAt(GtkWidget* widget, double x, double y) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!GDK_IS_X11_DISPLAY(display)) {
        return nullptr;
    }
    GtkNative* native = gtk_widget_get_native(widget);
    double nativeX = 0;
    double nativeY = 0;
    // The point is made relative to the widget's native first; adding the surface transform then
    // gives the point inside the native's X window.
    gtk_widget_translate_coordinates(widget, GTK_WIDGET(native), x, y, &nativeX, &nativeY);
    double surfaceX = 0;
    double surfaceY = 0;
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    // Fake motion takes root-window coordinates, so the window-relative point is mapped to the
    // root here; the int() casts drop any fraction of a pixel.
    XTranslateCoordinates(xdisplay, surface, DefaultRootWindow(xdisplay), int(nativeX + surfaceX),
                          int(nativeY + surfaceY), &rootX, &rootY, &child);
    // Screen -1 tells XTest to use the current screen for these root coordinates.
    XTestFakeMotionEvent(xdisplay, -1, rootX, rootY, CurrentTime);
    return xdisplay;
}

// X's buttons: 1 the primary one, 4 and 5 the wheel turned up and down.
void pressButton(Display* xdisplay, unsigned button) {
    // Each call is one full press and release; for buttons 4 and 5, one call is one notch of the
    // wheel.
    XTestFakeButtonEvent(xdisplay, button, True, CurrentTime);
    XTestFakeButtonEvent(xdisplay, button, False, CurrentTime);
}

}  // namespace

bool clickWidget(GtkWidget* widget, double x, double y) {
    Display* xdisplay = pointAt(widget, x, y);
    if (!xdisplay) {
        return false;
    }
    pressButton(xdisplay, 1);
    // Without the flush, the fake events could stay in Xlib's output buffer, and the test would
    // wait for input the server never got.
    XFlush(xdisplay);
    return true;
}

bool turnWheel(GtkWidget* widget, double x, double y, int steps) {
    Display* xdisplay = pointAt(widget, x, y);
    if (!xdisplay) {
        return false;
    }
    // Sends |steps| notches, button 5 for positive steps and 4 for negative: steps = -3 gives
    // three presses of button 4. Zero sends no button but still moves the pointer and returns
    // true.
    for (int step = 0; step < std::abs(steps); ++step) {
        pressButton(xdisplay, steps > 0 ? 5 : 4);
    }
    XFlush(xdisplay);
    return true;
}

bool pressKey(GtkWidget* widget, guint keyval) {
    return pressKey(widget, {}, keyval);
}

bool pressKey(GtkWidget* widget, std::initializer_list<guint> held, guint keyval) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    std::vector<KeyCode> codes;
    for (guint key : held) {
        // A keysym with no key in the current keymap maps to keycode 0.
        codes.push_back(XKeysymToKeycode(xdisplay, KeySym(key)));
    }
    codes.push_back(XKeysymToKeycode(xdisplay, KeySym(keyval)));
    // Any unmapped key fails the whole call before an event is sent, so no held key is left
    // pressed.
    if (std::find(codes.begin(), codes.end(), 0) != codes.end()) {
        return false;
    }
    for (KeyCode code : codes) {
        XTestFakeKeyEvent(xdisplay, code, True, CurrentTime);
    }
    // Releases run in reverse: held {Control_L} with `a` gives Control down, a down, a up, Control
    // up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(xdisplay, *code, False, CurrentTime);
    }
    XFlush(xdisplay);
    return true;
}

}  // namespace velmo::test
