#pragma once

// GDK's key presses as kit's key chords: the named keys (Tab, Return, arrows, ...) and printable
// characters with Shift, Control, Alt and Super. Used by every GTK surface that hands keys to
// kit (the desktop window, the banner widget). Any thread.

#include <gtk/gtk.h>

#include <optional>

#include "kit/ui/KeyChord.h"

namespace desktop {

// The chord a key press stands for; nothing for keys that are neither named nor a character
// (modifiers alone, dead keys).
std::optional<kit::KeyChord> chordFromGdk(guint keyval, GdkModifierType state);

}  // namespace desktop
