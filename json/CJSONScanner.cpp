#include "json/CJSONScanner.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "json/DecimalToDouble.h"
#include "kit/core/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmo_json {

namespace {

enum class Encoding { UTF8, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

// The zero-byte pattern of the first four bytes tells UTF-16 and UTF-32 from UTF-8.
Encoding detectEncoding(std::string_view bytes) {
    if (bytes.size() <= 3) {
        return Encoding::UTF8;
    }
    unsigned pattern = 0;
    for (int i = 0; i < 4; ++i) {
        pattern = (pattern << 1) | (bytes[i] == 0);
    }
    switch (pattern) {
        case 0b1110:
            return Encoding::UTF32BE;
        case 0b1010:
            return Encoding::UTF16BE;
        case 0b0111:
            return Encoding::UTF32LE;
        case 0b0101:
            return Encoding::UTF16LE;
        default:
            return Encoding::UTF8;
    }
}

// Converts UTF-16 or UTF-32 to UTF-8; nullptr when the bytes are not valid in that encoding.
CDataScanner::Data convertToUTF8(std::string_view bytes, Encoding encoding) {
    bool bigEndian = encoding == Encoding::UTF16BE || encoding == Encoding::UTF32BE;
    auto order = bigEndian ? kit::ByteOrder::BigEndian : kit::ByteOrder::LittleEndian;
    bool utf32 = encoding == Encoding::UTF32BE || encoding == Encoding::UTF32LE;
    auto text = utf32 ? kit::utf32ToUTF8(bytes, order) : kit::utf16ToUTF8(bytes, order);
    return text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
}

// The 16-bit code unit of the four hexadecimal digits at p, or -1.
int32_t hexUnit(const uint8_t* p, const uint8_t* end) {
    if (end - p < 4) {
        return -1;
    }
    auto unit = kit::hexValue(std::string_view(reinterpret_cast<const char*>(p), 4));
    return unit ? static_cast<int32_t>(*unit) : -1;
}

const char* errorDescription(int code) {
    switch (code) {
        case -1:
            return "Could not scan dictionary. Dictionary that does not start with '{' character.";
        case -2:
            return "Could not scan dictionary. Failed to scan a key.";
        case -3:
            return "Could not scan dictionary. Key was not terminated with a ':' character.";
        case -4:
            return "Could not scan dictionary. Failed to scan a value.";
        case -5:
            return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
        case -6:
            return "Could not scan dictionary. Dictionary not terminated by a '}' character.";
        case -7:
            return "Could not scan array. Array that does not start with '[' character.";
        case -8:
            return "Could not scan array. Could not scan a value.";
        case -9:
        case -10:
            return "Could not scan array. Array not terminated by a ']' character.";
        case -11:
            return "Could not scan string constant. String not started by a '\"' character.";
        case -12:
            return "Could not scan string constant. Unicode character could not be decoded.";
        case -13:
            return "Could not scan string constant. Unknown escape code.";
        default:
            return "Could not scan number constant.";
    }
}

// The number written by eight digit values, one per byte, the first digit in the lowest byte:
// neighbouring digits are joined into pairs, pairs into fours, fours into the eight.
uint64_t eightDigitsValue(uint64_t digits) {
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFF;
    return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFF;
}

// Moves past the decimal digits at p, appending them to *value (which wraps past 19 digits) and
// counting them in *count. Eight bytes are taken at a time while eight remain: a byte is a digit
// when, xor '0', it is below 10. A carry out of a non-digit byte only reaches later bytes, so
// the lowest flagged byte is still the first non-digit. Always inlined, so that the value and
// count stay in registers.
[[gnu::always_inline]] inline const uint8_t* readDigits(const uint8_t* p, const uint8_t* end,
                                                        uint64_t* value, size_t* count) {
    static_assert(std::endian::native == std::endian::little);
    static constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    constexpr uint64_t kZeros = 0x3030303030303030;
    constexpr uint64_t kToHighBit = 0x7676767676767676;
    constexpr uint64_t kHighBits = 0x8080808080808080;
    const uint8_t* start = p;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        uint64_t offsets = word ^ kZeros;
        uint64_t nonDigits = ((offsets + kToHighBit) | offsets) & kHighBits;
        if (nonDigits != 0) {
            unsigned digits = static_cast<unsigned>(__builtin_ctzll(nonDigits)) / 8;
            if (digits > 0) {
                // Shifting the digits to the top leaves zeros, leading zero digits, below them.
                *value =
                    *value * kPowersOfTen[digits] + eightDigitsValue(offsets << (8 * (8 - digits)));
            }
            p += digits;
            *count += static_cast<size_t>(p - start);
            return p;
        }
        *value = *value * 100000000 + eightDigitsValue(offsets);
        p += 8;
    }
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) {
        *value = *value * 10 + static_cast<unsigned>(*p - '0');
    }
    *count += static_cast<size_t>(p - start);
    return p;
}

// Reads a literal's integer digits into *value and *count. Integer parts are mostly short, and
// there digit by digit is quicker than readDigits' word at a time; a longer run continues with
// readDigits.
const uint8_t* readIntegerDigits(const uint8_t* p, const uint8_t* end, uint64_t* value,
                                 size_t* count) {
    constexpr ptrdiff_t kShortRun = 8;
    const uint8_t* start = p;
    uint64_t digits = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10 && p - start < kShortRun; ++p) {
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    }
    *value = digits;
    *count = static_cast<size_t>(p - start);
    return p - start < kShortRun ? p : readDigits(p, end, value, count);
}

// The value of a well-formed decimal literal through from_chars, which takes all of it unless
// the value is out of range; numberValue settles that case.
double convertedWithFromChars(std::string_view literal) {
    double value = 0.0;
    auto [stop, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (error != std::errc() || stop != literal.data() + literal.size()) {
        return CDataScanner::numberValue(literal);
    }
    return value;
}

// A literal of the shape -?digits(.digits)?([eE][-+]?digits)?.
struct DecimalLiteral {
    bool negative = false;
    const uint8_t* digits = nullptr;  // the first digit
    uint64_t mantissa = 0;            // the digits' value, wrapped past 19 digits
    size_t digitCount = 0;            // before and after the point
    size_t places = 0;                // digits after the point
    int exponent = 0;                 // clamped to +-kExponentLimit
    bool hasExponent = false;
    const uint8_t* end = nullptr;  // past the whole literal
};

// Beyond this magnitude every exponent gives an infinity or zero.
constexpr int kExponentLimit = 100000;

// Reads the exponent digits at p, after the e and its sign; nullptr when there are none.
const uint8_t* readExponentDigits(const uint8_t* p, const uint8_t* end, int* exponent) {
    const uint8_t* digits = p;
    int value = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) {
        value = std::min(value * 10 + (*p - '0'), kExponentLimit);
    }
    *exponent = value;
    return p == digits ? nullptr : p;
}

// Reads a DecimalLiteral at p; false when the bytes there have another shape.
bool readDecimalLiteral(const uint8_t* p, const uint8_t* end, DecimalLiteral* literal) {
    literal->negative = p < end && *p == '-';
    p += literal->negative;
    literal->digits = p;
    p = readIntegerDigits(p, end, &literal->mantissa, &literal->digitCount);
    if (literal->digitCount == 0) {
        return false;
    }
    if (p < end && *p == '.') {
        size_t integerDigits = literal->digitCount;
        p = readDigits(p + 1, end, &literal->mantissa, &literal->digitCount);
        literal->places = literal->digitCount - integerDigits;
        if (literal->places == 0) {
            return false;
        }
    }
    if (p < end && (*p | 0x20) == 'e') {
        ++p;
        bool negativeExponent = p < end && *p == '-';
        p += p < end && (*p == '-' || *p == '+');
        p = readExponentDigits(p, end, &literal->exponent);
        if (!p) {
            return false;
        }
        literal->exponent = negativeExponent ? -literal->exponent : literal->exponent;
        literal->hasExponent = true;
    }
    literal->end = p;
    return true;
}

// The digits of a literal without its leading zeros.
size_t significantDigits(const DecimalLiteral& literal) {
    size_t leadingZeros = 0;
    for (const uint8_t* p = literal.digits; p < literal.end && (*p == '0' || *p == '.'); ++p) {
        leadingZeros += *p == '0';
    }
    return literal.digitCount - leadingZeros;
}

// Up to 19 significant digits fit the mantissa and go to decimalToDouble; longer literals, and
// the few it leaves undecided, go to from_chars.
double longDecimalValue(const uint8_t* start, const DecimalLiteral& literal) {
    constexpr size_t kMostSignificantDigits = 19;
    constexpr size_t kMostPlaces = 400;
    if (literal.places <= kMostPlaces && (literal.digitCount <= kMostSignificantDigits ||
                                          significantDigits(literal) <= kMostSignificantDigits)) {
        int exponent = literal.exponent - static_cast<int>(literal.places);
        double value = 0.0;
        if (decimalToDouble(literal.mantissa, exponent, literal.negative, &value)) {
            return value;
        }
    }
    return convertedWithFromChars(std::string_view(reinterpret_cast<const char*>(start),
                                                   static_cast<size_t>(literal.end - start)));
}

// When there are at most 15 digits and no exponent, the digits make an integer below 2^53 and
// 10^places is exact too, so mantissa / 10^places is one correctly rounded division of exact
// operands: the same double the general conversion gives.
double decimalValue(const uint8_t* start, const DecimalLiteral& literal) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr size_t kExactDigits = 15;
    if (literal.digitCount > kExactDigits || literal.hasExponent) {
        return longDecimalValue(start, literal);
    }
    double magnitude = static_cast<double>(literal.mantissa) / kPowersOfTen[literal.places];
    return literal.negative ? -magnitude : magnitude;
}

}  // namespace

std::shared_ptr<CJSONScanner> CJSONScanner::create(Data data) {
    auto scanner = std::make_shared<CJSONScanner>();
    scanner->setData(std::move(data));
    return scanner;
}

void CJSONScanner::setData(Data data) {
    Encoding encoding = data ? detectEncoding(*data) : Encoding::UTF8;
    if (encoding == Encoding::UTF8) {
        CDataScanner::setData(std::move(data));
        return;
    }
    CDataScanner::setData(convertToUTF8(*data, encoding));
}

void CJSONScanner::setBytes(std::string_view bytes) {
    Encoding encoding = detectEncoding(bytes);
    if (encoding == Encoding::UTF8) {
        CDataScanner::setBytes(bytes);
        return;
    }
    CDataScanner::setData(convertToUTF8(bytes, encoding));
}

bool CJSONScanner::scanJSONObject(std::optional<kit::Value>* object, kit::Error* error) {
    kit::ValueBuilder builder(static_cast<size_t>(end_ - current_));
    bool ok = parseValue(builder);
    if (!ok) {
        reportError(error);
    }
    if (object) {
        *object = ok && builder.mark() > 0 ? std::optional(builder.finish()) : std::nullopt;
    }
    return ok;
}

bool CJSONScanner::scanJSONDictionary(kit::Value* dictionary, kit::Error* error) {
    return scanContainer(&CJSONScanner::parseDictionary, dictionary, error);
}

bool CJSONScanner::scanJSONArray(kit::Value* array, kit::Error* error) {
    return scanContainer(&CJSONScanner::parseArray, array, error);
}

bool CJSONScanner::scanContainer(Parser parse, kit::Value* container, kit::Error* error) {
    kit::ValueBuilder builder(static_cast<size_t>(end_ - current_));
    if (!(this->*parse)(builder)) {
        reportError(error);
        return false;
    }
    if (container) {
        *container = builder.finish();
    }
    return true;
}

bool CJSONScanner::scanJSONStringConstant(std::string* string, kit::Error* error) {
    std::string_view read;
    if (!readString(&read)) {
        reportError(error);
        return false;
    }
    if (string) {
        *string = read;
    }
    return true;
}

bool CJSONScanner::scanJSONNumberConstant(double* number, kit::Error* error) {
    if (!scanNumber(number)) {
        errorCode_ = -14;
        reportError(error);
        return false;
    }
    return true;
}

bool CJSONScanner::scanNotQuoteCharactersIntoString(std::optional<std::string>* string) {
    const uint8_t* from = current_;
    bool valid = skipNotQuoteCharacters();
    if (current_ == from) {
        return false;
    }
    if (string) {
        *string = valid ? std::optional(std::string(bytesFrom(from))) : std::nullopt;
    }
    return true;
}

bool CJSONScanner::fail(int code, const uint8_t* restoreTo) {
    errorCode_ = code;
    current_ = restoreTo;
    return false;
}

void CJSONScanner::reportError(kit::Error* error) const {
    if (error) {
        *error = kit::Error{kErrorDomain, errorCode_, errorDescription(errorCode_)};
    }
}

bool CJSONScanner::matchLiteral(std::string_view literal) {
    if (static_cast<size_t>(end_ - current_) >= literal.size() &&
        std::memcmp(current_, literal.data(), literal.size()) == 0) {
        current_ += literal.size();
        return true;
    }
    return false;
}

bool CJSONScanner::parseValue(kit::ValueBuilder& builder) {
    skipWhitespace();
    switch (currentCharacter()) {
        case 't':
            if (matchLiteral("true")) {
                builder.pushBool(true);
            }
            return true;
        case 'f':
            if (matchLiteral("false")) {
                builder.pushBool(false);
            }
            return true;
        case 'n':
            if (matchLiteral("null")) {
                builder.pushNull();
            }
            return true;
        case '"':
        case '\'': {
            std::string_view string;
            if (!readString(&string)) {
                return false;
            }
            builder.pushString(string);
            return true;
        }
        case '{':
            return parseDictionary(builder);
        case '[':
            return parseArray(builder);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return parseNumber(builder);
        default:
            return true;
    }
}

bool CJSONScanner::parseDictionary(kit::ValueBuilder& builder) {
    const uint8_t* location = current_;
    if (depth_ >= kMaximumDepth || !scanCharacter('{')) {
        return fail(-1, location);
    }
    ++depth_;
    size_t mark = builder.mark();
    auto failDictionary = [&](int code) {
        --depth_;
        builder.popTo(mark);
        return fail(code, location);
    };
    while (currentCharacter() != '}') {
        skipWhitespace();
        if (currentCharacter() == '}') {
            break;
        }
        std::string_view key;
        if (!readString(&key)) {
            return failDictionary(-2);
        }
        builder.pushString(key);
        skipWhitespace();
        if (!scanCharacter(':')) {
            return failDictionary(-3);
        }
        size_t valueMark = builder.mark();
        if (!parseValue(builder)) {
            return failDictionary(-4);
        }
        if (builder.mark() == valueMark) {
            builder.pushAbsent();
        }
        skipWhitespace();
        if (scanCharacter(',')) {
            skipWhitespace();
        } else if (currentCharacter() != '}') {
            return failDictionary(-5);
        }
    }
    ++current_;
    --depth_;
    builder.endDictionary(mark);
    return true;
}

// An element position without a value (such as "[,1]") is skipped.
bool CJSONScanner::parseArray(kit::ValueBuilder& builder) {
    const uint8_t* location = current_;
    if (depth_ >= kMaximumDepth || !scanCharacter('[')) {
        return fail(-7, location);
    }
    ++depth_;
    size_t mark = builder.mark();
    auto failArray = [&](int code) {
        --depth_;
        builder.popTo(mark);
        return fail(code, location);
    };
    skipWhitespace();
    while (currentCharacter() != ']') {
        if (!parseValue(builder)) {
            return failArray(-8);
        }
        skipWhitespace();
        if (scanCharacter(',')) {
            skipWhitespace();
            continue;
        }
        skipWhitespace();
        if (currentCharacter() != ']') {
            return failArray(-9);
        }
    }
    ++current_;
    --depth_;
    builder.endArray(mark);
    return true;
}

// A well-formed decimal literal is read whole and exactly. Anything else (a stray '-', '.' or e,
// a number byte after the literal, number bytes changed by setDoubleCharacters) is read as the
// longest run of number bytes.
bool CJSONScanner::parseNumber(kit::ValueBuilder& builder) {
    const uint8_t* from = current_;
    DecimalLiteral literal;
    if (hasDefaultDoubleCharacters() && readDecimalLiteral(from, end_, &literal) &&
        !(literal.end < end_ && doubleCharacters().contains(*literal.end))) {
        builder.pushNumber(decimalValue(from, literal));
        current_ = literal.end;
        return true;
    }
    current_ = numberRunEnd();
    if (current_ == from) {
        errorCode_ = -14;
        return false;
    }
    builder.pushNumber(numberValue(bytesFrom(from)));
    return true;
}

bool CJSONScanner::skipNotQuoteCharacters() {
    const uint8_t* from = current_;
    const uint8_t* p = current_;
    bool nonASCII = false;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end_ - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash))));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (stops != 0) {
            unsigned index = static_cast<unsigned>(__builtin_ctz(stops));
            nonASCII = nonASCII || (high & ((1u << index) - 1)) != 0;
            current_ = p + index;
            return !nonASCII || kit::isValidUTF8(bytesFrom(from));
        }
        nonASCII = nonASCII || high != 0;
        p += 16;
    }
#endif
    while (p < end_ && *p != '"' && *p != '\\') {
        nonASCII = nonASCII || *p >= 0x80;
        ++p;
    }
    current_ = p;
    return !nonASCII || kit::isValidUTF8(bytesFrom(from));
}

// The end of the data inside a string fails with -11, as does a run that is not valid UTF-8.
bool CJSONScanner::readString(std::string_view* string) {
    const uint8_t* location = current_;
    skipWhitespace();
    if (!scanCharacter('"')) {
        return fail(-11, location);
    }
    const uint8_t* runStart = current_;
    if (!skipNotQuoteCharacters()) {
        return fail(-11, location);
    }
    if (scanCharacter('"')) {
        *string = std::string_view(reinterpret_cast<const char*>(runStart),
                                   static_cast<size_t>(current_ - 1 - runStart));
        return true;
    }
    buffer_.assign(reinterpret_cast<const char*>(runStart),
                   static_cast<size_t>(current_ - runStart));
    while (!scanCharacter('"')) {
        if (current_ == end_) {
            return fail(-11, location);
        }
        if (scanCharacter('\\')) {
            if (!appendEscape()) {
                return fail(errorCode_, location);
            }
            continue;
        }
        runStart = current_;
        if (!skipNotQuoteCharacters()) {
            return fail(-11, location);
        }
        buffer_.append(reinterpret_cast<const char*>(runStart),
                       static_cast<size_t>(current_ - runStart));
    }
    *string = buffer_;
    return true;
}

bool CJSONScanner::appendEscape() {
    char16_t escape = scanCharacter();
    switch (escape) {
        case '"':
        case '/':
        case '\\':
            buffer_ += static_cast<char>(escape);
            return true;
        case 'b':
            buffer_ += '\b';
            return true;
        case 'f':
            buffer_ += '\f';
            return true;
        case 'n':
            buffer_ += '\n';
            return true;
        case 'r':
            buffer_ += '\r';
            return true;
        case 't':
            buffer_ += '\t';
            return true;
        case 'u':
            return appendUnicodeEscape();
        default:
            errorCode_ = -13;
            return false;
    }
}

// A high surrogate directly followed by a \u escape of a low surrogate forms one character;
// any other surrogate code unit becomes U+FFFD, since UTF-8 cannot hold it.
bool CJSONScanner::appendUnicodeEscape() {
    int32_t unit = hexUnit(current_, end_);
    if (unit < 0) {
        errorCode_ = -12;
        return false;
    }
    current_ += 4;
    char32_t code = static_cast<char32_t>(unit);
    if (kit::isHighSurrogate(code) && end_ - current_ >= 6 && current_[0] == '\\' &&
        current_[1] == 'u') {
        int32_t next = hexUnit(current_ + 2, end_);
        if (next >= 0 && kit::isLowSurrogate(static_cast<char32_t>(next))) {
            code = kit::joinSurrogates(code, static_cast<char32_t>(next));
            current_ += 6;
        }
    }
    if (kit::isSurrogate(code)) {
        code = kit::kReplacementCharacter;
    }
    kit::appendUTF8(buffer_, code);
    return true;
}

}  // namespace velmo_json
