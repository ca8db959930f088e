/*
 * Checks the text helpers against tables of byte strings. They cover UTF-8 validation and
 * decoding, encoding code points, escaping for terminal output, UTF-16 and UTF-32 conversion in
 * both byte orders, hexadecimal parsing, ASCII and Unicode trimming, ASCII case-insensitive
 * comparison, and the value given to decimals a double cannot hold. Each table is walked under
 * SCOPED_TRACE so a failure names its case. Strings whose NUL bytes must survive are built with
 * the bytes helper, because a plain literal turned into std::string stops at its first NUL.
 */
#include "kit/core/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "tests/support/Bytes.h"

namespace {

TEST(TextTest, ValidatesUTF8) {
    // firstSequence is the byte length of the first well-formed sequence. It is 0 where the string
    // is empty or opens with a malformed sequence, and cases that leave it out rely on that
    // default of 0.
    static const struct {
        const char* name;
        std::string bytes;
        bool valid;
        size_t firstSequence = 0;  // utf8SequenceLength of the bytes
    } cases[] = {
        {.name = "empty", .bytes = "", .valid = true, .firstSequence = 0},
        {.name = "ASCII longer than a word",
         .bytes = "plain ascii text, long enough for words",
         .valid = true,
         .firstSequence = 1},
        {.name = "NUL byte", .bytes = bytes("a\0b"), .valid = true, .firstSequence = 1},
        {.name = "two, three and four bytes and the last code point",
         .bytes = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         .valid = true,
         .firstSequence = 2},
        {.name = "U+FFFF", .bytes = "\xEF\xBF\xBF", .valid = true, .firstSequence = 3},
        {.name = "non-ASCII after eight ASCII bytes",
         .bytes = "abcdefgh\xC3\xA9",
         .valid = true,
         .firstSequence = 1},
        {.name = "overlong two bytes", .bytes = "\xC0\x80", .valid = false, .firstSequence = 0},
        {.name = "overlong two bytes, C1", .bytes = "\xC1\xBF", .valid = false, .firstSequence = 0},
        {.name = "overlong three bytes", .bytes = "\xE0\x80\x80", .valid = false},
        {.name = "overlong three bytes, highest", .bytes = "\xE0\x9F\xBF", .valid = false},
        {.name = "overlong four bytes", .bytes = "\xF0\x80\x80\x80", .valid = false},
        {.name = "overlong four bytes, highest", .bytes = "\xF0\x8F\xBF\xBF", .valid = false},
        {.name = "high surrogate", .bytes = "\xED\xA0\x80", .valid = false},
        {.name = "low surrogate", .bytes = "\xED\xBF\xBF", .valid = false},
        {.name = "last before the surrogates",
         .bytes = "\xED\x9F\xBF",
         .valid = true,
         .firstSequence = 3},
        {.name = "above U+10FFFF", .bytes = "\xF4\x90\x80\x80", .valid = false},
        {.name = "lead byte F5", .bytes = "\xF5\x80\x80\x80", .valid = false},
        {.name = "lead byte FF", .bytes = "\xFF", .valid = false},
        {.name = "truncated", .bytes = "\xE2\x82", .valid = false},
        {.name = "truncated at the end",
         .bytes = "abc\xF0\x9F\x98",
         .valid = false,
         .firstSequence = 1},
        {.name = "bad continuation", .bytes = "\xE2\x28\xAC", .valid = false},
        {.name = "bad last continuation", .bytes = "\xF0\x9F\x98\x28", .valid = false},
        {.name = "lone continuation", .bytes = "\x80", .valid = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Validation covers the whole string, while utf8SequenceLength looks only at the start. So
        // "truncated at the end" is invalid yet reports 1 for its leading ASCII letter.
        EXPECT_EQ(kit::isValidUTF8(c.bytes), c.valid);
        EXPECT_EQ(kit::utf8SequenceLength(c.bytes), c.firstSequence);
    }
}

TEST(TextTest, AppendsCodePointsAsUTF8) {
    // The code points sit on the edges where the encoded length changes: 0x7F to 0x80 goes from
    // one byte to two, 0x7FF to 0x800 from two to three, 0x10000 is the first four-byte point and
    // 0x10FFFF the last code point.
    static const struct {
        char32_t codePoint;
        std::string utf8;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.codePoint));
        // Starting from "x" checks that appendUTF8 appends to the buffer rather than replacing it.
        std::string out = "x";
        kit::appendUTF8(out, c.codePoint);
        EXPECT_EQ(out, "x" + c.utf8);
        EXPECT_TRUE(kit::isValidUTF8(out));
    }
    // joinSurrogates combines a high and a low UTF-16 surrogate; the highest pair gives
    // kMaximumCodePoint.
    EXPECT_EQ(kit::joinSurrogates(0xD83D, 0xDE00), U'\U0001F600');
    EXPECT_EQ(kit::joinSurrogates(0xDBFF, 0xDFFF), kit::kMaximumCodePoint);
}

TEST(TextTest, ReadsOneCharacterAndAlwaysProgresses) {
    static const struct {
        const char* name;
        std::string bytes;
        char32_t codePoint;
        size_t length;
    } cases[] = {
        {"ASCII", "ab", 'a', 1},
        {"NUL", bytes("\0"), 0, 1},
        {"two bytes, C1", "\xC2\x85", 0x85, 2},
        {"three bytes", "\xE2\x80\xAE!", 0x202E, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"lone continuation", "\x80\x80", kit::kReplacementCharacter, 1},
        {"truncated", "\xE2\x82", kit::kReplacementCharacter, 1},
        {"overlong", "\xC0\xAF", kit::kReplacementCharacter, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every malformed input yields the replacement character with length 1, so a caller
        // stepping by length always moves forward by at least one byte.
        kit::UTF8Character character = kit::firstUTF8Character(c.bytes);
        EXPECT_EQ(character.codePoint, c.codePoint);
        EXPECT_EQ(character.length, c.length);
    }
}

TEST(TextTest, TerminalTextEscapesWhatATerminalWouldObey) {
    static const struct {
        const char* name;
        std::string text;
        std::string printed;
    } cases[] = {
        {"plain and non-ASCII", "Caf\xC3\xA9 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"title, clear screen and bell", "\x1B]0;x\x07\x1B[2J", "\\x1b]0;x\\x07\\x1b[2J"},
        {"line ends, tab, NUL and DEL", bytes("a\r\n\tb\0\x7F"), "a\\x0d\\x0a\\x09b\\x00\\x7f"},
        {"C1 CSI and NEL",
         "\xC2\x9B"
         "2J\xC2\x85",
         "\\u009b2J\\u0085"},
        {"no-break space is text", "\xC2\xA0", "\xC2\xA0"},
        {"bidirectional override and isolate",
         "\xE2\x80\xAE"
         "abc\xE2\x81\xA6",
         "\\u202eabc\\u2066"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\\u2028b"},
        {"backslash cannot forge an escape", "\\x1b\\", "\\\\x1b\\\\"},
        {"malformed bytes", "a\xFF\xC3(\xED\xA0\x80",
         "a\xEF\xBF\xBD\xEF\xBF\xBD("
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    // In the malformed case each bad byte becomes its own replacement character, five in all,
    // while the valid "(" between them is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::terminalText(c.text), c.printed);
    }
}

TEST(TextTest, ConvertsUTF16InEitherByteOrder) {
    static const struct {
        const char* name;
        std::string littleEndian;  // the big-endian form swaps each pair of bytes
        // utf8 is nullopt where conversion must fail: an unpaired or misordered surrogate, or an
        // odd number of bytes.
        std::optional<std::string> utf8;
    } cases[] = {
        {.name = "empty", .littleEndian = "", .utf8 = ""},
        {.name = "ASCII", .littleEndian = bytes("{\0}\0"), .utf8 = "{}"},
        {.name = "two and three UTF-8 bytes",
         .littleEndian = bytes("\xE9\0\xAC\x20"),
         .utf8 = "\xC3\xA9\xE2\x82\xAC"},
        {.name = "NUL", .littleEndian = bytes("\0\0"), .utf8 = bytes("\0")},
        {.name = "surrogate pair",
         .littleEndian = bytes("\x3D\xD8\x00\xDE"),
         .utf8 = "\xF0\x9F\x98\x80"},
        {.name = "highest surrogate pair",
         .littleEndian = bytes("\xFF\xDB\xFF\xDF"),
         .utf8 = "\xF4\x8F\xBF\xBF"},
        {.name = "lone high surrogate at the end",
         .littleEndian = bytes("a\0\x3D\xD8"),
         .utf8 = std::nullopt},
        {.name = "high surrogate before a letter",
         .littleEndian = bytes("\x3D\xD8"
                               "a\0"),
         .utf8 = std::nullopt},
        {.name = "lone low surrogate", .littleEndian = bytes("\x00\xDE"), .utf8 = std::nullopt},
        {.name = "low before high",
         .littleEndian = bytes("\x00\xDE\x3D\xD8"),
         .utf8 = std::nullopt},
        {.name = "odd length", .littleEndian = bytes("a\0b"), .utf8 = std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Swapping each two-byte unit derives the big-endian input, so both orders are checked
        // against the same expected UTF-8. With an odd length the trailing byte stays in place.
        std::string bigEndian = c.littleEndian;
        for (size_t i = 0; i + 1 < bigEndian.size(); i += 2) {
            std::swap(bigEndian[i], bigEndian[i + 1]);
        }
        EXPECT_EQ(kit::utf16ToUTF8(c.littleEndian, kit::ByteOrder::LittleEndian), c.utf8);
        EXPECT_EQ(kit::utf16ToUTF8(bigEndian, kit::ByteOrder::BigEndian), c.utf8);
    }
}

TEST(TextTest, ConvertsUTF32InEitherByteOrder) {
    static const struct {
        const char* name;
        std::string bigEndian;
        // Conversion fails past the last code point, on a surrogate value, and when the length is
        // not a multiple of four.
        std::optional<std::string> utf8;
    } cases[] = {
        {.name = "ASCII", .bigEndian = bytes("\0\0\0{\0\0\0}"), .utf8 = "{}"},
        {.name = "astral", .bigEndian = bytes("\0\x01\xF6\0"), .utf8 = "\xF0\x9F\x98\x80"},
        {.name = "last code point",
         .bigEndian = bytes("\0\x10\xFF\xFF"),
         .utf8 = "\xF4\x8F\xBF\xBF"},
        {.name = "past U+10FFFF", .bigEndian = bytes("\0\x11\0\0"), .utf8 = std::nullopt},
        {.name = "surrogate", .bigEndian = bytes("\0\0\xD8\x3D"), .utf8 = std::nullopt},
        {.name = "length not a multiple of four",
         .bigEndian = bytes("\0\0\0"),
         .utf8 = std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string littleEndian = c.bigEndian;
        // Reversing each four-byte group gives the little-endian form. The three-byte case has no
        // full group, so it stays as is and fails in both orders.
        for (size_t i = 0; i + 3 < littleEndian.size(); i += 4) {
            std::reverse(littleEndian.begin() + i, littleEndian.begin() + i + 4);
        }
        EXPECT_EQ(kit::utf32ToUTF8(c.bigEndian, kit::ByteOrder::BigEndian), c.utf8);
        EXPECT_EQ(kit::utf32ToUTF8(littleEndian, kit::ByteOrder::LittleEndian), c.utf8);
    }
}

TEST(TextTest, ReadsHexadecimalDigits) {
    static const struct {
        const char* digits;
        std::optional<uint32_t> value;
    } cases[] = {
        {"00e9", 0xE9},
        {"00E9", 0xE9},
        {"aBcD", 0xABCD},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"", std::nullopt},
        {"12g4", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"0x1", std::nullopt},
        {" 1", std::nullopt},
        {"123456789", std::nullopt},
    };
    // hexValue accepts one to eight hex digits of either case and nothing else: no sign, prefix or
    // space. Nine digits, as in "123456789", would need more than 32 bits and are rejected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(kit::hexValue(c.digits), c.value);
    }
    // A byte above 0x7F held in a char may be negative, and it must still give -1 rather than
    // index past a table.
    EXPECT_EQ(kit::hexDigitValue('\xC6'), -1) << "bytes past ASCII are no digits";
    EXPECT_EQ(kit::hexDigitValue('G'), -1);
}

TEST(TextTest, TrimsASCIIWhiteSpaceFromBothEnds) {
    static const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {" \t\v\fLocation: x\r\n", "Location: x"},
        {"inner  spaces stay", "inner  spaces stay"},
        {"\xC2\xA0no-break spaces stay\xC2\xA0", "\xC2\xA0no-break spaces stay\xC2\xA0"},
        {" \r\n", ""},
        {"", ""},
    };
    // Only the ASCII white-space characters are trimmed here. The two-byte no-break space at
    // either end is left alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::trimmingWhitespace(c.text), c.trimmed);
    }
}

TEST(TextTest, TrimsASCIIAndUnicodeWhiteSpaceFromBothEnds) {
    static const struct {
        const char* name;
        std::string text;
        std::string trimmed;
    } cases[] = {
        {.name = "ASCII", .text = " \t\v\fhttp://a/\r\n", .trimmed = "http://a/"},
        {.name = "no-break space", .text = "\u00A0http://a/\u00A0", .trimmed = "http://a/"},
        {.name = "next line", .text = "http://a/\u0085", .trimmed = "http://a/"},
        {.name = "ogham, en quad, hair space",
         .text = "\u1680\u2000http://a/\u200A",
         .trimmed = "http://a/"},
        {.name = "line and paragraph separators",
         .text = "\u2028http://a/\u2029\n",
         .trimmed = "http://a/"},
        {.name = "narrow, math and ideographic spaces",
         .text = "\u202F\u205Fhttp://a/\u3000",
         .trimmed = "http://a/"},
        {.name = "inner spaces stay",
         .text = "\u3000http://a/ b\u00A0c ",
         .trimmed = "http://a/ b\u00A0c"},
        {.name = "other characters stay",
         .text = "\u200Bhttp://a/\u00E9\u2030",
         .trimmed = "\u200Bhttp://a/\u00E9\u2030"},
        {.name = "all blank", .text = " \u2028\u00A0\r\n", .trimmed = ""},
        {.name = "empty", .text = "", .trimmed = ""},
    };
    // Besides ASCII white space, this trims Unicode spaces and the next-line, line and paragraph
    // separators at both ends. It keeps zero-width space and other non-space characters, and
    // leaves white space inside the text untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::trimmingUnicodeWhitespace(c.text), c.trimmed);
    }
}

TEST(TextTest, ComparesIgnoringASCIICaseOnly) {
    // "@[`{" and "`{@[" differ in each byte by exactly 0x20, the bit that folds case for letters,
    // yet they must not compare equal. Only A to Z fold, and non-ASCII letters are not folded.
    static const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {.a = "Location", .b = "location", .equal = true},
        {.a = "CONTENT-TYPE", .b = "content-type", .equal = true},
        {.a = "location", .b = "locations", .equal = false},
        {.a = "", .b = "", .equal = true},
        {.a = "@[`{", .b = "`{@[", .equal = false},
        {.a = "\xC3\x89", .b = "\xC3\xA9", .equal = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(kit::equalsIgnoringASCIICase(c.a, c.b), c.equal);
    }
}

// Out of range means too large or too small for a double, so the magnitude decides which.
TEST(TextTest, OutOfRangeDecimalsAreInfinitiesOrZerosWithTheirSign) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // 0.0001e320 is 1e316 and 1000e310 is 1e313, both above the largest double near 1.8e308, so
    // they become infinity. 123456e-330 is about 1.2e-325, below the smallest subnormal near
    // 4.9e-324, so it becomes zero.
    static const struct {
        const char* literal;
        double value;
    } cases[] = {
        {"1e400", kInfinity}, {"-1e400", -kInfinity},  {"0.0001e320", kInfinity},
        {"1e-400", 0.0},      {"-1e-400", -0.0},       {".5e-400", 0.0},
        {"123456e-330", 0.0}, {"1000e310", kInfinity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        double value = kit::outOfRangeDecimalValue(c.literal);
        EXPECT_EQ(value, c.value);
        // signbit is checked because EXPECT_EQ treats -0.0 and 0.0 as equal; this is what confirms
        // that -1e-400 gives negative zero.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    }
}

}  // namespace
