/*
 * Checks how markup values parsed from JSON become rects, points, sizes, colours, transforms,
 * scalars, timing codes and boxed animation values through the static VelmoFlexMarkupValues
 * readers. Each reader takes a pointer to a kit::Value and a default. The tests pin down when the
 * whole default comes back instead of a partial read. Table-driven cases run each input through
 * json() from the test support header, and SCOPED_TRACE labels any failure with its markup. The
 * last test passes the default to and from providers of VelmoFlexMarkupAnimations to show where a
 * missing value is filled from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "adclient/flex/VelmoFlexMarkupAnimations.h"
#include "adclient/flex/VelmoFlexMarkupValues.h"
#include "tests/adclient/flex/FlexTestSupport.h"

namespace velmo {

namespace {

// Differs from every expected parse below, so a case that wrongly falls back to the default cannot
// match by chance.
const kit::Rect kDefaultRect = kit::Rect::make(1, 2, 3, 4);

// A rect needs at least four elements, each a number, numeric string or boolean, and extra
// elements are ignored. Three elements, a non-array, or any element that is an array, null or
// object give the default rect whole, never a mix of read and default fields.
TEST(VelmoFlexMarkupValuesTest, ArrayKindsReadAllElementsOrGiveTheDefaultWhole) {
    static const struct {
        const char* markup;
        kit::Rect expected;
    } cases[] = {
        {"[10, 20, 300, 40]", kit::Rect::make(10, 20, 300, 40)},
        {R"(["10", "20", "300", "40"])", kit::Rect::make(10, 20, 300, 40)},
        {"[10, 20, 300, 40, 99]", kit::Rect::make(10, 20, 300, 40)},
        {"[true, false, 1, 1]", kit::Rect::make(1, 0, 1, 1)},
        {"[10, 20, 300]", kDefaultRect},
        {R"("10,20,300,40")", kDefaultRect},
        {R"({"x": 10})", kDefaultRect},
        {"[10, 20, [300], 40]", kDefaultRect},
        {"[10, 20, null, 40]", kDefaultRect},
        {"[10, 20, {}, 40]", kDefaultRect},
        {"[0.1, 0, 0, 0]", kit::Rect::make(double(0.1f), 0, 0, 0)},
    };
    // The last case shows elements pass through float precision: 0.1 comes back as double(0.1f),
    // about 0.100000001, not the double 0.1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        kit::Value value = json(c.markup);
        EXPECT_EQ(VelmoFlexMarkupValues::rectWithValue(&value, kDefaultRect), c.expected);
    }
    // A null pointer stands for absent markup and gives the default.
    EXPECT_EQ(VelmoFlexMarkupValues::rectWithValue(nullptr, kDefaultRect), kDefaultRect);
}

TEST(VelmoFlexMarkupValuesTest, PointsSizesColoursAndTransforms) {
    kit::Value two = json("[3, 4]"), one = json("[3]");
    EXPECT_EQ(VelmoFlexMarkupValues::pointWithValue(&two, {}), (kit::Point{3, 4}));
    // One element is too short for a point, so the {9, 9} default comes back whole rather than {3,
    // 9}.
    EXPECT_EQ(VelmoFlexMarkupValues::pointWithValue(&one, {9, 9}), (kit::Point{9, 9}));
    // A size reads the same two elements, as width then height.
    EXPECT_EQ(VelmoFlexMarkupValues::sizeWithValue(&two, {}), (kit::Size{3, 4}));

    kit::Value red = json("[1, 0, 0, 0.5]"), unscaled = json("[255, 0, 0, 1]");
    kit::Value three = json("[1, 0, 0]");
    EXPECT_EQ(VelmoFlexMarkupValues::colorWithValue(&red, std::nullopt),
              kit::Color::colorWithRed(1, 0, 0, 0.5));
    // Components are not scaled: 255 stays 255 rather than being divided down to 1.
    EXPECT_EQ(VelmoFlexMarkupValues::colorWithValue(&unscaled, std::nullopt)->red, 255);
    // Three components are not enough for a colour, so alpha is required and the default, here
    // nullopt, comes back.
    EXPECT_EQ(VelmoFlexMarkupValues::colorWithValue(&three, std::nullopt), std::nullopt);
    EXPECT_EQ(VelmoFlexMarkupValues::colorWithValue(&three, kit::Color::white()),
              kit::Color::white());

    kit::Value six = json("[1, 2, 3, 4, 5, 6]"), five = json("[1, 2, 3, 4, 5]");
    // An affine transform takes six elements in order; five give the default.
    EXPECT_EQ(VelmoFlexMarkupValues::affineTransformWithValue(&six, {}),
              (kit::AffineTransform{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(VelmoFlexMarkupValues::affineTransformWithValue(&five, {}), kit::AffineTransform{});

    kit::Value sixteen = json("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]");
    // The sixteen elements fill the matrix row by row: m14 is the fourth element and m21 the
    // fifth.
    kit::Transform3D m = VelmoFlexMarkupValues::transform3DWithValue(&sixteen, {});
    EXPECT_EQ(m.m11, 1);
    EXPECT_EQ(m.m14, 4);
    EXPECT_EQ(m.m21, 5);
    EXPECT_EQ(m.m34, 12);
    EXPECT_EQ(m.m44, 16);
    kit::Value fifteen = json("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]");
    // Fifteen elements fall back to the default-constructed transform, which is the identity.
    EXPECT_TRUE(VelmoFlexMarkupValues::transform3DWithValue(&fifteen, {}).isIdentity());
}

// Strings parse as a numeric prefix: leading spaces and a sign are taken, trailing junk is dropped
// and "abc" reads as 0. Integers truncate toward zero and saturate at the int limits. A string
// bool is true when it starts with y or t in either case, or when it holds a non-zero digit after
// any leading zeros, as the cases show.
TEST(VelmoFlexMarkupValuesTest, ScalarsFollowTheStringConversions) {
    static const struct {
        const char* markup;
        float asFloat;
        int asInteger;
        bool asBool;
    } cases[] = {
        {"2.5", 2.5f, 2, true},
        {R"("2.5")", 2.5f, 2, true},
        {R"("  -7.25xyz")", -7.25f, -7, true},
        {R"("+3")", 3, 3, true},
        {R"("abc")", 0, 0, false},
        {R"("yes")", 0, 0, true},
        {R"("True")", 0, 0, true},
        {R"("007")", 7, 7, true},
        {R"("000")", 0, 0, false},
        {R"("no")", 0, 0, false},
        {R"("false")", 0, 0, false},
        {R"("")", 0, 0, false},
        {"2", 2, 2, true},
        {"0", 0, 0, false},
        {"true", 1, 1, true},
        {"false", 0, 0, false},
        {"1e10", 1e10f, 2147483647, true},
        {"-1e10", -1e10f, -2147483647 - 1, true},
        {R"("99999999999")", 1e11f, 2147483647, true},
        {"0.1", 0.1f, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        // Each markup is parsed as the sole element of an array and then taken out, so bare
        // scalars and quoted strings reach the readers the same way.
        kit::Value value = json(std::string("[") + c.markup + "]")[0];
        EXPECT_EQ(VelmoFlexMarkupValues::floatWithValue(&value, 42), c.asFloat);
        EXPECT_EQ(VelmoFlexMarkupValues::integerWithValue(&value, 42), c.asInteger);
        EXPECT_EQ(VelmoFlexMarkupValues::boolWithValue(&value, false), c.asBool);
    }
    // Arrays, objects and null are not scalars, so each reader returns its own default: 42, or
    // true for the bool.
    for (const char* other : {"[1]", "{}", "null"}) {
        SCOPED_TRACE(other);
        kit::Value value = json(std::string("[") + other + "]")[0];
        EXPECT_EQ(VelmoFlexMarkupValues::floatWithValue(&value, 42), 42);
        EXPECT_EQ(VelmoFlexMarkupValues::integerWithValue(&value, 42), 42);
        EXPECT_EQ(VelmoFlexMarkupValues::boolWithValue(&value, true), true);
    }
    EXPECT_EQ(VelmoFlexMarkupValues::floatWithValue(nullptr, 0.25f), 0.25f);
}

// A number too small for a double is zero, keeping its sign; one too large is an infinity.
TEST(VelmoFlexMarkupValuesTest, NumberStringsOutOfRangeReadAsZeroOrInfinity) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"1e-400", 0.0f},     {"-1e-400", -0.0f},     {" .5e-400xyz", 0.0f}, {"0.00001e-320", 0.0f},
        {"1e400", kInfinity}, {"-1e400", -kInfinity}, {"1.5e3", 1500.0f},    {"-2.5e-3", -0.0025f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Assigning the text makes a string value, so these go through the string conversion
        // rather than number parsing.
        kit::Value value = c.text;
        float number = VelmoFlexMarkupValues::floatWithValue(&value, 42);
        EXPECT_EQ(number, c.expected);
        // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign of a zero result is checked
        // separately.
        EXPECT_EQ(std::signbit(number), std::signbit(c.expected));
    }
    // A colour component goes through the same conversion, so an underflowing string reads as 0
    // and the colour is still built rather than falling back.
    kit::Value black = json(R"(["1e-400", 0, 0, 1])");
    EXPECT_EQ(VelmoFlexMarkupValues::colorWithValue(&black, std::nullopt),
              kit::Color::colorWithRed(0, 0, 0, 1));
}

TEST(VelmoFlexMarkupValuesTest, CodesPickTheFirstEqualEntryElseTheDefault) {
    // Matching is exact and case-sensitive: "IO" does not match "io", and a number is not a code,
    // so both fall to the default. The default is itself a code decoded through the same table.
    kit::Value io = "io", upper = "IO", number = 3.0, fb = "fb", unknown = "x";
    EXPECT_EQ(VelmoFlexMarkupValues::timingFunctionWithValue(&io, "l"),
              kit::MediaTimingFunction::easeInEaseOut());
    EXPECT_EQ(VelmoFlexMarkupValues::timingFunctionWithValue(&upper, "o"),
              kit::MediaTimingFunction::easeOut());
    EXPECT_EQ(VelmoFlexMarkupValues::timingFunctionWithValue(&number, "i"),
              kit::MediaTimingFunction::easeIn());
    // With no value the default code "l" decides, giving linear.
    EXPECT_EQ(VelmoFlexMarkupValues::timingFunctionWithValue(nullptr, "l"),
              kit::MediaTimingFunction::linear());
    EXPECT_EQ(VelmoFlexMarkupValues::fillModeWithValue(&fb, "r"), kit::FillMode::Both);
    // An unknown code "x" falls back to the default "r".
    EXPECT_EQ(VelmoFlexMarkupValues::fillModeWithValue(&unknown, "r"), kit::FillMode::Removed);
    EXPECT_EQ(VelmoFlexMarkupValues::fillModeWithValue(nullptr, "b"), kit::FillMode::Backwards);
}

TEST(VelmoFlexMarkupValuesTest, ValueOfTypeBoxesByCodeAndAsksTheProvider) {
    auto to = &VelmoFlexMarkupAnimations::defaultAnimationToValueWithValueType;
    auto from = &VelmoFlexMarkupAnimations::defaultAnimationFromValueWithValueType;
    // Unknown type codes, including the lowercase "f", box nothing.
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("Q", nullptr, to), std::nullopt);
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("f", nullptr, to), std::nullopt);
    // With no value, the provider passed in supplies the fallback for the type: 1.0 from the
    // to-provider, 0.0 from the from-provider.
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("F", nullptr, to), kit::AnimationValue(1.0));
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("F", nullptr, from), kit::AnimationValue(0.0));
    kit::Value half = "0.5";
    // A numeric string is read through the float conversion.
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("F", &half, to), kit::AnimationValue(0.5));
    kit::Value rect = json("[1, 2, 3, 4]");
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("R", &rect, to),
              kit::AnimationValue(kit::Rect::make(1, 2, 3, 4)));
    // A point or a size reads only the first two elements, so the four-element rect array still
    // gives {1, 2}.
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("P", &rect, to),
              kit::AnimationValue(kit::Point{1, 2}));
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("S", &rect, to),
              kit::AnimationValue(kit::Size{1, 2}));
    kit::Value affine = json("[2, 0, 0, 2, 5, 6]");
    // An affine value is boxed as the 3D transform it embeds in, not as a 2D transform.
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("AT", &affine, to),
              kit::AnimationValue(
                  kit::Transform3D::makeAffineTransform(kit::AffineTransform{2, 0, 0, 2, 5, 6})));
    // Four elements are too few for a 3D transform, so the identity is boxed.
    EXPECT_EQ(VelmoFlexMarkupValues::valueOfType("T3", &rect, to),
              kit::AnimationValue(kit::Transform3D::identity()));
}

}  // namespace

}  // namespace velmo
