/*
 * Prepares server text for display. velmoStringWithFormat walks the format once, copying bytes and
 * acting only on "%%" and the first "%@". velmoAlertText walks the text one UTF-8 character at a
 * time with kit::utf8SequenceLength: it swaps invalid bytes and control characters, and stops at
 * the byte budget.
 */
#include "adclient/landing/VelmoServerText.h"

#include "kit/core/Text.h"

namespace velmo {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool isControlCharacter(std::string_view character) {
    // velmoAlertText never passes an empty character, so the first byte always exists.
    auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    // C1 controls (U+0080 to U+009F), the line and paragraph separators and the bidirectional
    // overrides, which would reorder the text around them.
    auto second = static_cast<unsigned char>(character[1]);
    if (lead == 0xC2 && second < 0xA0) {
        return true;
    }
    if (lead == 0xE2 && second == 0x80) {
        // In UTF-8 this lead byte starts a three-byte sequence, so the third byte is present.
        auto third = static_cast<unsigned char>(character[2]);
        return third == 0xA8 || third == 0xA9 || (third >= 0xAA && third <= 0xAE);
    }
    if (lead == 0xE2 && second == 0x81) {
        auto third = static_cast<unsigned char>(character[2]);
        return third >= 0xA6 && third <= 0xA9;
    }
    return false;
}

}  // namespace

std::string velmoStringWithFormat(std::string_view format, std::string_view argument) {
    std::string result;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' in the last position, or one followed by anything else, is copied as is; e.g. "%d"
        // stays "%d", and a second "%@" stays "%@".
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == '@' && !filled) {
                result += argument;
                filled = true;
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

std::string velmoAlertText(std::string_view text, size_t maximumBytes) {
    std::string result;
    while (!text.empty()) {
        // A length of 0 marks an invalid byte: one byte is consumed and the replacement character
        // stands for it.
        size_t length = kit::utf8SequenceLength(text);
        std::string_view character =
            length ? text.substr(0, length) : std::string_view(kReplacementCharacter);
        text.remove_prefix(length ? length : 1);
        // The budget counts output bytes before the ellipsis, so the ellipsis itself is added
        // beyond maximumBytes.
        if (result.size() + character.size() > maximumBytes) {
            result += kEllipsis;
            break;
        }
        if (isControlCharacter(character)) {
            // A control becomes a single space even when it spans several bytes.
            result += ' ';
        } else {
            result += character;
        }
    }
    return result;
}

}  // namespace velmo
