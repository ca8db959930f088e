#pragma once

// The keyboard's way through the screen. Tab and Shift+Tab move a focus through the key window's
// actionable elements (`AccessibilityTree`) in reading order, drawn as a ring over the screen;
// Return and Space run the focused element's action, as a tap would; the arrows move within an
// alert, an action sheet, a list or the tab bar; Escape answers an alert or action sheet with its
// cancel button, else goes to the text field, else to the frontmost view that offers to close
// (`View::accessibilityPerformEscape`). Application commands: Ctrl+Q quits (stops the main run
// loop); Alt+1 to Alt+9 select a tab, Ctrl+Page Down and Ctrl+Tab the next one, Ctrl+Page Up and
// Ctrl+Shift+Tab the previous one. Other keys are typing for the focused text field
// (`TextInput`). Moving the focus records a "focus" event (role, name); a touch hides the ring.
// The focus names its element weakly. Process-wide; main thread only.

#include <cairo.h>

#include <optional>

#include "kit/ui/Accessibility.h"
#include "kit/ui/KeyChord.h"

namespace kit {

class KeyboardFocus {
  public:
    static constexpr double kRingWidth = 3;

    // Handles a key press; false when nothing took it.
    static bool pressKey(const KeyChord& chord);
    // Whether the key is a command now rather than typing, so a host's input method sees only
    // the others.
    static bool isCommand(const KeyChord& chord);

    // The focused element, while it is on screen in the key window.
    static std::optional<AccessibilityElement> focusedElement();
    // Moves the focus to `element` of the key window.
    static void focus(const AccessibilityElement& element);
    // Forgets the focus (the user touched the screen).
    static void clear();

    // Draws the ring around the focused element, in screen points.
    static void drawRing(cairo_t* cr);
};

}  // namespace kit
