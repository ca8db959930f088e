#pragma once

// A user's click, made by the X server: moves the pointer to a point of a GTK widget and presses
// and releases the primary button through the X test extension. Main thread, X11 displays only.

#include <gtk/gtk.h>

namespace velmo::test {

// False when the widget is not on an X11 display.
bool clickWidget(GtkWidget* widget, double x, double y);

}  // namespace velmo::test
