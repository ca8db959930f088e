/*
 * Parses the loosely typed values of the flex markup. Numbers may come as numbers, booleans or
 * strings with a leading number. Geometry, colours and transforms come as arrays of such numbers,
 * and timing functions and fill modes as short string codes mapped through small tables. Animation
 * values go through a table of value kinds that pairs each type code with its reader and with how
 * a provider's default is converted. The read functions return nullopt on failure, and the
 * WithValue functions substitute a default.
 */
#include "adclient/flex/VelmoFlexMarkupValues.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "kit/core/Text.h"

namespace velmo {

namespace {

bool isSpace(char c) {
    // strchr also matches the terminating NUL, so '\0' is excluded explicitly.
    return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0';
}

// The index past leading white space and an optional sign, and whether the sign was "-".
std::pair<size_t, bool> skipSpaceAndSign(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    bool negative = i < text.size() && text[i] == '-';
    // The sign is consumed here because from_chars does not take a leading '+'; the magnitude is
    // negated afterwards.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    return {i, negative};
}

// The longest leading decimal number after white space, 0 when there is none. A number too
// large for a double reads as an infinity, one too small as zero.
double leadingDouble(std::string_view text) {
    auto [i, negative] = skipSpaceAndSign(text);
    // The text after the sign must start with a digit or '.', so "x5" and "--5" read as 0. For
    // example, "  -3.5e2px" parses "3.5e2" and returns -350.
    if (i < text.size() && !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
        return 0;
    }
    const char* first = text.data() + i;
    double number = 0;
    auto result =
        std::from_chars(first, text.data() + text.size(), number, std::chars_format::general);
    // from_chars leaves `number` untouched when the value is out of range, so the matched text up
    // to result.ptr is converted again, to an infinity or zero.
    if (result.ec == std::errc::result_out_of_range) {
        number = kit::outOfRangeDecimalValue(
            std::string_view(first, static_cast<size_t>(result.ptr - first)));
        return negative ? -number : number;
    }
    // This also covers empty text, a lone sign or a lone '.', where nothing parses.
    if (result.ec != std::errc()) {
        return 0;
    }
    return negative ? -number : number;
}

// The leading integer after white space, saturated to the 32-bit range.
int leadingInteger(std::string_view text) {
    auto [i, negative] = skipSpaceAndSign(text);
    long long magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Capping at 2^32 on each step keeps the sum from overflowing however many digits follow.
        // "99999999999" caps and then clamps to INT_MAX, while "-2147483648" reaches INT_MIN
        // exactly. Text with no digits gives 0.
        magnitude = std::min<long long>(magnitude * 10 + (text[i] - '0'), 1LL << 32);
    }
    long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool leadingBool(std::string_view text) {
    // After white space, a sign and leading zeros, the first character decides. "007" and "-1" are
    // true; "0", "0.5", "no", empty text and all zeros are false.
    size_t i = skipSpaceAndSign(text).first;
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// A number (booleans are the numbers 1 and 0) or a string's leading number.
std::optional<double> numberOf(const kit::Value& value) {
    if (value.isString()) {
        // Any string yields a number, 0 when it has no leading number, so only values that are
        // neither strings, numbers nor booleans fail here.
        return leadingDouble(value.asString());
    }
    return VelmoFlexMarkupValues::readNumber(value);
}

float narrow(double number) {
    return static_cast<float>(number);
}

// The first N elements of an array value as floats, or nullopt when it is not such an array.
template <size_t N>
std::optional<std::array<float, N>> floatsOf(const kit::Value* value) {
    // Needs at least N entries and ignores any beyond them. Each entry may be a number, boolean or
    // numeric string, so [1, "2", true, 0, 9] reads for N = 4 as {1, 2, 1, 0}.
    if (!value || !value->isArray() || value->size() < N) {
        return std::nullopt;
    }
    std::array<float, N> floats{};
    for (size_t i = 0; i < N; ++i) {
        auto number = numberOf((*value)[i]);
        if (!number) {
            return std::nullopt;
        }
        floats[i] = narrow(*number);
    }
    return floats;
}

struct NamedCode {
    const char* code;
    int index;
};

// The index of each code selects the function in timingFunctionAt and the mode in fillModeAt, so
// the tables and those two functions must stay in step.
constexpr NamedCode kTimingFunctionCodes[] = {{"l", 0}, {"i", 1}, {"o", 2}, {"io", 3}};
constexpr NamedCode kFillModeCodes[] = {{"r", 0}, {"f", 1}, {"b", 2}, {"fb", 3}};

// The index of the first code equal to `value` when it is a string.
template <size_t N>
std::optional<int> matchingCode(const NamedCode (&codes)[N], const kit::Value* value) {
    if (value && value->isString()) {
        for (const auto& named : codes) {
            if (value->asString() == named.code) {
                return named.index;
            }
        }
    }
    return std::nullopt;
}

// The index of the first code equal to `value`, else of `defaultCode`, else of the first entry.
template <size_t N>
int codeIndex(const NamedCode (&codes)[N], const kit::Value* value,
              const std::string& defaultCode) {
    if (auto matching = matchingCode(codes, value)) {
        return *matching;
    }
    for (const auto& named : codes) {
        if (defaultCode == named.code) {
            return named.index;
        }
    }
    // With neither a matching value nor a known default code, the first entry's index is used:
    // linear timing or the removed fill mode.
    return codes[0].index;
}

kit::MediaTimingFunction timingFunctionAt(int index) {
    switch (index) {
        case 1:
            return kit::MediaTimingFunction::easeIn();
        case 2:
            return kit::MediaTimingFunction::easeOut();
        case 3:
            return kit::MediaTimingFunction::easeInEaseOut();
        default:
            return kit::MediaTimingFunction::linear();
    }
}

kit::FillMode fillModeAt(int index) {
    static const kit::FillMode modes[] = {kit::FillMode::Removed, kit::FillMode::Forwards,
                                          kit::FillMode::Backwards, kit::FillMode::Both};
    // index comes from the code tables, so it is always 0 to 3.
    return modes[index];
}

template <typename T>
T valueOr(std::optional<T> (*read)(const kit::Value&), const kit::Value* value, T defaultValue) {
    if (!value) {
        return defaultValue;
    }
    // Absent and unreadable values both give the default here, without a report.
    return read(*value).value_or(defaultValue);
}

template <auto Read>
std::optional<kit::AnimationValue> readAnimationValue(const kit::Value& value) {
    if (auto read = Read(value)) {
        return kit::AnimationValue(*read);
    }
    return std::nullopt;
}

template <typename T>
kit::AnimationValue sameDefault(const kit::AnimationValue& fallback) {
    // std::get throws bad_variant_access unless the provider's default holds T, as defaultValue's
    // do for these codes.
    return std::get<T>(fallback);
}

// One value type code: what its values are called, how a present value is read, and how the
// provider's default is turned into a value of the kind.
struct ValueKind {
    std::string_view code;
    const char* name;
    std::optional<kit::AnimationValue> (*read)(const kit::Value& value);
    kit::AnimationValue (*fromDefault)(const kit::AnimationValue& fallback);
};

std::optional<kit::AnimationValue> readFloatValue(const kit::Value& value) {
    auto number = VelmoFlexMarkupValues::readFloat(value);
    // The value is read as a float first, so "F" values carry float precision.
    return number ? std::optional<kit::AnimationValue>(double(*number)) : std::nullopt;
}

std::optional<kit::AnimationValue> readAffineValue(const kit::Value& value) {
    auto affine = VelmoFlexMarkupValues::readAffineTransform(value);
    return affine
               ? std::optional<kit::AnimationValue>(kit::Transform3D::makeAffineTransform(*affine))
               : std::nullopt;
}

const ValueKind kValueKinds[] = {
    {"F", "a number", &readFloatValue,
     [](const kit::AnimationValue& fallback) -> kit::AnimationValue {
         // The default number is narrowed to float like a read one, so both paths give the same
         // precision.
         return double(narrow(std::get<double>(fallback)));
     }},
    {"R", "a rectangle", &readAnimationValue<VelmoFlexMarkupValues::readRect>,
     &sameDefault<kit::Rect>},
    {"P", "a point", &readAnimationValue<VelmoFlexMarkupValues::readPoint>,
     &sameDefault<kit::Point>},
    {"S", "a size", &readAnimationValue<VelmoFlexMarkupValues::readSize>, &sameDefault<kit::Size>},
    {"AT", "an affine transform", &readAffineValue,
     [](const kit::AnimationValue& fallback) -> kit::AnimationValue {
         // Only the affine part of the provider's 3-D default is kept, so "AT" values are affine
         // whether read or defaulted.
         return kit::Transform3D::makeAffineTransform(
             std::get<kit::Transform3D>(fallback).affine());
     }},
    {"T3", "a 3-D transform", &readAnimationValue<VelmoFlexMarkupValues::readTransform3D>,
     &sameDefault<kit::Transform3D>},
};

const ValueKind* valueKind(std::string_view type) {
    for (const auto& kind : kValueKinds) {
        if (kind.code == type) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace

namespace VelmoFlexMarkupValues {

std::optional<kit::Rect> readRect(const kit::Value& value) {
    auto f = floatsOf<4>(&value);
    return f ? std::optional(kit::Rect::make((*f)[0], (*f)[1], (*f)[2], (*f)[3])) : std::nullopt;
}

std::optional<kit::Point> readPoint(const kit::Value& value) {
    auto f = floatsOf<2>(&value);
    return f ? std::optional(kit::Point{(*f)[0], (*f)[1]}) : std::nullopt;
}

std::optional<kit::Size> readSize(const kit::Value& value) {
    auto f = floatsOf<2>(&value);
    return f ? std::optional(kit::Size{(*f)[0], (*f)[1]}) : std::nullopt;
}

std::optional<kit::Color> readColor(const kit::Value& value) {
    auto f = floatsOf<4>(&value);
    return f ? std::optional(kit::Color::colorWithRed((*f)[0], (*f)[1], (*f)[2], (*f)[3]))
             : std::nullopt;
}

std::optional<kit::AffineTransform> readAffineTransform(const kit::Value& value) {
    auto f = floatsOf<6>(&value);
    return f ? std::optional(
                   kit::AffineTransform{(*f)[0], (*f)[1], (*f)[2], (*f)[3], (*f)[4], (*f)[5]})
             : std::nullopt;
}

std::optional<kit::Transform3D> readTransform3D(const kit::Value& value) {
    auto f = floatsOf<16>(&value);
    if (!f) {
        return std::nullopt;
    }
    const auto& m = *f;
    return kit::Transform3D{m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
                            m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

std::optional<double> readNumber(const kit::Value& value) {
    if (value.isNumber()) {
        return value.asNumber();
    }
    // Booleans count as 1 and 0; strings are not accepted here, unlike in numberOf.
    if (value.isBool()) {
        return value.asBool() ? 1.0 : 0.0;
    }
    return std::nullopt;
}

std::optional<float> readFloat(const kit::Value& value) {
    auto number = numberOf(value);
    return number ? std::optional(narrow(*number)) : std::nullopt;
}

std::optional<int> readInteger(const kit::Value& value) {
    // Strings take the integer parser, so "3.9" gives 3. Numbers are truncated toward zero and
    // clamped, so -3.9 gives -3 and 1e12 gives INT_MAX, while NaN gives 0.
    if (value.isString()) {
        return leadingInteger(value.asString());
    }
    auto number = numberOf(value);
    if (!number) {
        return std::nullopt;
    }
    if (std::isnan(*number)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::trunc(*number), double(INT_MIN), double(INT_MAX)));
}

std::optional<bool> readBool(const kit::Value& value) {
    if (value.isString()) {
        return leadingBool(value.asString());
    }
    auto number = numberOf(value);
    // Numbers are true when nonzero; strings use the leading-text rule above.
    return number ? std::optional(*number != 0) : std::nullopt;
}

std::optional<kit::MediaTimingFunction> readTimingFunction(const kit::Value& value) {
    auto index = matchingCode(kTimingFunctionCodes, &value);
    return index ? std::optional(timingFunctionAt(*index)) : std::nullopt;
}

std::optional<kit::FillMode> readFillMode(const kit::Value& value) {
    auto index = matchingCode(kFillModeCodes, &value);
    return index ? std::optional(fillModeAt(*index)) : std::nullopt;
}

const char* kindOfType(std::string_view type) {
    const ValueKind* kind = valueKind(type);
    return kind ? kind->name : nullptr;
}

kit::Rect rectWithValue(const kit::Value* value, kit::Rect defaultValue) {
    return valueOr(&readRect, value, defaultValue);
}

kit::Point pointWithValue(const kit::Value* value, kit::Point defaultValue) {
    return valueOr(&readPoint, value, defaultValue);
}

kit::Size sizeWithValue(const kit::Value* value, kit::Size defaultValue) {
    return valueOr(&readSize, value, defaultValue);
}

std::optional<kit::Color> colorWithValue(const kit::Value* value,
                                         std::optional<kit::Color> defaultValue) {
    // Written out rather than through valueOr because the default is itself optional.
    if (!value) {
        return defaultValue;
    }
    auto color = readColor(*value);
    return color ? color : defaultValue;
}

kit::AffineTransform affineTransformWithValue(const kit::Value* value,
                                              kit::AffineTransform defaultValue) {
    return valueOr(&readAffineTransform, value, defaultValue);
}

kit::Transform3D transform3DWithValue(const kit::Value* value, kit::Transform3D defaultValue) {
    return valueOr(&readTransform3D, value, defaultValue);
}

float floatWithValue(const kit::Value* value, float defaultValue) {
    return valueOr(&readFloat, value, defaultValue);
}

int integerWithValue(const kit::Value* value, int defaultValue) {
    return valueOr(&readInteger, value, defaultValue);
}

bool boolWithValue(const kit::Value* value, bool defaultValue) {
    return valueOr(&readBool, value, defaultValue);
}

kit::MediaTimingFunction timingFunctionWithValue(const kit::Value* value,
                                                 const std::string& defaultCode) {
    // A present but unknown code falls to the default code here without any report.
    return timingFunctionAt(codeIndex(kTimingFunctionCodes, value, defaultCode));
}

kit::FillMode fillModeWithValue(const kit::Value* value, const std::string& defaultCode) {
    return fillModeAt(codeIndex(kFillModeCodes, value, defaultCode));
}

std::optional<kit::AnimationValue> valueOfType(const std::string& type, const kit::Value* value,
                                               DefaultValueProvider provider) {
    bool unreadable = false;
    return valueOfType(type, value, provider, unreadable);
}

std::optional<kit::AnimationValue> valueOfType(const std::string& type, const kit::Value* value,
                                               DefaultValueProvider provider, bool& unreadable) {
    auto fallback = provider(type);
    const ValueKind* kind = valueKind(type);
    // An unknown code or a provider without a default gives nullopt without reading `value`, so
    // `unreadable` stays false.
    if (!fallback || !kind) {
        return std::nullopt;
    }
    if (value) {
        if (auto read = kind->read(*value)) {
            return read;
        }
        // Only a present value that fails to parse sets the flag; an absent one takes the default
        // silently.
        unreadable = true;
    }
    return kind->fromDefault(*fallback);
}

std::string_view prefixOfWholeCharacters(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    size_t end = maxBytes;
    // Backs off UTF-8 continuation bytes (10xxxxxx) so that the cut falls before a character's
    // first byte. With a 2-byte character at bytes 63–64 and a 64-byte limit, the key is cut to 63
    // bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace VelmoFlexMarkupValues

}  // namespace velmo
