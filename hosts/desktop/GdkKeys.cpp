/*
 * Converts a GDK key press into a kit key chord: named keys come from a table, other keys become
 * the printable character they produce, and modifier bits are translated from GDK's masks; a key
 * that is neither gives no chord.
 */
#include "hosts/desktop/GdkKeys.h"

#include <utility>

namespace desktop {

namespace {

// Keypad and ISO left-tab variants map to the same name as the main key, so Shift+Tab arrives as
// Tab with the Shift modifier.
constexpr std::pair<guint, kit::KeyName> kNamedKeys[] = {
    {GDK_KEY_Tab, kit::KeyName::Tab},
    {GDK_KEY_ISO_Left_Tab, kit::KeyName::Tab},
    {GDK_KEY_KP_Tab, kit::KeyName::Tab},
    {GDK_KEY_Return, kit::KeyName::Return},
    {GDK_KEY_KP_Enter, kit::KeyName::Return},
    {GDK_KEY_space, kit::KeyName::Space},
    {GDK_KEY_KP_Space, kit::KeyName::Space},
    {GDK_KEY_Escape, kit::KeyName::Escape},
    {GDK_KEY_BackSpace, kit::KeyName::Backspace},
    {GDK_KEY_Left, kit::KeyName::Left},
    {GDK_KEY_KP_Left, kit::KeyName::Left},
    {GDK_KEY_Right, kit::KeyName::Right},
    {GDK_KEY_KP_Right, kit::KeyName::Right},
    {GDK_KEY_Up, kit::KeyName::Up},
    {GDK_KEY_KP_Up, kit::KeyName::Up},
    {GDK_KEY_Down, kit::KeyName::Down},
    {GDK_KEY_KP_Down, kit::KeyName::Down},
    {GDK_KEY_Home, kit::KeyName::Home},
    {GDK_KEY_KP_Home, kit::KeyName::Home},
    {GDK_KEY_End, kit::KeyName::End},
    {GDK_KEY_KP_End, kit::KeyName::End},
    {GDK_KEY_Page_Up, kit::KeyName::PageUp},
    {GDK_KEY_KP_Page_Up, kit::KeyName::PageUp},
    {GDK_KEY_Page_Down, kit::KeyName::PageDown},
    {GDK_KEY_KP_Page_Down, kit::KeyName::PageDown},
};

// GDK modifier bits not listed here, such as the lock state, are dropped.
constexpr std::pair<GdkModifierType, kit::KeyModifier> kModifiers[] = {
    {GDK_SHIFT_MASK, kit::ShiftModifier},
    {GDK_CONTROL_MASK, kit::ControlModifier},
    {GDK_ALT_MASK, kit::AltModifier},
    {GDK_SUPER_MASK, kit::SuperModifier},
};

unsigned modifiersOf(GdkModifierType state) {
    unsigned modifiers = kit::NoModifier;
    for (const auto& [mask, modifier] : kModifiers) {
        if (state & mask) {
            modifiers |= modifier;
        }
    }
    return modifiers;
}

}  // namespace

std::optional<kit::KeyChord> chordFromGdk(guint keyval, GdkModifierType state) {
    unsigned modifiers = modifiersOf(state);
    for (const auto& [named, name] : kNamedKeys) {
        if (keyval == named) {
            return kit::KeyChord{name, 0, modifiers};
        }
    }
    // Lowercasing makes Shift+A give 'a' with Shift, so a chord does not depend on case; keyvals
    // with no Unicode form, such as F1, give 0 and so no chord.
    gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
    if (!character || !g_unichar_isprint(character)) {
        return std::nullopt;
    }
    return kit::KeyChord{kit::KeyName::Character, character, modifiers};
}

}  // namespace desktop
