/*
 * Tests the byte scanner that sits under the JSON reader, over a shared immutable string and a
 * cursor that is an index into it. Scans either advance the cursor and return true, or leave it
 * where it was and return false. At the end, character reads give 0 instead of reading past the
 * data. Runs of characters are checked as UTF-8, and an invalid run is still consumed but yields
 * no string. Number scanning consumes a whole run of number-like characters and parses a prefix of
 * it.
 */
#include "json/CDataScanner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmo_json {

namespace {

// The bytes are moved into a shared const string, so each test can build a scanner from a literal
// without keeping the buffer alive itself.
std::shared_ptr<CDataScanner> scannerOver(std::string bytes) {
    return CDataScanner::create(std::make_shared<const std::string>(std::move(bytes)));
}

// On empty data both character reads return 0, a one-character match fails, and none of these
// moves the cursor off 0.
TEST(CDataScannerTest, EmptyBufferIsAtEnd) {
    auto scanner = scannerOver("");
    EXPECT_EQ(scanner->scanLocation(), 0u);
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_EQ(scanner->currentCharacter(), 0);
    EXPECT_EQ(scanner->scanCharacter(), 0);
    EXPECT_FALSE(scanner->scanCharacter(u'x'));
    EXPECT_EQ(scanner->scanLocation(), 0u);
}

// setData keeps the cursor only for the same shared pointer: a second buffer that also holds "abc"
// moves the cursor from 2 back to 0. Null data reads as at-end and is returned as null.
TEST(CDataScannerTest, SettingTheSameBufferKeepsTheCursorAndAnotherResetsIt) {
    auto bytes = std::make_shared<const std::string>("abc");
    auto scanner = CDataScanner::create(bytes);
    scanner->setScanLocation(2);
    scanner->setData(bytes);
    EXPECT_EQ(scanner->scanLocation(), 2u);
    scanner->setData(std::make_shared<const std::string>("abc"));
    EXPECT_EQ(scanner->scanLocation(), 0u);
    scanner->setData(nullptr);
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_EQ(scanner->data(), nullptr);
}

// Vertical tab and form feed count as spaces here, but byte 0xA0 does not, so the second scanner
// stays at 0.
TEST(CDataScannerTest, SkipWhitespaceStopsAtNonSpaceAndHighBytes) {
    auto scanner = scannerOver("\t\r\n \v\fx");
    scanner->skipWhitespace();
    EXPECT_EQ(scanner->currentCharacter(), u'x');
    auto high = scannerOver("\xA0 ");
    high->skipWhitespace();
    EXPECT_EQ(high->scanLocation(), 0u);
}

// scanCharactersFromSet fails when the first character is outside the set.
// scanUpToCharactersFromSet also stops at the end of data, so "abc" is taken whole, and a further
// call at the end fails even with no output.
TEST(CDataScannerTest, CharactersFromSet) {
    CDataScanner::CharacterSet digits("0123456789");
    auto scanner = scannerOver("123abc");
    std::optional<std::string> out;
    ASSERT_TRUE(scanner->scanCharactersFromSet(digits, &out));
    EXPECT_EQ(out, "123");
    EXPECT_EQ(scanner->currentCharacter(), u'a');
    EXPECT_FALSE(scanner->scanCharactersFromSet(digits, &out));
    ASSERT_TRUE(scanner->scanUpToCharactersFromSet(digits, &out));
    EXPECT_EQ(out, "abc");
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_FALSE(scanner->scanUpToCharactersFromSet(digits, nullptr));
}

// The call still succeeds and moves to ';', but the run is not valid UTF-8, so the output is reset
// to nullopt instead of keeping its old text. A lone lead byte with nothing after it gives no
// remaining string either.
TEST(CDataScannerTest, InvalidUTF8RunIsConsumedAsNullString) {
    auto scanner = scannerOver("ab\xFF;");
    std::optional<std::string> out = "untouched";
    ASSERT_TRUE(scanner->scanUpToCharactersFromSet(CDataScanner::CharacterSet(";"), &out));
    EXPECT_EQ(out, std::nullopt);
    EXPECT_EQ(scanner->currentCharacter(), u';');
    EXPECT_EQ(scannerOver("\xC3")->remainingString(), std::nullopt);
}

// The cursor stops in front of the delimiter, at 2, not after it. A second call made right at "--"
// therefore succeeds with an empty string and does not move. A delimiter that never occurs makes
// the call fail.
TEST(CDataScannerTest, ScanUpToString) {
    std::optional<std::string> out;
    auto scanner = scannerOver("ab--cd");
    ASSERT_TRUE(scanner->scanUpToString("--", &out));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(scanner->scanLocation(), 2u);
    ASSERT_TRUE(scanner->scanUpToString("--", &out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(scanner->scanLocation(), 2u);
    EXPECT_FALSE(scanner->scanUpToString("xy", &out));
    // The search stops at a zero byte.
    EXPECT_FALSE(scannerOver(std::string("a\0--", 4))->scanUpToString("--", nullptr));
}

// A literal longer than what is left fails without comparing past the last byte, and the output
// stays nullopt. On a match the cursor lands just after the literal, on 'X'.
TEST(CDataScannerTest, LiteralStringsNeverReadPastTheEnd) {
    std::optional<std::string> out;
    EXPECT_FALSE(scannerOver("tru")->scanUTF8String("true", &out));
    EXPECT_EQ(out, std::nullopt);
    auto scanner = scannerOver("trueX");
    ASSERT_TRUE(scanner->scanUTF8String("true", &out));
    EXPECT_EQ(out, "true");
    EXPECT_EQ(scanner->currentCharacter(), u'X');
    EXPECT_TRUE(scanner->scanString("X", &out));
    EXPECT_TRUE(scanner->isAtEnd());
}

// Cursor positions beyond the data are clamped to its size: 99 becomes 2, where scanCharacter
// returns 0.
TEST(CDataScannerTest, ScanLocationIsClampedToTheEnd) {
    auto scanner = scannerOver("ab");
    scanner->setScanLocation(1);
    EXPECT_EQ(scanner->scanCharacter(), u'b');
    scanner->setScanLocation(99);
    EXPECT_EQ(scanner->scanLocation(), 2u);
    EXPECT_EQ(scanner->scanCharacter(), 0);
}

// Each case gives the characters consumed and the value parsed. "1.2.3" consumes all 5 characters
// but yields 1.2, and "--1" consumes 3 and yields 0. '+' is taken only after an exponent letter,
// so "1+2" stops after 1. Exponents too large give ±infinity, and exponents too small give 0.
TEST(CDataScannerTest, ScanNumberTakesTheWholeRunAndItsLongestLiteral) {
    static const struct {
        const char* input;
        double value;
        uint32_t consumed;
    } cases[] = {
        {.input = "-12.5e2,", .value = -1250.0, .consumed = 7},
        {.input = "1.2.3", .value = 1.2, .consumed = 5},
        {.input = "--1", .value = 0.0, .consumed = 3},
        {.input = "1e", .value = 1.0, .consumed = 2},
        {.input = "-", .value = 0.0, .consumed = 1},
        {.input = "1e5", .value = 1e5, .consumed = 3},
        {.input = "e5", .value = 0.0, .consumed = 2},
        {.input = "007", .value = 7.0, .consumed = 3},
        {.input = "-0.5e1", .value = -5.0, .consumed = 6},
        {.input = ".5", .value = 0.5, .consumed = 2},
        {.input = "1E-2]", .value = 0.01, .consumed = 4},
        {.input = "1e400", .value = INFINITY, .consumed = 5},
        {.input = "-1e400", .value = -INFINITY, .consumed = 6},
        {.input = "1e-400", .value = 0.0, .consumed = 6},
        {.input = "0.1", .value = 0.1, .consumed = 3},
        {.input = "1e+5", .value = 1e5, .consumed = 4},
        {.input = "1E+2,", .value = 100.0, .consumed = 4},
        {.input = "1+2", .value = 1.0, .consumed = 1},
        {.input = "1e-+2", .value = 1.0, .consumed = 3},
        {.input = "1e+99999999999999999999999", .value = INFINITY, .consumed = 26},
        {.input = "1e-99999999999999999999", .value = 0.0, .consumed = 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto scanner = scannerOver(c.input);
        // The -99 sentinel shows that every case, including those that parse to 0, writes its
        // value.
        double value = -99;
        ASSERT_TRUE(scanner->scanNumber(&value));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(scanner->scanLocation(), c.consumed);
    }
    double untouched = 42;
    // A leading '+' does not start a number, so the scan fails and the output keeps 42.
    EXPECT_FALSE(scannerOver("+1")->scanNumber(&untouched));
    EXPECT_EQ(untouched, 42);
}

}  // namespace

}  // namespace velmo_json
