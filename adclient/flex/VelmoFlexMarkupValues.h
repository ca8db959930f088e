#pragma once

// The markup value parsers: numbers and arrays of numbers in a flex markup become geometry,
// colours, transforms, scalars, timing functions, fill modes and animated values. Each
// `…WithValue` parser takes a value that may be absent and a default, and yields the default for
// anything it cannot read; each `read…` parser tells an unreadable value apart (nullopt), for
// the builder's diagnostics. Pure functions; called on the main thread while a flex ad is built.

#include <optional>
#include <string>
#include <string_view>

#include "kit/core/Value.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform.h"
#include "kit/ui/LayerAnimation.h"

namespace velmo {

namespace VelmoFlexMarkupValues {

std::optional<kit::Rect> readRect(const kit::Value& value);
std::optional<kit::Point> readPoint(const kit::Value& value);
std::optional<kit::Size> readSize(const kit::Value& value);
std::optional<kit::Color> readColor(const kit::Value& value);
std::optional<kit::AffineTransform> readAffineTransform(const kit::Value& value);
std::optional<kit::Transform3D> readTransform3D(const kit::Value& value);
// A number, or a boolean as the number 1 or 0; nullopt for every other kind, strings included.
std::optional<double> readNumber(const kit::Value& value);
std::optional<float> readFloat(const kit::Value& value);
std::optional<int> readInteger(const kit::Value& value);
std::optional<bool> readBool(const kit::Value& value);
// A known code ("l", "i", "o", "io"; "r", "f", "b", "fb"), compared exactly.
std::optional<kit::MediaTimingFunction> readTimingFunction(const kit::Value& value);
std::optional<kit::FillMode> readFillMode(const kit::Value& value);
// What a value of the type code's kind is called in a diagnostic ("a rectangle"); nullptr for
// other codes.
const char* kindOfType(std::string_view type);

kit::Rect rectWithValue(const kit::Value* value, kit::Rect defaultValue);
kit::Point pointWithValue(const kit::Value* value, kit::Point defaultValue);
kit::Size sizeWithValue(const kit::Value* value, kit::Size defaultValue);
std::optional<kit::Color> colorWithValue(const kit::Value* value,
                                         std::optional<kit::Color> defaultValue);
kit::AffineTransform affineTransformWithValue(const kit::Value* value,
                                              kit::AffineTransform defaultValue);
kit::Transform3D transform3DWithValue(const kit::Value* value, kit::Transform3D defaultValue);
float floatWithValue(const kit::Value* value, float defaultValue);
int integerWithValue(const kit::Value* value, int defaultValue);
bool boolWithValue(const kit::Value* value, bool defaultValue);
kit::MediaTimingFunction timingFunctionWithValue(const kit::Value* value,
                                                 const std::string& defaultCode);
kit::FillMode fillModeWithValue(const kit::Value* value, const std::string& defaultCode);

using DefaultValueProvider = std::optional<kit::AnimationValue> (*)(const std::string& type);
// A value of the type code's kind, the provider's default when `value` is absent or unreadable;
// nullopt for codes the provider or the kinds do not know.
std::optional<kit::AnimationValue> valueOfType(const std::string& type, const kit::Value* value,
                                               DefaultValueProvider provider);
// As above; `unreadable` is set when `value` is present but cannot be read as the code's kind,
// so the default was used.
std::optional<kit::AnimationValue> valueOfType(const std::string& type, const kit::Value* value,
                                               DefaultValueProvider provider, bool& unreadable);

// The first `maxBytes` of `text`, cut before a UTF-8 character that would not fit whole.
std::string_view prefixOfWholeCharacters(std::string_view text, size_t maxBytes);

}  // namespace VelmoFlexMarkupValues

}  // namespace velmo
