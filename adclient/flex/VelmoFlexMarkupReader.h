#pragma once

// Reads the keys of one markup dictionary (an element, an animation, a group's properties) with
// the markup value parsers, and reports each value that is present but cannot be read (its
// default is then used) or has the wrong shape (it is then ignored); absent keys take their
// defaults silently. Lives on the stack while its dictionary is built; the dictionary and the
// diagnostics outlive it. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "adclient/flex/VelmoFlexMarkupPath.h"
#include "adclient/flex/VelmoFlexMarkupValues.h"

namespace velmo {

class VelmoFlexDiagnostics;

class VelmoFlexMarkupReader {
  public:
    // `dictionary` may be absent or of another kind: every key then reads as absent.
    VelmoFlexMarkupReader(const kit::Value* dictionary, VelmoFlexMarkupPath path,
                          VelmoFlexDiagnostics& diagnostics)
        : dictionary_(dictionary), path_(path), diagnostics_(diagnostics) {}
    // Paths made from this reader's path refer to it, so it stays where it was made.
    VelmoFlexMarkupReader(const VelmoFlexMarkupReader&) = delete;
    VelmoFlexMarkupReader& operator=(const VelmoFlexMarkupReader&) = delete;

    const VelmoFlexMarkupPath& path() const { return path_; }
    VelmoFlexDiagnostics& diagnostics() const { return diagnostics_; }
    const kit::Value* get(std::string_view key) const {
        return dictionary_ ? dictionary_->get(key) : nullptr;
    }

    kit::Rect rect(std::string_view key, kit::Rect defaultValue) const {
        return read<VelmoFlexMarkupValues::readRect>(key, defaultValue, "a rectangle");
    }
    std::optional<kit::Color> color(std::string_view key,
                                    std::optional<kit::Color> defaultValue) const;
    float number(std::string_view key, float defaultValue) const {
        return read<VelmoFlexMarkupValues::readFloat>(key, defaultValue, "a number");
    }
    int integer(std::string_view key, int defaultValue) const {
        return read<VelmoFlexMarkupValues::readInteger>(key, defaultValue, "a number");
    }
    bool boolean(std::string_view key, bool defaultValue) const {
        return read<VelmoFlexMarkupValues::readBool>(key, defaultValue, "a boolean");
    }
    kit::MediaTimingFunction timingFunction(std::string_view key,
                                            const std::string& defaultCode) const {
        const kit::Value* value = get(key);
        return value ? timingFunction(*value, path_.key(key), defaultCode)
                     : VelmoFlexMarkupValues::timingFunctionWithValue(nullptr, defaultCode);
    }
    kit::MediaTimingFunction timingFunction(const kit::Value& value,
                                            const VelmoFlexMarkupPath& where,
                                            const std::string& defaultCode) const;
    kit::FillMode fillMode(std::string_view key, const std::string& defaultCode) const;
    // As VelmoFlexMarkupValues::valueOfType; an unreadable `value` is reported at `where`.
    std::optional<kit::AnimationValue> valueOfType(
        const std::string& type, const kit::Value* value, const VelmoFlexMarkupPath& where,
        VelmoFlexMarkupValues::DefaultValueProvider provider) const;
    // The value under `key` when it is a string, an array or a dictionary; nullptr otherwise,
    // reported when the key is present.
    const kit::Value* string(std::string_view key) const;
    const kit::Value* array(std::string_view key) const;
    const kit::Value* dictionary(std::string_view key) const;

    // Reports a problem with the whole dictionary, or with the value under `key`.
    void report(std::string_view problem) const;
    void report(std::string_view key, std::string_view problem) const;

  private:
    // The value under `key` as `Parse` reads it, or `defaultValue` (reported as "not <kind>")
    // when the value is present but `Parse` cannot read it.
    template <auto Parse, typename T>
    T read(std::string_view key, T defaultValue, const char* kind) const {
        const kit::Value* value = get(key);
        if (!value) {
            return defaultValue;
        }
        std::optional<T> parsed = Parse(*value);
        if (!parsed) {
            reportUnreadable(key, kind);
            return defaultValue;
        }
        return *parsed;
    }
    void reportUnreadable(std::string_view key, const char* kind) const;
    const kit::Value* ofShape(std::string_view key, bool (kit::Value::*is)() const,
                              const char* shape) const;

    const kit::Value* dictionary_;
    VelmoFlexMarkupPath path_;
    VelmoFlexDiagnostics& diagnostics_;
};

}  // namespace velmo
