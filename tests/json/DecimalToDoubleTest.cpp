#include "json/DecimalToDouble.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "json/CJSONScanner.h"

namespace velmo_json {

namespace {

namespace fs = std::filesystem;

uint64_t bitsOf(double value) {
    return std::bit_cast<uint64_t>(value);
}

std::string literalOf(uint64_t significand, int exponent, bool negative) {
    return (negative ? "-" : "") + std::to_string(significand) + "e" + std::to_string(exponent);
}

// The general conversion: from_chars, with out-of-range values as the reader defines them.
double referenceValue(std::string_view literal) {
    return CDataScanner::numberValue(literal);
}

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// The number the reader makes of bytes that hold one value, or kNoNumber.
double readNumber(std::string_view bytes, size_t expectedLength) {
    CJSONScanner scanner;
    scanner.setBytes(bytes);
    std::optional<kit::Value> value;
    kit::Error error;
    if (!scanner.scanJSONObject(&value, &error) || !value ||
        scanner.scanLocation() != expectedLength) {
        return kNoNumber;
    }
    const kit::Value& number = value->isArray() && value->size() == 1 ? (*value)[0] : *value;
    return number.isNumber() ? number.asNumber() : kNoNumber;
}

// What the JSON reader makes of a number literal, read both with the data ending right after it
// (eight-byte reads take another path there) and inside an array with plenty of data after it;
// kNoNumber when it reads no number or the two differ. The first copy is a buffer of the
// literal's own size, so that reading past it shows under AddressSanitizer.
double readerValue(std::string_view literal) {
    auto bytes = std::make_unique<char[]>(literal.size());
    std::memcpy(bytes.get(), literal.data(), literal.size());
    double atEnd = readNumber({bytes.get(), literal.size()}, literal.size());
    std::string inArray = "[" + std::string(literal) + "," + std::string(64, ' ') + "]";
    double inside = readNumber(inArray, inArray.size());
    return bitsOf(atEnd) == bitsOf(inside) ? atEnd : kNoNumber;
}

struct Conversion {
    bool answered;
    double reference;
};

// Whether decimalToDouble answered; when it does, its answer must be the reference's bits.
Conversion convertLikeTheReference(uint64_t significand, int exponent, bool negative) {
    std::string literal = literalOf(significand, exponent, negative);
    double reference = referenceValue(literal);
    double value = 0.0;
    bool answered = decimalToDouble(significand, exponent, negative, &value);
    if (answered) {
        EXPECT_EQ(bitsOf(value), bitsOf(reference)) << literal;
    }
    return {answered, reference};
}

TEST(DecimalToDoubleTest, HardCasesAreReadBitForBit) {
    static const struct {
        const char* literal;
        double expected;
    } cases[] = {
        // 2^53 - 1, 2^53, and the ties either side of 2^53 + 1 (to even).
        {.literal = "9007199254740991", .expected = 9007199254740991.0},
        {.literal = "9007199254740992", .expected = 9007199254740992.0},
        {.literal = "9007199254740993", .expected = 9007199254740992.0},
        {.literal = "9007199254740993.0", .expected = 9007199254740992.0},
        {.literal = "9007199254740995", .expected = 9007199254740996.0},
        {.literal = "90071992547409930e-1", .expected = 9007199254740992.0},
        {.literal = "4503599627370496.5", .expected = 4503599627370496.0},
        {.literal = "4503599627370497.5", .expected = 4503599627370498.0},
        // Ties either side of 2^62 + 1024 (doubles there are 1024 apart), and next to them.
        {.literal = "4611686018427388416", .expected = 4611686018427387904.0},
        {.literal = "4611686018427388415", .expected = 4611686018427387904.0},
        {.literal = "4611686018427388417", .expected = 4611686018427388928.0},
        {.literal = "4611686018427389440", .expected = 4611686018427389952.0},
        {.literal = "461168601842738944.0e1", .expected = 4611686018427389952.0},
        // 2^64 - 1 and other 19- and 20-digit significands.
        {.literal = "18446744073709551615", .expected = 18446744073709551615.0},
        {.literal = "9999999999999999999", .expected = 9999999999999999999.0},
        {.literal = "1.000000000000000000", .expected = 1.0},
        {.literal = "0.1000000000000000055511151231257827", .expected = 0.1},
        {.literal = "7.2057594037927933e16", .expected = 7.2057594037927933e16},
        {.literal = "7.3177701707893310e15", .expected = 7.3177701707893310e15},
        // Around 1e22, the largest exact power of ten, and 1e23, a tie broken by the digits.
        {.literal = "1e22", .expected = 1e22},
        {.literal = "9999999999999999999e3", .expected = 9999999999999999999e3},
        {.literal = "1e23", .expected = 1e23},
        {.literal = "8.3886080000000000e22", .expected = 8.388608e22},
        {.literal = "99999999999999991611392", .expected = 1e23},
        {.literal = "99999999999999991611393", .expected = 1e23},
        {.literal = "100000000000000000000001", .expected = 1.0000000000000001e23},
        // Smallest and largest normal, subnormals, and the limits of the exponent.
        {.literal = "2.2250738585072014e-308", .expected = 2.2250738585072014e-308},
        {.literal = "2.2250738585072011e-308", .expected = 2.2250738585072011e-308},
        {.literal = "1.7976931348623157e308", .expected = 1.7976931348623157e308},
        {.literal = "1.7976931348623158e308", .expected = 1.7976931348623157e308},
        {.literal = "4.9406564584124654e-324", .expected = 4.9406564584124654e-324},
        {.literal = "2.4703282292062328e-324", .expected = 4.9406564584124654e-324},
        {.literal = "1e-342", .expected = 0.0},
        {.literal = "9999999999999999999e-343", .expected = 0.0},
        {.literal = "9999999999999999999e289", .expected = 9999999999999999999e289},
        {.literal = "1e308", .expected = 1e308},
        // Out of range: overflow gives an infinity, underflow zero, each with the sign.
        {.literal = "1.7976931348623159e308", .expected = INFINITY},
        {.literal = "-1e309", .expected = -INFINITY},
        {.literal = "1e-400", .expected = 0.0},
        {.literal = "-1.0000000000000000e-400", .expected = -0.0},
        {.literal = "1e99999999", .expected = INFINITY},
        // Zeros keep their sign.
        {.literal = "-0.0000000000000000", .expected = -0.0},
        {.literal = "-0e5", .expected = -0.0},
        {.literal = "00000000000000000000000", .expected = 0.0},
        {.literal = "-0.0000000000000000000000e-99", .expected = -0.0},
        {.literal = "0.0000000000000000000000000000001", .expected = 1e-31},
        {.literal = "-65.613616999999977", .expected = -65.613616999999977},
        // Integer parts either side of eight digits, which are read differently.
        {.literal = "1234567.1234567891", .expected = 1234567.1234567891},
        {.literal = "12345678.123456789", .expected = 12345678.123456789},
        {.literal = "123456789.12345678", .expected = 123456789.12345678},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(bitsOf(referenceValue(c.literal)), bitsOf(c.expected));
        EXPECT_EQ(bitsOf(readerValue(c.literal)), bitsOf(c.expected));
    }
}

// The conversion must be exact whenever it answers, and leave only ties, subnormals, overflow
// and exponents beyond its table to the reference.
TEST(DecimalToDoubleTest, AnswersAreExactAndFallbacksRare) {
    static const struct {
        uint64_t significand;
        int exponent;
        bool answers;
    } cases[] = {
        {.significand = 0, .exponent = 400, .answers = true},
        {.significand = 1, .exponent = 22, .answers = true},
        {.significand = 1, .exponent = 23, .answers = false},
        {.significand = 9007199254740993, .exponent = 0, .answers = false},
        {.significand = 90071992547409930, .exponent = -1, .answers = false},
        {.significand = 9007199254740993001, .exponent = 0, .answers = true},
        {.significand = 17976931348623157, .exponent = 292, .answers = true},
        {.significand = 17976931348623159, .exponent = 292, .answers = false},
        {.significand = 22250738585072014, .exponent = -324, .answers = true},
        {.significand = 22250738585072011, .exponent = -324, .answers = false},
        {.significand = 1, .exponent = -343, .answers = false},
        {.significand = 1, .exponent = 309, .answers = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(literalOf(c.significand, c.exponent, false));
        EXPECT_EQ(convertLikeTheReference(c.significand, c.exponent, false).answered, c.answers);
        EXPECT_EQ(convertLikeTheReference(c.significand, c.exponent, true).answered, c.answers);
    }
}

TEST(DecimalToDoubleTest, RandomLongDecimalsMatchTheReference) {
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<int> digitCounts(16, 19);
    std::uniform_int_distribution<int> exponents(-350, 310);
    constexpr int kCount = 300000;
    int fallbacks = 0;
    for (int i = 0; i < kCount; ++i) {
        int digits = digitCounts(random);
        uint64_t low = 1;
        for (int d = 1; d < digits; ++d) {
            low *= 10;
        }
        uint64_t significand = low + random() % (9 * low);
        int exponent = exponents(random);
        bool negative = (random() & 1) != 0;
        Conversion conversion = convertLikeTheReference(significand, exponent, negative);
        fallbacks += !conversion.answered && std::isnormal(conversion.reference);
        if (HasFailure()) {
            return;
        }
    }
    // Normal results are left to the reference only near ties: about one in a thousand.
    EXPECT_LT(fallbacks, kCount / 200);
}

// Ties between adjacent doubles written with at most 19 digits: the odd multiples of half a unit
// of a 53-bit significand, times small powers of two.
TEST(DecimalToDoubleTest, RandomTiesRoundToEven) {
    std::mt19937_64 random(53);
    for (int i = 0; i < 20000; ++i) {
        uint64_t odd = ((uint64_t{1} << 53) | (random() & ((uint64_t{1} << 53) - 1))) | 1;
        int shift = static_cast<int>(random() % 10);
        uint64_t tie = odd << shift;
        std::string literal = std::to_string(tie);
        ASSERT_EQ(bitsOf(readerValue(literal)), bitsOf(referenceValue(literal))) << literal;
        std::string fraction = std::to_string(tie / 10) + "." + std::to_string(tie % 10);
        ASSERT_EQ(bitsOf(readerValue(fraction)), bitsOf(referenceValue(fraction))) << fraction;
        convertLikeTheReference(tie, 0, false);
        if (HasFailure()) {
            return;
        }
    }
}

// Every number of the benchmark documents, read by the reader, is the reference's double.
TEST(DecimalToDoubleTest, BenchmarkDocumentNumbersMatchTheReference) {
    const fs::path documents = fs::path(VELMO_SOURCE_DIR) / "../shared/json-corpus/bench";
    if (!fs::exists(documents)) {
        GTEST_SKIP() << "no benchmark documents at " << documents;
    }
    for (const auto& entry : fs::directory_iterator(documents)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        size_t numbers = 0;
        bool inString = false;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (inString) {
                i += c == '\\';
                inString = c != '"';
                continue;
            }
            inString = c == '"';
            if (c != '-' && (c < '0' || c > '9')) {
                continue;
            }
            size_t end = text.find_first_not_of("0123456789+-.eE", i);
            std::string_view literal(text.data() + i, std::min(end, text.size()) - i);
            ASSERT_EQ(bitsOf(readerValue(literal)), bitsOf(referenceValue(literal))) << literal;
            ++numbers;
            i += literal.size() - 1;
        }
        EXPECT_GT(numbers, 0u);
    }
}

}  // namespace

}  // namespace velmo_json
