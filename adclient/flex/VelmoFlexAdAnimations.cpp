// The animation builders of VelmoFlexAd: basic and keyframe animations from markup entries,
// combined into one group per element.

#include <cmath>

#include "adclient/flex/VelmoFlexAd.h"

namespace velmo {

namespace {

// Maps a value type code to the default an animation value falls back on: "F" gives `number`, "R",
// "P" and "S" give zero-initialised geometry, and both "AT" and "T3" give the identity 3D
// transform. Any other code gives nullopt, and `valueOfType` passes that on, so an unknown type
// yields no value at all.
std::optional<kit::AnimationValue> defaultValue(const std::string& type, double number) {
    if (type == "F") {
        return number;
    }
    if (type == "R") {
        return kit::Rect{};
    }
    if (type == "P") {
        return kit::Point{};
    }
    if (type == "S") {
        return kit::Size{};
    }
    if (type == "AT" || type == "T3") {
        return kit::Transform3D::identity();
    }
    return std::nullopt;
}

// A key that is missing and a key that holds a non-string both give nullptr, so callers treat both
// as absent.
const kit::Value* stringAt(const kit::Value& dictionary, std::string_view key) {
    const kit::Value* value = dictionary.get(key);
    return value && value->isString() ? value : nullptr;
}

// The timing keys shared by animations and groups; `defaultDuration` for "d".
void applyTiming(kit::Animation& animation, const kit::Value* properties, float defaultDuration) {
    // A null `properties` reads every key as absent, so each field takes its default.
    // `animationGroupFromArray` relies on this for a group whose properties are not a dictionary.
    auto read = [properties](const char* key) {
        return properties ? properties->get(key) : nullptr;
    };
    animation.beginTime = VelmoFlexAd::floatWithValue(read("bt"), 0.0f);
    animation.timeOffset = VelmoFlexAd::floatWithValue(read("to"), 0.0f);
    animation.repeatCount = VelmoFlexAd::floatWithValue(read("rc"), 1.0f);
    animation.duration = VelmoFlexAd::floatWithValue(read("d"), defaultDuration);
    animation.autoreverses = VelmoFlexAd::boolWithValue(read("ar"), false);
    animation.removedOnCompletion = VelmoFlexAd::boolWithValue(read("roc"), true);
    animation.fillMode = VelmoFlexAd::fillModeWithValue(read("fm"), "r");
    animation.speed = VelmoFlexAd::floatWithValue(read("s"), 1.0f);
}

// Requires a non-empty array of numbers whose first entry is 0 and whose last entry is 1 after
// narrowing to float; only those two ends are compared. For example, [0, 0.5, 1] passes, while
// [0.1, 1] and [] fail.
bool isValidKeyTimes(const kit::Value& keyTimes) {
    if (!keyTimes.isArray() || keyTimes.size() == 0) {
        return false;
    }
    for (const auto& entry : keyTimes.items()) {
        if (!entry.isNumber()) {
            return false;
        }
    }
    return static_cast<float>(keyTimes[0].asNumber()) == 0.0f &&
           static_cast<float>(keyTimes[keyTimes.size() - 1].asNumber()) == 1.0f;
}

bool isStringArray(const kit::Value& codes) {
    if (!codes.isArray()) {
        return false;
    }
    for (const auto& entry : codes.items()) {
        if (!entry.isString()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The "from" default, so an "F" animation with no "fv" starts at 0.
std::optional<kit::AnimationValue> VelmoFlexAd::defaultAnimationFromValueWithValueType(
    const std::string& type) {
    return defaultValue(type, 0.0);
}

// The "to" default, so an "F" animation with no "tv", or a keyframe with no readable value, uses
// 1.
std::optional<kit::AnimationValue> VelmoFlexAd::defaultAnimationToValueWithValueType(
    const std::string& type) {
    return defaultValue(type, 1.0);
}

// Needs string "kp" and "vt" entries, else nullptr. The timing keys are not read here;
// `animationGroupFromArray` applies them afterwards.
std::shared_ptr<kit::BasicAnimation> VelmoFlexAd::basicAnimationFromDictionary(
    const kit::Value& dictionary) {
    const kit::Value* keyPath = stringAt(dictionary, "kp");
    const kit::Value* type = stringAt(dictionary, "vt");
    if (!keyPath || !type) {
        return nullptr;
    }
    std::string typeCode(type->asString());
    auto animation = kit::BasicAnimation::create(std::string(keyPath->asString()));
    animation->fromValue = valueOfType(typeCode, dictionary.get("fv"),
                                       &VelmoFlexAd::defaultAnimationFromValueWithValueType);
    animation->toValue = valueOfType(typeCode, dictionary.get("tv"),
                                     &VelmoFlexAd::defaultAnimationToValueWithValueType);
    // A missing or unknown "tf" code gives linear timing.
    animation->timingFunction = timingFunctionWithValue(dictionary.get("tf"), "l");
    return animation;
}

std::shared_ptr<kit::KeyframeAnimation> VelmoFlexAd::keyframeAnimationFromDictionary(
    const kit::Value& dictionary) {
    const kit::Value* keyPath = stringAt(dictionary, "kp");
    const kit::Value* type = stringAt(dictionary, "vt");
    const kit::Value* values = dictionary.get("vs");
    // "vs" must be an array; its size is the keyframe count that the later checks compare against.
    if (!keyPath || !type || !values || !values->isArray()) {
        return nullptr;
    }
    size_t count = values->size();
    const kit::Value* keyTimes = dictionary.get("kt");
    const kit::Value* timingCodes = dictionary.get("tfs");
    // The optional arrays must be well formed when present: "kt" as checked by `isValidKeyTimes`,
    // and "tfs" as strings only.
    if ((keyTimes && !isValidKeyTimes(*keyTimes)) ||
        (timingCodes && !isStringArray(*timingCodes))) {
        return nullptr;
    }
    // "kt" needs one time per value and "tfs" one code per interval. For example, 4 values need 4
    // key times and 3 timing codes.
    if ((keyTimes && keyTimes->size() != count) ||
        (timingCodes && timingCodes->size() + 1 != count)) {
        return nullptr;
    }
    if (count > kMaxKeyframes) {
        return nullptr;
    }
    std::string typeCode(type->asString());
    auto animation = kit::KeyframeAnimation::create(std::string(keyPath->asString()));
    animation->values.reserve(count);
    // For a type code known to both `valueOfType` and its provider, every entry yields a value,
    // because unreadable entries fall back to the "to" default. With an unknown code every entry
    // is dropped and `values` stays empty.
    for (const auto& entry : values->items()) {
        if (auto value =
                valueOfType(typeCode, &entry, &VelmoFlexAd::defaultAnimationToValueWithValueType)) {
            animation->values.push_back(*value);
        }
    }
    if (keyTimes) {
        std::vector<double> times;
        times.reserve(count);
        // Times are kept as doubles, unnarrowed, even though the validation compared them as
        // floats.
        for (const auto& entry : keyTimes->items()) {
            times.push_back(entry.asNumber());
        }
        animation->keyTimes = std::move(times);
    }
    if (timingCodes) {
        for (const auto& entry : timingCodes->items()) {
            // Each unknown code becomes linear timing.
            animation->timingFunctions.push_back(timingFunctionWithValue(&entry, "l"));
        }
    }
    return animation;
}

// Entries that are not dictionaries, lack a string "t", have a kind other than "B" or "K", or fail
// to build are skipped. Building stops once kMaxAnimationsPerElement animations exist.
std::shared_ptr<kit::AnimationGroup> VelmoFlexAd::animationGroupFromArray(
    const kit::Value& array, const kit::Value* properties) {
    std::vector<std::shared_ptr<kit::Animation>> animations;
    float end = 0.0f;
    for (const auto& entry : array.items()) {
        if (animations.size() >= kMaxAnimationsPerElement) {
            break;
        }
        const kit::Value* kind = entry.isDictionary() ? stringAt(entry, "t") : nullptr;
        if (!kind) {
            continue;
        }
        std::shared_ptr<kit::Animation> animation;
        if (kind->asString() == "B") {
            animation = basicAnimationFromDictionary(entry);
        } else if (kind->asString() == "K") {
            animation = keyframeAnimationFromDictionary(entry);
        }
        if (!animation) {
            continue;
        }
        // Each child reads its own timing keys from its own entry, with a default duration of 0.25
        // s.
        applyTiming(*animation, &entry, 0.25f);
        // The child's end on the group's timeline. For example, bt 0.5, to 0, d 0.25, rc 2 and s 1
        // give (0.5 + 0 + 0.5) / 1 = 1.0; with s 2 the result is 0.5.
        double animationEnd = (animation->beginTime + animation->timeOffset +
                               animation->duration * animation->repeatCount) /
                              animation->speed;
        // Keeps the larger end. A NaN on either side replaces `end`, so a NaN end is itself
        // replaced by the next child's end.
        if (end <= animationEnd || std::isnan(end) || std::isnan(animationEnd)) {
            end = static_cast<float>(animationEnd);
        }
        animations.push_back(std::move(animation));
    }
    // No usable child means no group.
    if (animations.empty()) {
        return nullptr;
    }
    auto group = kit::AnimationGroup::create();
    group->animations = std::move(animations);
    // The group's own duration defaults to the latest child end, so the group runs until its last
    // child finishes unless "d" overrides it.
    applyTiming(*group, properties && properties->isDictionary() ? properties : nullptr, end);
    return group;
}

}  // namespace velmo
