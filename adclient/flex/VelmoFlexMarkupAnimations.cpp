/*
 * Turns an element's animation entries into one animation group. Each entry is sent by its type
 * code to the basic or keyframe builder, checked for its key path, value type and keyframe shape,
 * and given the shared timing keys. Entries are collected up to the per-element limit. The group's
 * timing comes from "ag", and its duration defaults to the latest end among its animations. Each
 * skipped entry or unreadable value is reported through the reader at its path.
 */
#include "adclient/flex/VelmoFlexMarkupAnimations.h"

#include <cmath>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexDiagnostics.h"
#include "adclient/flex/VelmoFlexMarkupReader.h"

namespace velmo {

namespace {

// The fallback for each value type code is `number` for "F", zero for rectangles, points and
// sizes, and identity for both transform codes; any other code gives nullopt, which leaves the
// value out.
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

const kit::Value* stringAt(const VelmoFlexMarkupReader& dictionary, std::string_view key) {
    const kit::Value* value = dictionary.get(key);
    return value && value->isString() ? value : nullptr;
}

// The timing keys shared by animations and groups; `defaultDuration` for "d".
void applyTiming(kit::Animation& animation, const VelmoFlexMarkupReader& properties,
                 float defaultDuration) {
    // Defaults are no begin time or offset, one repeat, no autoreverse, removal on completion,
    // fill mode "r" (removed) and speed 1.
    animation.beginTime = properties.number("bt", 0.0f);
    animation.timeOffset = properties.number("to", 0.0f);
    animation.repeatCount = properties.number("rc", 1.0f);
    animation.duration = properties.number("d", defaultDuration);
    animation.autoreverses = properties.boolean("ar", false);
    animation.removedOnCompletion = properties.boolean("roc", true);
    animation.fillMode = properties.fillMode("fm", "r");
    animation.speed = properties.number("s", 1.0f);
}

// Key times are numbers (booleans being 1 and 0) from 0 to 1.
bool isValidKeyTimes(const kit::Value& keyTimes) {
    if (!keyTimes.isArray() || keyTimes.size() == 0) {
        return false;
    }
    for (const auto& entry : keyTimes.items()) {
        if (!VelmoFlexMarkupValues::readNumber(entry)) {
            return false;
        }
    }
    auto first = VelmoFlexMarkupValues::readNumber(keyTimes[0]);
    auto last = VelmoFlexMarkupValues::readNumber(keyTimes[keyTimes.size() - 1]);
    // Only the first and last entries are compared, after narrowing to float, so [false, 0.5,
    // true] passes as [0, 0.5, 1].
    return static_cast<float>(*first) == 0.0f && static_cast<float>(*last) == 1.0f;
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

// The strings every animation entry needs.
struct KeyPathAndValueType {
    std::string keyPath;
    std::string valueType;
};

// The entry's key path and value type code; nullopt (reported) when one is missing. An unknown
// value type code is reported too, as the entry gets no values.
std::optional<KeyPathAndValueType> keyPathAndValueType(const VelmoFlexMarkupReader& dictionary) {
    const kit::Value* keyPath = stringAt(dictionary, "kp");
    if (!keyPath) {
        dictionary.report("no key path, skipped");
        return std::nullopt;
    }
    const kit::Value* type = stringAt(dictionary, "vt");
    if (!type) {
        dictionary.report("no value type, skipped");
        return std::nullopt;
    }
    return KeyPathAndValueType{std::string(keyPath->asString()), std::string(type->asString())};
}

void reportUnknownValueType(const VelmoFlexMarkupReader& dictionary, const std::string& type) {
    if (!VelmoFlexMarkupValues::kindOfType(type)) {
        dictionary.report(
            "vt", "unknown value type " + VelmoFlexDiagnostics::quoted(type) + ", values left out");
    }
}

// A key of an entry and what is wrong with its value.
struct Problem {
    const char* key;
    std::string text;
};

// What rules out a keyframe entry's key times or timing functions for its `count` values;
// nullopt when they fit.
std::optional<Problem> keyframeProblem(const kit::Value* keyTimes, const kit::Value* timingCodes,
                                       size_t count) {
    // The checks run in this order and the first failure wins. With 3 values, "kt" needs exactly 3
    // key times and "tfs" exactly 2 codes, one per gap between values; either key may be absent.
    if (keyTimes && !isValidKeyTimes(*keyTimes)) {
        return Problem{"kt", "not key times from 0 to 1, skipped"};
    }
    if (keyTimes && keyTimes->size() != count) {
        return Problem{"kt", "not one key time per value, skipped"};
    }
    if (timingCodes && !isStringArray(*timingCodes)) {
        return Problem{"tfs", "not an array of timing functions, skipped"};
    }
    if (timingCodes && timingCodes->size() + 1 != count) {
        return Problem{"tfs", "not one timing function between each two values, skipped"};
    }
    if (count > VelmoFlexAd::kMaxKeyframes) {
        return Problem{"vs", "keyframe limit " + std::to_string(VelmoFlexAd::kMaxKeyframes) +
                                 " exceeded, skipped"};
    }
    return std::nullopt;
}

std::shared_ptr<kit::Animation> animationOfKind(const VelmoFlexMarkupReader& entry) {
    // Type "B" builds a basic animation and "K" a keyframe one. A missing or non-string "t", or
    // any other code, is reported and gives nullptr.
    const kit::Value* kind = stringAt(entry, "t");
    if (!kind) {
        entry.report("no animation type, skipped");
        return nullptr;
    }
    if (kind->asString() == "B") {
        return VelmoFlexMarkupAnimations::basicAnimationFromDictionary(entry);
    }
    if (kind->asString() == "K") {
        return VelmoFlexMarkupAnimations::keyframeAnimationFromDictionary(entry);
    }
    entry.report("unknown animation type " + VelmoFlexDiagnostics::quoted(kind->asString()) +
                 ", skipped");
    return nullptr;
}

}  // namespace

namespace VelmoFlexMarkupAnimations {

// For numbers, from values default to 0 and to values to 1; the other types get the same zero or
// identity default either way.
std::optional<kit::AnimationValue> defaultAnimationFromValueWithValueType(const std::string& type) {
    return defaultValue(type, 0.0);
}

std::optional<kit::AnimationValue> defaultAnimationToValueWithValueType(const std::string& type) {
    return defaultValue(type, 1.0);
}

std::shared_ptr<kit::BasicAnimation> basicAnimationFromDictionary(
    const VelmoFlexMarkupReader& dictionary) {
    auto strings = keyPathAndValueType(dictionary);
    if (!strings) {
        return nullptr;
    }
    const std::string& typeCode = strings->valueType;
    // The unknown-type report does not stop the build: the animation is still made, and its from
    // and to values stay nullopt because valueOfType finds no kind.
    reportUnknownValueType(dictionary, typeCode);
    auto animation = kit::BasicAnimation::create(std::move(strings->keyPath));
    const VelmoFlexMarkupPath& at = dictionary.path();
    // An absent "fv" takes the from default silently; a present one that cannot be read as the
    // type also takes it, and is reported at "fv".
    animation->fromValue = dictionary.valueOfType(typeCode, dictionary.get("fv"), at.key("fv"),
                                                  &defaultAnimationFromValueWithValueType);
    animation->toValue = dictionary.valueOfType(typeCode, dictionary.get("tv"), at.key("tv"),
                                                &defaultAnimationToValueWithValueType);
    animation->timingFunction = dictionary.timingFunction("tf", "l");
    return animation;
}

std::shared_ptr<kit::KeyframeAnimation> keyframeAnimationFromDictionary(
    const VelmoFlexMarkupReader& dictionary) {
    auto strings = keyPathAndValueType(dictionary);
    if (!strings) {
        return nullptr;
    }
    const kit::Value* values = dictionary.get("vs");
    if (!values || !values->isArray()) {
        dictionary.report("no array of values, skipped");
        return nullptr;
    }
    size_t count = values->size();
    const kit::Value* keyTimes = dictionary.get("kt");
    const kit::Value* timingCodes = dictionary.get("tfs");
    // These shape checks come before the unknown-type report, so an entry rejected here gets this
    // one report only.
    if (auto problem = keyframeProblem(keyTimes, timingCodes, count)) {
        dictionary.report(problem->key, problem->text);
        return nullptr;
    }
    const std::string& typeCode = strings->valueType;
    reportUnknownValueType(dictionary, typeCode);
    auto animation = kit::KeyframeAnimation::create(std::move(strings->keyPath));
    animation->values.reserve(count);
    const VelmoFlexMarkupPath& at = dictionary.path();
    for (size_t i = 0; i < count; ++i) {
        // With a known type every entry yields a value; an unreadable one becomes the to default
        // (1 for "F") and is reported at "vs[i]". With an unknown type no entry does, so values
        // stays empty while key times and timing functions are still filled.
        if (auto value = dictionary.valueOfType(typeCode, &(*values)[i], at.item("vs", i),
                                                &defaultAnimationToValueWithValueType)) {
            animation->values.push_back(*value);
        }
    }
    if (keyTimes) {
        std::vector<double> times;
        times.reserve(count);
        for (const auto& entry : keyTimes->items()) {
            // keyframeProblem has already required every entry to read as a number, so the
            // dereference finds a value.
            times.push_back(*VelmoFlexMarkupValues::readNumber(entry));
        }
        animation->keyTimes = std::move(times);
    }
    if (timingCodes) {
        for (size_t i = 0; i < timingCodes->size(); ++i) {
            // Each code is read at "tfs[i]"; an unknown code is reported and becomes linear.
            animation->timingFunctions.push_back(
                dictionary.timingFunction((*timingCodes)[i], at.item("tfs", i), "l"));
        }
    }
    return animation;
}

std::shared_ptr<kit::AnimationGroup> animationGroupFromArray(const kit::Value& array,
                                                             const kit::Value* properties,
                                                             const VelmoFlexMarkupReader& element) {
    std::vector<std::shared_ptr<kit::Animation>> animations;
    float end = 0.0f;
    for (size_t i = 0; i < array.size(); ++i) {
        VelmoFlexMarkupReader entry(&array[i], element.path().item("a", i), element.diagnostics());
        // This check comes before the entry's shape, so once the limit is filled the next entry,
        // whatever it is, ends the loop, and the report counts it and every entry after it.
        if (animations.size() >= VelmoFlexAd::kMaxAnimationsPerElement) {
            entry.report(VelmoFlexDiagnostics::limitReached(
                "animation", VelmoFlexAd::kMaxAnimationsPerElement, array.size() - i, "animation"));
            break;
        }
        if (!array[i].isDictionary()) {
            entry.report("not a dictionary, skipped");
            continue;
        }
        std::shared_ptr<kit::Animation> animation = animationOfKind(entry);
        if (!animation) {
            continue;
        }
        // Animations take a duration of 0.25 when "d" is absent or unreadable.
        applyTiming(*animation, entry, 0.25f);
        // The end is (begin + offset + duration × repeats) / speed; for example bt 0.5, d 0.25, rc
        // 2 and s 1 give (0.5 + 0.5) / 1 = 1.0.
        double animationEnd = (animation->beginTime + animation->timeOffset +
                               animation->duration * animation->repeatCount) /
                              animation->speed;
        // Keeps the largest end. A NaN end from one animation replaces the running value, and a
        // NaN running value is replaced by the next animation's end.
        if (end <= animationEnd || std::isnan(end) || std::isnan(animationEnd)) {
            end = static_cast<float>(animationEnd);
        }
        animations.push_back(std::move(animation));
    }
    if (animations.empty()) {
        return nullptr;
    }
    auto group = kit::AnimationGroup::create();
    group->animations = std::move(animations);
    // A non-dictionary "ag" reads as absent, so the group silently takes default timing with the
    // computed end as its duration.
    applyTiming(
        *group,
        VelmoFlexMarkupReader(properties && properties->isDictionary() ? properties : nullptr,
                              element.path().key("ag"), element.diagnostics()),
        end);
    return group;
}

}  // namespace VelmoFlexMarkupAnimations

}  // namespace velmo
