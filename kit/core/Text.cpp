/*
 * Byte-level text helpers with no shared state. isValidUTF8 checks whole strings, skipping ASCII
 * runs eight bytes at a time. utf8SequenceLength checks one sequence by handing it to isValidUTF8,
 * and firstUTF8Character decodes it or yields U+FFFD for one byte. terminalText walks text that
 * way, escaping characters a terminal would act on. The rest converts UTF-16 or UTF-32 to UTF-8,
 * trims ASCII or Unicode blanks, compares ignoring ASCII case, formats fixed decimals, and gives
 * the infinity or zero that an out-of-range decimal literal stands for.
 */
#include "kit/core/Text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace kit {

namespace {

// Skips to the first byte at or after p that is not ASCII, eight bytes at a time.
const uint8_t* skipASCII(const uint8_t* p, const uint8_t* end) {
    // One high bit per byte. A zero AND means all eight bytes are ASCII. memcpy reads the word
    // without alignment or aliasing concerns.
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    uint64_t word;
    while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & kHighBits) == 0)) {
        p += 8;
    }
    while (p < end && *p < 0x80) {
        ++p;
    }
    return p;
}

const uint8_t* bytesOf(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// The code unit of `width` bytes at p in the given order.
char32_t unitAt(const uint8_t* p, size_t width, ByteOrder order) {
    // Example: bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
    char32_t unit = 0;
    for (size_t i = 0; i < width; ++i) {
        size_t index = order == ByteOrder::BigEndian ? i : width - 1 - i;
        unit = (unit << 8) | p[index];
    }
    return unit;
}

// Bytes of a literal's leading part: digits, then an optional fraction, then an optional exponent.
struct LiteralShape {
    bool negative = false;
    size_t integerDigitsAfterZeros = 0;  // significant digits before the point
    size_t leadingFractionZeros = 0;     // zeros right after the point when the integer part is 0
    long exponent = 0;
};

// Leading zeros are not counted: "00123.4" has 3 integer digits, and "0.0005" has 3 fraction
// zeros. The exponent is capped at 100000, so a very long exponent cannot overflow the long.
LiteralShape shapeOf(std::string_view literal) {
    LiteralShape shape;
    size_t i = 0;
    shape.negative = i < literal.size() && literal[i] == '-';
    i += shape.negative;
    bool significant = false;
    for (; i < literal.size() && literal[i] >= '0' && literal[i] <= '9'; ++i) {
        significant = significant || literal[i] != '0';
        shape.integerDigitsAfterZeros += significant;
    }
    if (i < literal.size() && literal[i] == '.') {
        for (++i; !significant && i < literal.size() && literal[i] == '0'; ++i) {
            ++shape.leadingFractionZeros;
        }
    }
    size_t e = literal.find_first_of("eE");
    if (e != std::string_view::npos) {
        bool hasSign = e + 1 < literal.size() && (literal[e + 1] == '-' || literal[e + 1] == '+');
        bool negativeExponent = hasSign && literal[e + 1] == '-';
        for (size_t j = e + 1 + hasSign; j < literal.size(); ++j) {
            shape.exponent = std::min(shape.exponent * 10 + (literal[j] - '0'), 100000L);
        }
        shape.exponent = negativeExponent ? -shape.exponent : shape.exponent;
    }
    return shape;
}

// The code point of a well-formed sequence: the lead byte's payload, then six bits per
// continuation byte.
char32_t decodeUTF8(std::string_view sequence) {
    auto byteAt = [&](size_t i) { return static_cast<char32_t>(bytesOf(sequence)[i]); };
    if (sequence.size() == 1) {
        return byteAt(0);
    }
    // The lead-byte mask shrinks with length: 0x1F, 0x0F, 0x07. For C3 A9, (0x03 << 6) | 0x29 =
    // 0xE9.
    char32_t codePoint = byteAt(0) & (0x7Fu >> sequence.size());
    for (size_t i = 1; i < sequence.size(); ++i) {
        codePoint = (codePoint << 6) | (byteAt(i) & 0x3F);
    }
    return codePoint;
}

// Characters a terminal obeys rather than shows, or that move or reorder the text after them.
bool isTerminalControl(char32_t codePoint) {
    // Includes the line and paragraph separators and the bidirectional embedding, override and
    // isolate controls.
    return isControlCharacter(codePoint) || codePoint == 0x2028 || codePoint == 0x2029 ||
           (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void appendHexDigits(std::string& out, char32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Example: value 0x1B with 2 digits gives "1b".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += kDigits[(value >> shift) & 0xF];
    }
}

}  // namespace

// Checks each sequence by its lead byte: the allowed range of the second byte rules out overlong
// forms, surrogates and code points above U+10FFFF. NOTE: this is the JSON reader's hot path;
// keep its shape when changing it and compare json_bench before and after.
bool isValidUTF8(std::string_view bytes) {
    const uint8_t* p = bytesOf(bytes);
    const uint8_t* end = p + bytes.size();
    auto isContinuation = [](uint8_t byte) { return (byte & 0xC0) == 0x80; };
    while (p < end) {
        uint8_t lead = *p;
        if (lead < 0x80) {
            p = skipASCII(p + 1, end);
            continue;
        }
        // A lead below 0xC2 is either a stray continuation byte or an overlong two-byte form (C0,
        // C1). Leads from 0xF5 up would exceed U+10FFFF.
        size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        if (length == 0 || static_cast<size_t>(end - p) < length) {
            return false;
        }
        uint8_t second = p[1];
        // Example: ED A0 80 (a surrogate) fails because A0 is above ED's limit of 9F. E0 80 80
        // fails because 80 is below E0's minimum of A0.
        uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (second < low || second > high) {
            return false;
        }
        if ((length > 2 && !isContinuation(p[2])) || (length > 3 && !isContinuation(p[3]))) {
            return false;
        }
        p += length;
    }
    return true;
}

// The lead byte gives the length; the whole sequence is then checked once.
size_t utf8SequenceLength(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    uint8_t lead = bytesOf(bytes)[0];
    // The lead-byte table is repeated here so a bad lead fails before any further reading. Only a
    // sequence that fits in bytes is validated.
    size_t length = lead < 0x80   ? 1
                    : lead < 0xC2 ? 0
                    : lead < 0xE0 ? 2
                    : lead < 0xF0 ? 3
                    : lead < 0xF5 ? 4
                                  : 0;
    return length && length <= bytes.size() && isValidUTF8(bytes.substr(0, length)) ? length : 0;
}

UTF8Character firstUTF8Character(std::string_view bytes) {
    size_t length = utf8SequenceLength(bytes);
    if (length == 0) {
        // Length 1 for invalid input, so a caller walking the text always moves forward.
        return {kReplacementCharacter, 1};
    }
    return {decodeUTF8(bytes.substr(0, length)), length};
}

std::string terminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        UTF8Character character = firstUTF8Character(text);
        text.remove_prefix(character.length);
        if (character.codePoint == '\\') {
            out += "\\\\";
        } else if (isTerminalControl(character.codePoint)) {
            bool isASCII = character.codePoint < 0x80;
            out += isASCII ? "\\x" : "\\u";
            appendHexDigits(out, character.codePoint, isASCII ? 2 : 4);
        } else {
            appendUTF8(out, character.codePoint);
        }
    }
    return out;
}

std::optional<std::string> utf16ToUTF8(std::string_view bytes, ByteOrder order) {
    // An odd byte count cannot hold whole code units.
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size());
    const uint8_t* p = bytesOf(bytes);
    const uint8_t* end = p + bytes.size();
    while (p < end) {
        char32_t unit = unitAt(p, 2, order);
        p += 2;
        // A high surrogate followed by a low one is joined. Any other surrogate, of either kind,
        // makes the result nullopt.
        if (isHighSurrogate(unit) && p < end && isLowSurrogate(unitAt(p, 2, order))) {
            unit = joinSurrogates(unit, unitAt(p, 2, order));
            p += 2;
        } else if (isSurrogate(unit)) {
            return std::nullopt;
        }
        appendUTF8(out, unit);
    }
    return out;
}

std::optional<std::string> utf32ToUTF8(std::string_view bytes, ByteOrder order) {
    if (bytes.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size());
    for (const uint8_t* p = bytesOf(bytes); p < bytesOf(bytes) + bytes.size(); p += 4) {
        char32_t codePoint = unitAt(p, 4, order);
        // Values above kMaximumCodePoint or in the surrogate range have no UTF-8 form.
        if (codePoint > kMaximumCodePoint || isSurrogate(codePoint)) {
            return std::nullopt;
        }
        appendUTF8(out, codePoint);
    }
    return out;
}

std::string_view trimmingWhitespace(std::string_view text) {
    const char* blanks = " \t\n\v\f\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // find_last_not_of cannot be npos here, since a non-blank was found above.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view trimmingUnicodeWhitespace(std::string_view text) {
    static constexpr std::string_view blanks[] = {
        " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
        "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
        "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
    };
    // A whole UTF-8 sequence at either end is a whole character, since lead bytes never occur
    // inside one.
    auto blankAt = [&](auto matches) {
        for (auto blank : blanks) {
            if (matches(blank)) {
                return blank.size();
            }
        }
        return size_t(0);
    };
    // Repeats until no listed blank matches, so runs of mixed blanks are all removed.
    while (size_t length = blankAt([&](std::string_view b) { return text.starts_with(b); })) {
        text.remove_prefix(length);
    }
    while (size_t length = blankAt([&](std::string_view b) { return text.ends_with(b); })) {
        text.remove_suffix(length);
    }
    return text;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    // `| 0x20` lowers only A to Z. Other bytes, including UTF-8 ones, must match exactly.
    auto lowered = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    // Sizes are compared first, since this three-iterator std::equal assumes b is at least as long
    // as a.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lowered(x) == lowered(y);
           });
}

std::string fixedDecimals(double value, int decimals) {
    char text[512];
    // Decimals are clamped to 0 to 100, which fits the buffer for values up to DBL_MAX.
    // fixedDecimals(2.5, 2) gives "2.50"; a failed conversion gives an empty string.
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                std::clamp(decimals, 0, 100));
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

double outOfRangeDecimalValue(std::string_view literal) {
    LiteralShape shape = shapeOf(literal);
    // Estimates where the first significant digit lies. "1e400" gives 1 + 400 = 401, positive, so
    // infinity. "0.000e-400" gives -400 - 3 = -403, so zero. A leading '-' carries the sign to
    // either.
    long magnitude = shape.integerDigitsAfterZeros > 0
                         ? static_cast<long>(shape.integerDigitsAfterZeros) + shape.exponent
                         : shape.exponent - static_cast<long>(shape.leadingFractionZeros);
    double value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return shape.negative ? -value : value;
}

}  // namespace kit
