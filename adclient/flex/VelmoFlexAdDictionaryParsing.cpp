// The markup value parsers of VelmoFlexAd: numbers and arrays of numbers in the markup become
// geometry, colours, transforms, timing functions and fill modes.

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "adclient/flex/VelmoFlexAd.h"

namespace velmo {

namespace {

// `strchr` also matches the string's terminator, so '\0' has to be excluded explicitly.
bool isSpace(char c) {
    return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0';
}

// The index past leading white space and an optional sign, and whether the sign was "-".
std::pair<size_t, bool> skipSpaceAndSign(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    // At most one sign is consumed. In "+-5" the second sign is not a digit, so `leadingDouble`
    // gives 0.
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    return {i, negative};
}

// The longest leading decimal number after white space, 0 when there is none.
double leadingDouble(std::string_view text) {
    auto [i, negative] = skipSpaceAndSign(text);
    // After the space and the sign, text must start with a digit or '.', which also rules out
    // "inf" and "nan". An empty remainder makes `from_chars` fail, giving 0. For example, "
    // -2.5px" gives -2.5.
    if (i < text.size() && !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
        return 0;
    }
    double number = 0;
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), number,
                                  std::chars_format::general);
    // A result out of double range becomes infinity with the sign that was skipped.
    if (result.ec == std::errc::result_out_of_range) {
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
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
        // The magnitude saturates at 2^32, so long digit runs cannot overflow, and the clamp then
        // yields INT_MAX or INT_MIN. For example, "99999999999" gives INT_MAX, "-3000000000" gives
        // INT_MIN, and "12abc" gives 12.
        magnitude = std::min<long long>(magnitude * 10 + (text[i] - '0'), 1LL << 32);
    }
    long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool leadingBool(std::string_view text) {
    size_t i = skipSpaceAndSign(text).first;
    // Leading zeros are skipped, so "007" is true while "000" and "" are false. "0.5" stops at
    // '.', giving false; "-1", "yes" and "True" are true.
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
    // Strings never fail here: "abc" gives 0. Arrays, dictionaries and null give nullopt, which
    // callers turn into their default.
    if (value.isNumber()) {
        return value.asNumber();
    }
    if (value.isBool()) {
        return value.asBool() ? 1.0 : 0.0;
    }
    if (value.isString()) {
        return leadingDouble(value.asString());
    }
    return std::nullopt;
}

float narrow(double number) {
    return static_cast<float>(number);
}

// The first N elements of an array value as floats, or nullopt when it is not such an array.
template <size_t N>
std::optional<std::array<float, N>> floatsOf(const kit::Value* value) {
    // Elements past N are ignored. One element of a non-numeric kind rejects the whole array, so
    // the caller's default is used in full rather than per element.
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

// The index of the first code equal to `value`, else of `defaultCode`, else of the first entry.
template <size_t N>
int codeIndex(const NamedCode (&codes)[N], const kit::Value* value,
              const std::string& defaultCode) {
    // Matching is exact and case-sensitive. A `defaultCode` that matches nothing falls back to the
    // first entry.
    if (value && value->isString()) {
        for (const auto& named : codes) {
            if (value->asString() == named.code) {
                return named.index;
            }
        }
    }
    for (const auto& named : codes) {
        if (defaultCode == named.code) {
            return named.index;
        }
    }
    return codes[0].index;
}

}  // namespace

kit::Rect VelmoFlexAd::rectWithValue(const kit::Value* value, kit::Rect defaultValue) {
    auto f = floatsOf<4>(value);
    return f ? kit::Rect::make((*f)[0], (*f)[1], (*f)[2], (*f)[3]) : defaultValue;
}

kit::Point VelmoFlexAd::pointWithValue(const kit::Value* value, kit::Point defaultValue) {
    auto f = floatsOf<2>(value);
    return f ? kit::Point{(*f)[0], (*f)[1]} : defaultValue;
}

kit::Size VelmoFlexAd::sizeWithValue(const kit::Value* value, kit::Size defaultValue) {
    auto f = floatsOf<2>(value);
    return f ? kit::Size{(*f)[0], (*f)[1]} : defaultValue;
}

std::optional<kit::Color> VelmoFlexAd::colorWithValue(const kit::Value* value,
                                                      std::optional<kit::Color> defaultValue) {
    // Array entries 0 to 3 become the red, green, blue and alpha arguments, in that order.
    auto f = floatsOf<4>(value);
    return f ? std::optional(kit::Color::colorWithRed((*f)[0], (*f)[1], (*f)[2], (*f)[3]))
             : defaultValue;
}

kit::AffineTransform VelmoFlexAd::affineTransformWithValue(const kit::Value* value,
                                                           kit::AffineTransform defaultValue) {
    auto f = floatsOf<6>(value);
    return f ? kit::AffineTransform{(*f)[0], (*f)[1], (*f)[2], (*f)[3], (*f)[4], (*f)[5]}
             : defaultValue;
}

kit::Transform3D VelmoFlexAd::transform3DWithValue(const kit::Value* value,
                                                   kit::Transform3D defaultValue) {
    auto f = floatsOf<16>(value);
    // Fewer than 16 numbers give the whole default; no partial matrix is built.
    if (!f) {
        return defaultValue;
    }
    const auto& m = *f;
    return {m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
            m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

float VelmoFlexAd::floatWithValue(const kit::Value* value, float defaultValue) {
    if (!value) {
        return defaultValue;
    }
    auto number = numberOf(*value);
    return number ? narrow(*number) : defaultValue;
}

int VelmoFlexAd::integerWithValue(const kit::Value* value, int defaultValue) {
    if (!value) {
        return defaultValue;
    }
    // Strings take the integer parser, so "3.9" gives 3 and "1e3" gives 1, unlike
    // `floatWithValue`.
    if (value->isString()) {
        return leadingInteger(value->asString());
    }
    auto number = numberOf(*value);
    if (!number) {
        return defaultValue;
    }
    // NaN gives 0, not the default. Other numbers truncate toward zero and clamp: -2.7 gives -2,
    // and infinity gives INT_MAX.
    if (std::isnan(*number)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::trunc(*number), double(INT_MIN), double(INT_MAX)));
}

bool VelmoFlexAd::boolWithValue(const kit::Value* value, bool defaultValue) {
    if (!value) {
        return defaultValue;
    }
    // Strings use `leadingBool`. Numbers are true when non-zero, which includes NaN.
    if (value->isString()) {
        return leadingBool(value->asString());
    }
    auto number = numberOf(*value);
    return number ? *number != 0 : defaultValue;
}

kit::MediaTimingFunction VelmoFlexAd::timingFunctionWithValue(const kit::Value* value,
                                                              const std::string& defaultCode) {
    static const NamedCode codes[] = {{"l", 0}, {"i", 1}, {"o", 2}, {"io", 3}};
    // Index 0 and any unmatched code both give linear timing.
    switch (codeIndex(codes, value, defaultCode)) {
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

kit::FillMode VelmoFlexAd::fillModeWithValue(const kit::Value* value,
                                             const std::string& defaultCode) {
    static const NamedCode codes[] = {{"r", 0}, {"f", 1}, {"b", 2}, {"fb", 3}};
    static const kit::FillMode modes[] = {kit::FillMode::Removed, kit::FillMode::Forwards,
                                          kit::FillMode::Backwards, kit::FillMode::Both};
    // The `codes` indices 0 to 3 index `modes` directly, so the two tables must stay in the same
    // order.
    return modes[codeIndex(codes, value, defaultCode)];
}

std::optional<kit::AnimationValue> VelmoFlexAd::valueOfType(const std::string& type,
                                                            const kit::Value* value,
                                                            DefaultValueProvider provider) {
    // The provider decides both whether a type is known and what the fallback is; the from and to
    // providers differ only for "F", with 0 and 1.
    auto fallback = provider(type);
    if (!fallback) {
        return std::nullopt;
    }
    if (type == "F") {
        // The result is stored as a double but carries only float precision, because both the
        // parsed value and the fallback pass through float.
        return double(floatWithValue(value, narrow(std::get<double>(*fallback))));
    }
    if (type == "R") {
        return rectWithValue(value, std::get<kit::Rect>(*fallback));
    }
    if (type == "P") {
        return pointWithValue(value, std::get<kit::Point>(*fallback));
    }
    if (type == "S") {
        return sizeWithValue(value, std::get<kit::Size>(*fallback));
    }
    if (type == "AT") {
        // "AT" takes the affine part of the 3D fallback as the 2D default, then widens the parsed
        // 2D transform back to 3D.
        auto affine = std::get<kit::Transform3D>(*fallback).affine();
        return kit::Transform3D::makeAffineTransform(affineTransformWithValue(value, affine));
    }
    if (type == "T3") {
        return transform3DWithValue(value, std::get<kit::Transform3D>(*fallback));
    }
    // Reached only for a code the provider accepts that none of the branches above handles.
    return std::nullopt;
}

}  // namespace velmo
