#include "adclient/flex/VelmoFlexMarkupReader.h"

#include "adclient/flex/VelmoFlexDiagnostics.h"

namespace {

std::string notA(const char* kind) {
    return std::string("not ") + kind + ", default used";
}

}  // namespace

template <typename T>
T VelmoFlexMarkupReader::read(std::string_view key, std::optional<T> (*parse)(const kit::Value&),
                              T defaultValue, const char* kind) const {
    const kit::Value* value = get(key);
    if (!value) {
        return defaultValue;
    }
    std::optional<T> parsed = parse(*value);
    if (!parsed) {
        report(key, notA(kind));
    }
    return parsed.value_or(defaultValue);
}

kit::Rect VelmoFlexMarkupReader::rect(std::string_view key, kit::Rect defaultValue) const {
    return read(key, &VelmoFlexMarkupValues::readRect, defaultValue, "a rectangle");
}

std::optional<kit::Color> VelmoFlexMarkupReader::color(
    std::string_view key, std::optional<kit::Color> defaultValue) const {
    const kit::Value* value = get(key);
    if (!value) {
        return defaultValue;
    }
    auto parsed = VelmoFlexMarkupValues::readColor(*value);
    if (!parsed) {
        report(key, notA("a colour"));
    }
    return parsed ? parsed : defaultValue;
}

float VelmoFlexMarkupReader::number(std::string_view key, float defaultValue) const {
    return read(key, &VelmoFlexMarkupValues::readFloat, defaultValue, "a number");
}

int VelmoFlexMarkupReader::integer(std::string_view key, int defaultValue) const {
    return read(key, &VelmoFlexMarkupValues::readInteger, defaultValue, "a number");
}

bool VelmoFlexMarkupReader::boolean(std::string_view key, bool defaultValue) const {
    return read(key, &VelmoFlexMarkupValues::readBool, defaultValue, "a boolean");
}

kit::MediaTimingFunction VelmoFlexMarkupReader::timingFunction(
    std::string_view key, const std::string& defaultCode) const {
    const kit::Value* value = get(key);
    if (value && !VelmoFlexMarkupValues::readTimingFunction(*value)) {
        report(key, notA("a timing function"));
    }
    return VelmoFlexMarkupValues::timingFunctionWithValue(value, defaultCode);
}

kit::MediaTimingFunction VelmoFlexMarkupReader::timingFunction(
    const kit::Value& value, const VelmoFlexMarkupPath& where,
    const std::string& defaultCode) const {
    if (!VelmoFlexMarkupValues::readTimingFunction(value)) {
        diagnostics_.report(where, notA("a timing function"));
    }
    return VelmoFlexMarkupValues::timingFunctionWithValue(&value, defaultCode);
}

kit::FillMode VelmoFlexMarkupReader::fillMode(std::string_view key,
                                              const std::string& defaultCode) const {
    const kit::Value* value = get(key);
    if (value && !VelmoFlexMarkupValues::readFillMode(*value)) {
        report(key, notA("a fill mode"));
    }
    return VelmoFlexMarkupValues::fillModeWithValue(value, defaultCode);
}

std::optional<kit::AnimationValue> VelmoFlexMarkupReader::valueOfType(
    const std::string& type, const kit::Value* value, const VelmoFlexMarkupPath& where,
    VelmoFlexMarkupValues::DefaultValueProvider provider) const {
    auto result = VelmoFlexMarkupValues::valueOfType(type, value, provider);
    if (result && value && !VelmoFlexMarkupValues::readValueOfType(type, *value)) {
        diagnostics_.report(where, notA(VelmoFlexMarkupValues::kindOfType(type)));
    }
    return result;
}

const kit::Value* VelmoFlexMarkupReader::ofShape(std::string_view key,
                                                 bool (kit::Value::*is)() const,
                                                 const char* shape) const {
    const kit::Value* value = get(key);
    if (value && !(value->*is)()) {
        report(key, std::string("not ") + shape + ", ignored");
        return nullptr;
    }
    return value;
}

const kit::Value* VelmoFlexMarkupReader::string(std::string_view key) const {
    return ofShape(key, &kit::Value::isString, "a string");
}

const kit::Value* VelmoFlexMarkupReader::array(std::string_view key) const {
    return ofShape(key, &kit::Value::isArray, "an array");
}

const kit::Value* VelmoFlexMarkupReader::dictionary(std::string_view key) const {
    return ofShape(key, &kit::Value::isDictionary, "a dictionary");
}

void VelmoFlexMarkupReader::report(std::string_view problem) const {
    diagnostics_.report(path_, problem);
}

void VelmoFlexMarkupReader::report(std::string_view key, std::string_view problem) const {
    diagnostics_.report(path_.key(key), problem);
}
