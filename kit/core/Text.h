#pragma once

// Text helpers shared by the whole system: UTF-8 validation, encoding and decoding, text for a
// terminal, UTF-16 and UTF-32 conversion to UTF-8, surrogate arithmetic, hexadecimal digits,
// trimming, ASCII case comparison and locale-free decimal numbers. Free functions on plain values;
// any thread. The small ones are inline because the JSON reader calls them once per escape.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr char32_t kMaximumCodePoint = 0x10FFFF;

constexpr bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool isSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
// The code point that a high and a low surrogate stand for together.
constexpr char32_t joinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends codePoint (at most U+10FFFF) as UTF-8. The caller keeps surrogates out.
inline void appendUTF8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF,
// no truncated sequence. Runs of ASCII are checked eight bytes at a time.
bool isValidUTF8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence that bytes start with, or 0 when they are empty
// or start with a malformed one.
size_t utf8SequenceLength(std::string_view bytes);

// One character read from UTF-8 text: its code point and the bytes it took. A byte that does not
// start a well-formed sequence reads as U+FFFD one byte long, so reading always progresses.
struct UTF8Character {
    char32_t codePoint;
    size_t length;
};

// The character that bytes start with; precondition: bytes is not empty.
UTF8Character firstUTF8Character(std::string_view bytes);

// Whether codePoint is a control character: C0 (U+0000 to U+001F), DEL or C1 (U+0080 to U+009F).
constexpr bool isControlCharacter(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// Text from elsewhere made safe to print on a terminal: malformed UTF-8 becomes U+FFFD; C0
// controls and DEL are written "\xNN"; C1 controls, the line and paragraph separators and the
// bidirectional controls (which would move or reorder what follows) "\uNNNN"; a backslash "\\",
// so that no escaped form can be forged. Hexadecimal digits are lower case.
std::string terminalText(std::string_view text);

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-16 text without a byte-order mark as UTF-8. A high surrogate directly followed by a low
// one is one character; an odd byte count or any other surrogate gives std::nullopt.
std::optional<std::string> utf16ToUTF8(std::string_view bytes, ByteOrder order);

// UTF-32 text without a byte-order mark as UTF-8; std::nullopt when the byte count is not a
// multiple of four or a unit is a surrogate or past U+10FFFF.
std::optional<std::string> utf32ToUTF8(std::string_view bytes, ByteOrder order);

// The value of a hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    char lower = static_cast<char>(digit | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The number written by digits, which must all be hexadecimal (at most eight of them);
// std::nullopt otherwise. No sign, prefix or white space is accepted.
constexpr std::optional<uint32_t> hexValue(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char digit : digits) {
        int digitValue = hexDigitValue(digit);
        if (digitValue < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<uint32_t>(digitValue);
    }
    return value;
}

// `text` without ASCII white space and line ends at either end (header lines, files).
std::string_view trimmingWhitespace(std::string_view text);

// `text` (UTF-8) without white space and line ends at either end, the Unicode ones included:
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::string_view trimmingUnicodeWhitespace(std::string_view text);

// Whether a and b are equal once ASCII letters are lowered (header names, schemes).
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// `value` with `decimals` (at most 100) digits after a point, as "%.*f" prints it in the C
// locale, whatever the process locale: for numbers that go over the wire or into files.
std::string fixedDecimals(double value, int decimals);

// The value of a decimal literal (an optional "-", digits with an optional point, an optional
// exponent) that std::from_chars found out of a double's range, which it reports without a
// value: an infinity when the literal's magnitude is too large, zero when too small, with the
// literal's sign.
double outOfRangeDecimalValue(std::string_view literal);

}  // namespace kit
