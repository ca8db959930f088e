#pragma once

// One key press with the modifiers held, as a host hands it to `KeyboardFocus`: a named key or a
// typed character. The command line writes chords as "Ctrl+Shift+Tab", "Alt+1" or "Return".
// A value; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

enum class KeyName {
    Character,
    Tab,
    Return,
    Space,
    Escape,
    Backspace,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
};

enum KeyModifier : unsigned {
    NoModifier = 0,
    ShiftModifier = 1,
    ControlModifier = 2,
    AltModifier = 4,
    SuperModifier = 8,
};

struct KeyChord {
    KeyName name = KeyName::Character;
    // The character of a Character key (letters in lower case).
    char32_t character = 0;
    unsigned modifiers = NoModifier;

    bool has(KeyModifier modifier) const { return (modifiers & modifier) != 0; }
    // Control, Alt or Super is held: the chord is a command, never text.
    bool isCommandChord() const {
        return has(ControlModifier) || has(AltModifier) || has(SuperModifier);
    }
    // The character as UTF-8 (empty for named keys).
    std::string text() const;
    bool operator==(const KeyChord&) const = default;

    // "Ctrl+Q", "Shift+Tab", "Alt+1", "Return", "Page_Down", "a": modifiers (Ctrl, Alt, Shift,
    // Super) joined by "+" to a key name or one character.
    static std::optional<KeyChord> parse(std::string_view text);
};

}  // namespace kit
