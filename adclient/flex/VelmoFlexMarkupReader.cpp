/*
 * Implements the reader's out-of-line accessors. Each fetches the key and parses it with the
 * markup value parsers; on failure it reports at the key's path and returns the caller's default
 * or nullptr. Reports for array entries go to a path the caller passes in instead of to a key of
 * this dictionary.
 */
#include "adclient/flex/VelmoFlexMarkupReader.h"

#include "adclient/flex/VelmoFlexDiagnostics.h"

namespace velmo {

namespace {

// Builds the "not <kind>, default used" text shared by every report of an unreadable value.
std::string notA(const char* kind) {
    return std::string("not ") + kind + ", default used";
}

}  // namespace

std::optional<kit::Color> VelmoFlexMarkupReader::color(
    std::string_view key, std::optional<kit::Color> defaultValue) const {
    const kit::Value* value = get(key);
    if (!value) {
        return defaultValue;
    }
    auto parsed = VelmoFlexMarkupValues::readColor(*value);
    if (!parsed) {
        reportUnreadable(key, "a colour");
    }
    // An unreadable colour falls back to `defaultValue`, which may itself be nullopt.
    return parsed ? parsed : defaultValue;
}

kit::MediaTimingFunction VelmoFlexMarkupReader::timingFunction(
    const kit::Value& value, const VelmoFlexMarkupPath& where,
    const std::string& defaultCode) const {
    // Used for entries of a "tfs" array, whose paths are items rather than keys. A value that is
    // no known code is reported at `where` and becomes the default code's function.
    if (auto function = VelmoFlexMarkupValues::readTimingFunction(value)) {
        return *function;
    }
    diagnostics_.report(where, notA("a timing function"));
    return VelmoFlexMarkupValues::timingFunctionWithValue(nullptr, defaultCode);
}

kit::FillMode VelmoFlexMarkupReader::fillMode(std::string_view key,
                                              const std::string& defaultCode) const {
    const kit::Value* value = get(key);
    if (!value) {
        return VelmoFlexMarkupValues::fillModeWithValue(nullptr, defaultCode);
    }
    if (auto mode = VelmoFlexMarkupValues::readFillMode(*value)) {
        return *mode;
    }
    reportUnreadable(key, "a fill mode");
    return VelmoFlexMarkupValues::fillModeWithValue(nullptr, defaultCode);
}

std::optional<kit::AnimationValue> VelmoFlexMarkupReader::valueOfType(
    const std::string& type, const kit::Value* value, const VelmoFlexMarkupPath& where,
    VelmoFlexMarkupValues::DefaultValueProvider provider) const {
    bool unreadable = false;
    auto result = VelmoFlexMarkupValues::valueOfType(type, value, provider, unreadable);
    // Set only when the type has a kind and a present value failed to parse, so kindOfType here
    // finds a name.
    if (unreadable) {
        diagnostics_.report(where, notA(VelmoFlexMarkupValues::kindOfType(type)));
    }
    return result;
}

const kit::Value* VelmoFlexMarkupReader::ofShape(std::string_view key,
                                                 bool (kit::Value::*is)() const,
                                                 const char* shape) const {
    const kit::Value* value = get(key);
    // An absent key gives nullptr silently; only a present value of the wrong shape is reported,
    // as "not a string, ignored" and the like.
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

void VelmoFlexMarkupReader::reportUnreadable(std::string_view key, const char* kind) const {
    report(key, notA(kind));
}

void VelmoFlexMarkupReader::report(std::string_view problem) const {
    diagnostics_.report(path_, problem);
}

void VelmoFlexMarkupReader::report(std::string_view key, std::string_view problem) const {
    // The key's path is a temporary that refers to path_ and lives only for this call.
    diagnostics_.report(path_.key(key), problem);
}

}  // namespace velmo
