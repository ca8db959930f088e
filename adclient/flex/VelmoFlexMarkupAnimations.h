#pragma once

// The animation builders of the flex markup: basic and keyframe animations from the entries of an
// element's "a", combined into one group per element with the properties of its "ag". Entries
// that cannot be built are left out and reported through the reader's diagnostics. Pure
// functions; called on the main thread while a flex ad is built.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/LayerAnimation.h"

namespace kit {
class Value;
}

namespace velmo {

class VelmoFlexMarkupReader;

namespace VelmoFlexMarkupAnimations {

// The default values of animations by value type code; nullopt for an unknown code.
std::optional<kit::AnimationValue> defaultAnimationFromValueWithValueType(const std::string& type);
std::optional<kit::AnimationValue> defaultAnimationToValueWithValueType(const std::string& type);

// The animation of one entry; nullptr (reported) when the entry lacks what it needs.
std::shared_ptr<kit::BasicAnimation> basicAnimationFromDictionary(
    const VelmoFlexMarkupReader& dictionary);
std::shared_ptr<kit::KeyframeAnimation> keyframeAnimationFromDictionary(
    const VelmoFlexMarkupReader& dictionary);
// The group of the entries of `array` (the "a" of `element`) with `properties` (its "ag", when a
// dictionary); nullptr when no entry gives an animation.
std::shared_ptr<kit::AnimationGroup> animationGroupFromArray(const kit::Value& array,
                                                             const kit::Value* properties,
                                                             const VelmoFlexMarkupReader& element);

}  // namespace VelmoFlexMarkupAnimations

}  // namespace velmo
