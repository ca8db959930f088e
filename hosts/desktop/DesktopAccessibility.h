#pragma once

// Kit's elements in GTK's accessibility tree, and with it on the AT-SPI bus: one invisible widget
// per element of `kit::AccessibilityTree` (not drawn, never the pointer's target, never focused),
// at the element's frame in a layer of the window, nested as the elements are, with the
// element's role, name, description and states, and one action, "element.activate", that runs
// the element's action as a tap would. GTK 4.8 lets only widgets be accessible, hence the
// stand-in widgets. `mirror` brings the widgets in line with the elements, touching only what
// changed. Owned by the desktop window; main thread only.

#include <gtk/gtk.h>

#include <vector>

#include "kit/ui/Accessibility.h"

namespace desktop {

class DesktopAccessibility {
  public:
    // The name of each stand-in's action on the bus.
    static constexpr const char* kActivateAction = "element.activate";

    // The stand-ins live in `layer`, a GtkFixed of the window's size.
    explicit DesktopAccessibility(GtkWidget* layer) : layer_(layer) {}
    DesktopAccessibility(const DesktopAccessibility&) = delete;
    DesktopAccessibility& operator=(const DesktopAccessibility&) = delete;

    void mirror(const std::vector<kit::AccessibilityElement>& elements);
    // The stand-in widgets in the tree, all levels.
    size_t elementCount() const;

  private:
    GtkWidget* layer_;
};

}  // namespace desktop
