#pragma once

// A user's clicks and key presses, made by the X server through its test extension, so they
// reach GTK as real input. Main thread, X11 displays only.

#include <gtk/gtk.h>

#include <initializer_list>

namespace velmo::test {

// Moves the pointer to a point of `widget` and presses and releases the primary button there.
// False when the widget is not on an X11 display.
bool clickWidget(GtkWidget* widget, double x, double y);
// Presses and releases the key of `keyval` (a GDK key value, such as GDK_KEY_a) on the display of
// `widget`; the window under the pointer receives it. False when not on an X11 display.
bool pressKey(GtkWidget* widget, guint keyval);
// The same with the keys of `held` (modifiers such as GDK_KEY_Control_L) held down around it.
bool pressKey(GtkWidget* widget, std::initializer_list<guint> held, guint keyval);
// Moves the pointer to a point of `widget` and turns the wheel `steps` notches down (negative:
// up). False when the widget is not on an X11 display.
bool turnWheel(GtkWidget* widget, double x, double y, int steps);

}  // namespace velmo::test
