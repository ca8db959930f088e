/*
 * Tests turning markup animation entries into kit basic, keyframe and group animations, checking
 * the defaults a bare entry gets. Each helper wraps a dictionary in a VelmoFlexMarkupReader with
 * fresh diagnostics and an empty document path, as an element of a document would be read. group()
 * builds a group from an array, with an optional dictionary of group properties. The tests cover
 * how the group's duration follows its children's ends, including NaN and infinite ends. They also
 * cover the consistency rules for key times and timing functions, defaults for unreadable values,
 * and the caps on animations and keyframes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexDiagnostics.h"
#include "adclient/flex/VelmoFlexMarkupAnimations.h"
#include "adclient/flex/VelmoFlexMarkupReader.h"
#include "tests/adclient/flex/FlexTestSupport.h"

namespace velmo {

namespace {

// Reads markup dictionaries as an element of a document would be read.
struct Markup {
    // The reader gets the address of `dictionary`, so the dictionary must outlive the reader. The
    // helpers keep theirs alive for the whole call.
    VelmoFlexMarkupReader read(const kit::Value& dictionary) {
        return VelmoFlexMarkupReader(&dictionary, document, diagnostics);
    }
    VelmoFlexDiagnostics diagnostics;
    VelmoFlexMarkupPath document;
};

// The element is an empty dictionary, so only the array and the optional group properties shape
// the result. An empty `properties` passes nullptr, meaning no group properties.
std::shared_ptr<kit::AnimationGroup> group(const std::string& animations,
                                           const std::string& properties = "") {
    Markup markup;
    kit::Value array = json(animations), element = kit::Value::dictionary({});
    if (properties.empty()) {
        return VelmoFlexMarkupAnimations::animationGroupFromArray(array, nullptr,
                                                                  markup.read(element));
    }
    kit::Value dictionary = json(properties);
    return VelmoFlexMarkupAnimations::animationGroupFromArray(array, &dictionary,
                                                              markup.read(element));
}

// Each call uses a fresh Markup, so diagnostics do not build up across calls.
std::shared_ptr<kit::KeyframeAnimation> keyframeFrom(const kit::Value& entry) {
    Markup markup;
    return VelmoFlexMarkupAnimations::keyframeAnimationFromDictionary(markup.read(entry));
}

std::shared_ptr<kit::BasicAnimation> basicFrom(const kit::Value& entry) {
    Markup markup;
    return VelmoFlexMarkupAnimations::basicAnimationFromDictionary(markup.read(entry));
}

// A bare entry gets 0 → 1, a linear curve, 0.25 s, one repeat, speed 1, removal on completion and
// the "removed" fill mode. Its group gets the same duration and begins at 0.
TEST(VelmoFlexMarkupAnimationsTest, ABareBasicEntryFadesInOverAQuarterSecond) {
    auto built = group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])");
    ASSERT_TRUE(built);
    ASSERT_EQ(built->animations.size(), 1u);
    auto* basic = dynamic_cast<kit::BasicAnimation*>(built->animations[0].get());
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->keyPath, "opacity");
    EXPECT_EQ(basic->fromValue, kit::AnimationValue(0.0));
    EXPECT_EQ(basic->toValue, kit::AnimationValue(1.0));
    EXPECT_EQ(basic->timingFunction, kit::MediaTimingFunction::linear());
    EXPECT_EQ(basic->duration, 0.25);
    EXPECT_EQ(basic->repeatCount, 1);
    EXPECT_EQ(basic->speed, 1);
    EXPECT_TRUE(basic->removedOnCompletion);
    EXPECT_FALSE(basic->autoreverses);
    EXPECT_EQ(basic->fillMode, kit::FillMode::Removed);
    EXPECT_EQ(built->duration, 0.25);
    EXPECT_EQ(built->repeatCount, 1);
    EXPECT_EQ(built->speed, 1);
    EXPECT_EQ(built->beginTime, 0);
    EXPECT_EQ(built->fillMode, kit::FillMode::Removed);
}

// The group's duration is the latest end among its children. Each case shows one term: a begin
// time adds (0.5 + 1 = 1.5), repeats multiply (2 × 2 = 4), speed divides (1 / 2 = 0.5) and a time
// offset adds (1 + 0.5 = 1.5). Group properties override the result, and the end is narrowed to a
// float.
TEST(VelmoFlexMarkupAnimationsTest, TheGroupLastsUntilItsLastChildEnds) {
    static const struct {
        const char* name;
        const char* animations;
        const char* properties;
        double expected;
    } cases[] = {
        {"begin time and repeats", R"([{"t":"B","kp":"opacity","vt":"F","d":1,"bt":0.5},
           {"t":"B","kp":"opacity","vt":"F","d":2,"rc":2}])",
         "", 4.0},
        {"order does not matter", R"([{"t":"B","kp":"opacity","vt":"F","d":2,"rc":2},
           {"t":"B","kp":"opacity","vt":"F","d":1,"bt":0.5}])",
         "", 4.0},
        {"speed divides", R"([{"t":"B","kp":"opacity","vt":"F","d":1,"s":2}])", "", 0.5},
        {"time offset adds", R"([{"t":"B","kp":"opacity","vt":"F","d":1,"to":0.5}])", "", 1.5},
        {"autoreverse is not counted", R"([{"t":"B","kp":"opacity","vt":"F","d":1,"ar":1}])", "",
         1.0},
        {"a later shorter child keeps the end",
         R"([{"t":"B","kp":"opacity","vt":"F","d":3},{"t":"B","kp":"opacity","vt":"F","d":1}])", "",
         3.0},
        {"the properties override", R"([{"t":"B","kp":"opacity","vt":"F","d":1}])", R"({"d": 10})",
         10.0},
        {"end narrowed to a float", R"([{"t":"B","kp":"opacity","vt":"F","d":0.1,"rc":3}])", "",
         double(float(double(0.1f) * double(3.0f)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = group(c.animations, c.properties);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->duration, c.expected);
    }
}

// A NaN running end loses to any later child's end, so the following 2 s child gives 2. A non-zero
// duration at speed 0 is 1 / 0, which is infinite.
TEST(VelmoFlexMarkupAnimationsTest, ANotANumberEndReplacesTheRunningEnd) {
    // Speed 0 with a zero numerator is 0/0: the end becomes NaN, and the next child's end
    // replaces a NaN end again.
    auto stopped = group(R"([{"t":"B","kp":"opacity","vt":"F","d":0,"s":0}])");
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(std::isnan(stopped->duration));
    auto recovered = group(R"([{"t":"B","kp":"opacity","vt":"F","d":0,"s":0},
                               {"t":"B","kp":"opacity","vt":"F","d":2}])");
    EXPECT_EQ(recovered->duration, 2.0);
    auto endless = group(R"([{"t":"B","kp":"opacity","vt":"F","d":1,"s":0}])");
    EXPECT_TRUE(std::isinf(endless->duration));
}

// Key times must give one number per value, starting at 0 and ending at 1. Timing functions must
// be one fewer than the values, one between each two. Either key, when present but not an array,
// rejects the entry, and an empty values array builds nothing.
TEST(VelmoFlexMarkupAnimationsTest, KeyframeEntriesNeedConsistentKeyTimesAndTimingFunctions) {
    static const struct {
        const char* extra;
        bool built;
    } cases[] = {
        {"", true},
        {R"(, "kt": [0, 0.5, 1])", true},
        {R"(, "kt": [0.1, 0.5, 1])", false},
        {R"(, "kt": [0, 0.5, 0.9])", false},
        {R"(, "kt": [0, 1])", false},
        {R"(, "kt": [0, "0.5", 1])", false},
        {R"(, "kt": [])", false},
        {R"(, "kt": 1)", false},
        {R"(, "tfs": ["i", "o"])", true},
        {R"(, "tfs": ["i", "o", "l"])", false},
        {R"(, "tfs": ["i", 2])", false},
        {R"(, "tfs": "io")", false},
        {R"(, "kt": [0, 0.5, 1], "tfs": ["i", "o"])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        kit::Value entry =
            json(std::string(R"({"t":"K","kp":"opacity","vt":"F","vs":[0,1,0.5])") + c.extra + "}");
        EXPECT_EQ(keyframeFrom(entry) != nullptr, c.built);
    }
    kit::Value empty = json(R"({"t":"K","kp":"opacity","vt":"F","vs":[],"tfs":[]})");
    EXPECT_FALSE(keyframeFrom(empty));
}

// A JSON true or false is the number 1 or 0 wherever a key time is read.
TEST(VelmoFlexMarkupAnimationsTest, BooleanKeyTimesCountAsOneAndZero) {
    // A key-time array starting with true (1) or ending with false (0) breaks the 0-to-1 rule and
    // builds nothing, and null is no number. Equal neighbours such as 1, 1 are accepted.
    static const struct {
        const char* keyTimes;
        std::optional<std::vector<double>> built;  // nullopt: no animation
    } cases[] = {
        {"[false, 0.5, true]", std::vector<double>{0, 0.5, 1}},
        {"[0, false, true]", std::vector<double>{0, 0, 1}},
        {"[false, true, 1]", std::vector<double>{0, 1, 1}},
        {"[true, 0.5, 1]", std::nullopt},
        {"[0, 0.5, false]", std::nullopt},
        {"[0, null, 1]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyTimes);
        auto keyframe = keyframeFrom(
            json(std::string(R"({"t":"K","kp":"opacity","vt":"F","vs":[0,1,0.5],"kt":)") +
                 c.keyTimes + "}"));
        EXPECT_EQ(keyframe != nullptr, c.built.has_value());
        if (keyframe) {
            EXPECT_EQ(keyframe->keyTimes, c.built);
        }
    }
}

// Values that cannot be read fall back instead of dropping the entry: the letters "x" read as 0,
// and the one-element array takes 1.0. Per-segment timing functions "i" and "io" are kept, and the
// single timingFunction stays unset. An unknown value type still builds the animation, with no
// values.
TEST(VelmoFlexMarkupAnimationsTest, KeyframeValuesTakeTheToDefaultWhenUnreadable) {
    kit::Value entry = json(
        R"({"t":"K","kp":"opacity","vt":"F","vs":[0.5,"x",[1]],"kt":[0,0.25,1],"tfs":["i","io"]})");
    auto keyframe = keyframeFrom(entry);
    ASSERT_TRUE(keyframe);
    ASSERT_EQ(keyframe->values.size(), 3u);
    EXPECT_EQ(keyframe->values[0], kit::AnimationValue(0.5));
    EXPECT_EQ(keyframe->values[1], kit::AnimationValue(0.0));  // a string of letters reads 0
    EXPECT_EQ(keyframe->values[2], kit::AnimationValue(1.0));
    EXPECT_EQ(keyframe->keyTimes, (std::vector<double>{0, 0.25, 1}));
    EXPECT_EQ(keyframe->timingFunctions,
              (std::vector<kit::MediaTimingFunction>{kit::MediaTimingFunction::easeIn(),
                                                     kit::MediaTimingFunction::easeInEaseOut()}));
    EXPECT_FALSE(keyframe->timingFunction);

    kit::Value unknownType = json(R"({"t":"K","kp":"opacity","vt":"Z","vs":[1,2]})");
    auto valueless = keyframeFrom(unknownType);
    ASSERT_TRUE(valueless);
    EXPECT_TRUE(valueless->values.empty());
}

// Entries with an unknown type, no type, no dictionary or no key path are skipped, leaving one
// child of 2 s. A group whose entries are all unusable, including a keyframe entry without values,
// is null, and so is an empty array.
TEST(VelmoFlexMarkupAnimationsTest, UnusableEntriesAreSkippedAndAnEmptyGroupIsNone) {
    auto built = group(R"([{"t":"X"}, {"kp":"opacity"}, 7, {"t":"B","vt":"F"},
                          {"t":"B","kp":"opacity","vt":"F","d":2}])");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->animations.size(), 1u);
    EXPECT_EQ(built->duration, 2.0);
    EXPECT_FALSE(group(R"([{"t":"X"}, 3, {"t":"K","kp":"opacity","vt":"F"}])"));
    EXPECT_FALSE(group("[]"));
}

// The sixteen "T3" numbers fill the matrix in row order: index 11 is m34 and index 12 is m41.
// Values pass through float, so m34 equals double(-0.002f). With no "tv", the animation runs to
// the identity. An unknown value type leaves both ends unset but keeps the animation.
TEST(VelmoFlexMarkupAnimationsTest, AThreeDimensionalFromValueAnimatesToTheIdentity) {
    kit::Value entry = json(
        R"({"t":"B","kp":"transform","vt":"T3","fv":[1,0,0,0, 0,1,0,0, 0,0,1,-0.002, 10,20,0,1]})");
    auto basic = basicFrom(entry);
    ASSERT_TRUE(basic);
    auto from = std::get<kit::Transform3D>(*basic->fromValue);
    EXPECT_EQ(from.m34, double(-0.002f));
    EXPECT_EQ(from.m41, 10);
    EXPECT_EQ(std::get<kit::Transform3D>(*basic->toValue), kit::Transform3D::identity());

    kit::Value unknownType = json(R"({"t":"B","kp":"opacity","vt":"?"})");
    auto valueless = basicFrom(unknownType);
    ASSERT_TRUE(valueless);
    EXPECT_FALSE(valueless->fromValue);
    EXPECT_FALSE(valueless->toValue);
}

TEST(VelmoFlexMarkupAnimationsTest, TooManyAnimationsOrKeyframesAreCut) {
    std::string many = "[";
    // Five entries past the cap: only the first kMaxAnimationsPerElement are kept.
    for (size_t i = 0; i < VelmoFlexAd::kMaxAnimationsPerElement + 5; ++i) {
        many += std::string(i ? "," : "") + R"({"t":"B","kp":"opacity","vt":"F"})";
    }
    many += "]";
    EXPECT_EQ(group(many)->animations.size(), VelmoFlexAd::kMaxAnimationsPerElement);

    std::string frames;
    // Runs kMaxKeyframes + 1 times, one value over the cap. The whole keyframe entry is then
    // dropped rather than cut.
    for (size_t i = 0; i <= VelmoFlexAd::kMaxKeyframes; ++i) {
        frames += std::string(i ? "," : "") + "0";
    }
    kit::Value entry = json(R"({"t":"K","kp":"opacity","vt":"F","vs":[)" + frames + "]}");
    EXPECT_FALSE(keyframeFrom(entry));
}

}  // namespace

}  // namespace velmo
