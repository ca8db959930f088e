/*
 * Turns chord text into `KeyChord` values and a chord's character back into UTF-8. `parse` strips
 * modifier names, each ended by "+" and matched ignoring ASCII case. It then looks up the rest as
 * a named key, matched exactly, or takes it as a single non-control character.
 */
#include "kit/ui/KeyChord.h"

#include <utility>

#include "kit/core/Text.h"

namespace kit {

std::string KeyChord::text() const {
    std::string utf8;
    // Empty for named keys and for a zero character.
    if (name == KeyName::Character && character) {
        appendUTF8(utf8, character);
    }
    return utf8;
}

namespace {

constexpr std::pair<std::string_view, KeyModifier> kModifierNames[] = {
    {"Ctrl", ControlModifier},
    {"Alt", AltModifier},
    {"Shift", ShiftModifier},
    {"Super", SuperModifier},
};

constexpr std::pair<std::string_view, KeyName> kKeyNames[] = {
    {"Tab", KeyName::Tab},
    {"Return", KeyName::Return},
    {"Enter", KeyName::Return},
    {"space", KeyName::Space},
    {"Space", KeyName::Space},
    {"Escape", KeyName::Escape},
    {"Backspace", KeyName::Backspace},
    {"Left", KeyName::Left},
    {"Right", KeyName::Right},
    {"Up", KeyName::Up},
    {"Down", KeyName::Down},
    {"Home", KeyName::Home},
    {"End", KeyName::End},
    {"Page_Up", KeyName::PageUp},
    {"Page_Down", KeyName::PageDown},
};

std::optional<KeyModifier> modifierNamed(std::string_view name) {
    for (const auto& [text, modifier] : kModifierNames) {
        if (equalsIgnoringASCIICase(text, name)) {
            return modifier;
        }
    }
    return std::nullopt;
}

std::optional<KeyChord> keyNamed(std::string_view name) {
    for (const auto& [text, key] : kKeyNames) {
        if (text == name) {
            return KeyChord{key};
        }
    }
    // The name must be exactly one UTF-8 character: "ab" fails here.
    if (name.empty() || utf8SequenceLength(name) != name.size()) {
        return std::nullopt;
    }
    char32_t character = firstUTF8Character(name).codePoint;
    if (isControlCharacter(character)) {
        return std::nullopt;
    }
    // Only ASCII capitals are folded, so "Ctrl+Q" and "Ctrl+q" give equal chords.
    if (character >= U'A' && character <= U'Z') {
        character += U'a' - U'A';
    }
    return KeyChord{KeyName::Character, character};
}

}  // namespace

std::optional<KeyChord> KeyChord::parse(std::string_view text) {
    unsigned modifiers = NoModifier;
    // Each modifier ends at a "+"; a "+" at the end is the key itself ("Ctrl++").
    size_t plus;
    // "Ctrl++": "+" at 4 with 5 < 6 takes Ctrl, leaving "+", which becomes the key. "Ctrl+": 5 < 5
    // fails, so "Ctrl+" as a whole goes to `keyNamed` and is rejected.
    while (text.size() > 1 && (plus = text.find('+')) != std::string_view::npos &&
           plus + 1 < text.size()) {
        auto modifier = modifierNamed(text.substr(0, plus));
        if (!modifier) {
            return std::nullopt;
        }
        // A repeated modifier is ORed in again and changes nothing.
        modifiers |= *modifier;
        text.remove_prefix(plus + 1);
    }
    auto chord = keyNamed(text);
    if (chord) {
        chord->modifiers = modifiers;
    }
    return chord;
}

}  // namespace kit
