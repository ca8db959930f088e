/*
 * Checks how layers turn timed animations into presented values. It covers begin time, offset,
 * speed, repeats, autoreverse and fill, keyframes, groups, stop callbacks, transactions, transform
 * interpolation and the affine fit of perspective transforms. Every test starts from a fresh
 * `ManualClock` on the main run loop and a 100×100 view, so times are absolute seconds on that
 * clock. Values are read through `presentation(time)`, which the tests compare against the layer's
 * model values. Table-driven tests call `SetUp()` once per case so that each case gets its own
 * clock and view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "kit/core/RunLoop.h"
#include "kit/ui/Layer.h"
#include "kit/ui/LayerAnimation.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewRenderer.h"

namespace kit {
namespace {

// Fixture with a fresh manual clock and a 100×100 view at the origin. Its model opacity is 1 and
// its model position is (50, 50).
class LayerAnimationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Swapping in a new `ManualClock` restarts the main run loop's time at zero, so
        // `addAnimation` stamps times from a known base.
        RunLoop::main().resetForTesting(std::make_shared<ManualClock>());
        view = View::create(Rect::make(0, 0, 100, 100));
    }
    // Resets the clock again so that no test's timers or time leak into the next one.
    void TearDown() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }

    // Reads the opacity the layer would show at `time`, with every animation applied.
    double opacityAt(double time) { return view->layer().presentation(time).opacity; }

    // Builds an opacity animation with only its values and duration set; other timing fields keep
    // their defaults.
    std::shared_ptr<BasicAnimation> fade(double from, double to, double duration) {
        auto animation = BasicAnimation::create("opacity");
        animation->fromValue = from;
        animation->toValue = to;
        animation->duration = duration;
        return animation;
    }

    std::shared_ptr<View> view;
};

// Each case varies one or two timing fields on a linear 0→1 fade of 1 s with `removedOnCompletion`
// off. For example, with `repeatCount` 2, time 1.25 is 0.25 s into the second cycle, which shows
// 0.25. With `timeOffset` 0.25, time 0.5 maps to local time 0.75. With speed 2, time 0.25 maps to
// 0.5. With autoreverse and one repeat, 1.25 is 0.25 s back from the end, which shows 0.75. With
// 1.5 repeats and forwards fill, the value freezes at 0.5.
TEST_F(LayerAnimationTest, TimingPropertiesShapeTheLocalTime) {
    // Fields left out keep the animation's defaults.
    static const struct {
        const char* name;
        double beginTime = 0, timeOffset = 0, repeatCount = 0, speed = 1;
        bool autoreverses = false;
        FillMode fill = FillMode::Removed;
        double at;
        double expected;  // opacity shown; the model value is 1
    } cases[] = {
        {.name = "halfway", .at = 0.5, .expected = 0.5},
        {.name = "before the begin time", .beginTime = 2, .at = 1, .expected = 1},
        {.name = "before with backwards fill",
         .beginTime = 2,
         .fill = FillMode::Backwards,
         .at = 1,
         .expected = 0},
        {.name = "after the end", .at = 1.5, .expected = 1},
        {.name = "after the end, forwards fill",
         .fill = FillMode::Forwards,
         .at = 1.5,
         .expected = 1},
        {.name = "second repeat", .repeatCount = 2, .at = 1.25, .expected = 0.25},
        {.name = "autoreverse on the way back",
         .repeatCount = 1,
         .autoreverses = true,
         .at = 1.25,
         .expected = 0.75},
        {.name = "autoreverse ends at the start",
         .repeatCount = 1,
         .autoreverses = true,
         .fill = FillMode::Forwards,
         .at = 5,
         .expected = 0},
        {.name = "half a repeat",
         .repeatCount = 1.5,
         .fill = FillMode::Forwards,
         .at = 9,
         .expected = 0.5},
        {.name = "time offset", .timeOffset = 0.25, .at = 0.5, .expected = 0.75},
        {.name = "double speed", .speed = 2, .at = 0.25, .expected = 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling `SetUp()` here gives every case a fresh clock and view, so animations from
        // earlier cases do not pile up on the layer.
        SetUp();
        auto animation = fade(0, 1, 1);
        animation->toValue = 1.0;
        animation->fromValue = 0.0;
        animation->beginTime = c.beginTime;
        animation->timeOffset = c.timeOffset;
        animation->repeatCount = c.repeatCount;
        animation->speed = c.speed;
        animation->autoreverses = c.autoreverses;
        animation->fillMode = c.fill;
        // Keeping the finished animation lets the fill-mode cases be observed after the end. With
        // `Removed` fill the model value of 1 shows again.
        animation->removedOnCompletion = false;
        animation->timingFunction = MediaTimingFunction::linear();
        if (c.beginTime == 0) {
            animation->beginTime = 1e-9;  // absolute, so the cases share one time base
        }
        view->layer().addAnimation(animation, "fade");
        // The extra 1e-9 matches the nonzero begin time above, so `c.at` is measured from the
        // animation's start.
        EXPECT_NEAR(opacityAt(c.at + 1e-9), c.expected, 1e-6);
    }
}

TEST_F(LayerAnimationTest, KeyframesWithKeyTimesAndPerSegmentTimingFunctions) {
    auto pulse = KeyframeAnimation::create("transform");
    pulse->values = {Transform3D::identity(), Transform3D::makeScale(1.4, 1.4, 1),
                     Transform3D::makeScale(0.001, 0.001, 1)};
    pulse->keyTimes = std::vector<double>{0, 0.2, 1};
    pulse->timingFunctions = {MediaTimingFunction::linear(), MediaTimingFunction::linear()};
    pulse->duration = 0.5;
    view->layer().addAnimation(pulse, "VelmoPulseAnimation");
    // The affine `a` entry is the x scale, because these transforms only scale.
    auto scaleAt = [&](double t) { return view->layer().presentation(t).transform.affine().a; };
    EXPECT_NEAR(scaleAt(0.05), 1.2, 1e-9);
    EXPECT_NEAR(scaleAt(0.1), 1.4, 1e-9);
    EXPECT_NEAR(scaleAt(0.3), 1.4 + (0.001 - 1.4) * 0.5, 1e-9);
    EXPECT_NEAR(scaleAt(0.6), 1, 1e-9);  // removed when finished: the model shows again
}

// The group starts at 10 and runs for 1 s; its children run on the group's local time. At 10.5 the
// move is 0.5 s into its 2 s, which gives 25. The late fade has not begun at 0.25 s into the group
// and has no backwards fill, so the model opacity 1 shows. Past 11 the group is over, even though
// the move's own 2 s are not, and the model x of 50 returns.
TEST_F(LayerAnimationTest, GroupRunsChildrenOnItsOwnTimeAndCutsThemAtItsDuration) {
    auto move = BasicAnimation::create("position.x");
    move->fromValue = 0.0;
    move->toValue = 100.0;
    move->duration = 2;
    move->timingFunction = MediaTimingFunction::linear();
    auto lateFade = fade(0, 1, 1);
    lateFade->beginTime = 0.5;
    auto group = AnimationGroup::create();
    group->animations = {move, lateFade};
    group->duration = 1;
    group->beginTime = 10;
    // An empty key stores the animation without listing it in `animationKeys()`; `hasAnimations()`
    // still counts it.
    view->layer().addAnimation(group, "");
    auto at = [&](double t) { return view->layer().presentation(t); };
    EXPECT_NEAR(at(10.5).position.x, 25, 1e-9);
    EXPECT_DOUBLE_EQ(at(10.25).opacity, 1);  // the child has not begun inside the group
    EXPECT_LT(at(10.75).opacity, 1);
    EXPECT_DOUBLE_EQ(at(11.5).position.x, 50);           // the group has ended: back to the model
    EXPECT_TRUE(view->layer().animationKeys().empty());  // added without a key
    EXPECT_TRUE(view->layer().hasAnimations());
}

// Replacing key "c" and removing key "b" both stop their animations unfinished. The test expects
// these reports to be queued until the run loop turns. Then "a" reaches its end at 1 s and is
// reported finished, and is dropped because `removedOnCompletion` keeps its default. The
// replacement under "c" lasts 5 s, so it is still stored at time 2.
TEST_F(LayerAnimationTest, DidStopReportsTheEndOnceAndRemovalAsUnfinished) {
    std::vector<std::pair<std::string, bool>> stops;
    auto report = [&](const char* name) {
        // Captures `name` by value, because each returned callback outlives the call to `report`.
        return [&stops, name](Animation&, bool finished) { stops.push_back({name, finished}); };
    };
    auto ends = fade(0, 1, 1);
    ends->didStop = report("ends");
    auto removed = fade(0, 1, 1);
    removed->didStop = report("removed");
    auto replaced = fade(0, 1, 1);
    replaced->didStop = report("replaced");
    view->layer().addAnimation(ends, "a");
    view->layer().addAnimation(removed, "b");
    view->layer().addAnimation(replaced, "c");
    view->layer().addAnimation(fade(1, 0, 5), "c");
    view->layer().removeAnimationForKey("b");
    EXPECT_TRUE(stops.empty());  // removals are reported from the run loop
    EXPECT_EQ(view->layer().animationKeys(), (std::vector<std::string>{"a", "c"}));
    // `advance(0)` turns the loop without moving time, which delivers the queued removal reports
    // before anything can end.
    RunLoop::main().advance(0);
    RunLoop::main().advance(2);
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, bool>>{
                         {"replaced", false}, {"removed", false}, {"ends", true}}));
    EXPECT_EQ(view->layer().animationForKey("a"), nullptr);
    ASSERT_NE(view->layer().animationForKey("c"), nullptr);
}

// A kept animation is reported once, as finished, at its end; removing it later adds no second
// report.
TEST_F(LayerAnimationTest, KeptAnimationThatEndedIsNotReportedAgainWhenRemoved) {
    std::vector<bool> stops;
    auto kept = fade(0, 1, 1);
    kept->removedOnCompletion = false;
    kept->didStop = [&](Animation&, bool finished) { stops.push_back(finished); };
    view->layer().addAnimation(kept, "kept");
    RunLoop::main().advance(2);
    ASSERT_NE(view->layer().animationForKey("kept"), nullptr);
    view->layer().removeAnimationForKey("kept");
    RunLoop::main().advance(0);
    EXPECT_EQ(stops, std::vector<bool>{true});
}

// Both fades end at 0.5 s. The first callback resets the fixture's only strong reference to the
// view, which destroys the view while its animations are being ended. The test expects the second
// fade to go unreported then, and no crash.
TEST_F(LayerAnimationTest, DidStopMayDestroyTheAnimatedView) {
    std::weak_ptr<View> weakView = view;
    int calls = 0;
    auto pulse = fade(0, 1, 0.5);
    pulse->didStop = [&](Animation&, bool finished) {
        ++calls;
        EXPECT_TRUE(finished);
        view.reset();
    };
    auto other = fade(0, 1, 0.5);
    other->didStop = [&](Animation&, bool) { ++calls; };
    view->layer().addAnimation(pulse, "VelmoPulseAnimation");
    view->layer().addAnimation(other, "other");
    RunLoop::main().advance(1);
    EXPECT_TRUE(weakView.expired());
    EXPECT_EQ(calls, 1);  // the second one ended with its view: nobody is told
}

// `addAnimation` stores its own copy, stamped with the current time (3 here) when the begin time
// is 0. Changing the caller's object afterwards changes neither the stored values nor what is
// shown.
TEST_F(LayerAnimationTest, AddedAnimationIsACopyStartingNow) {
    RunLoop::main().advance(3);
    auto animation = fade(0, 1, 1);
    view->layer().addAnimation(animation, "fade");
    animation->toValue = 0.0;
    auto stored = view->layer().animationForKey("fade");
    EXPECT_NE(stored, animation);
    EXPECT_DOUBLE_EQ(stored->beginTime, 3);
    EXPECT_DOUBLE_EQ(animation->beginTime, 0);
    // The loose tolerance allows for the fade's default timing curve, which need not be linear at
    // the midpoint.
    EXPECT_NEAR(opacityAt(3.5), 0.5, 0.1);
}

// Inside a transaction, animations added at different clock times share the transaction's start
// time, here 0, not 0.5.
TEST_F(LayerAnimationTest, TransactionGivesAnimationsOneBeginTime) {
    AnimationTransaction::begin();
    view->layer().addAnimation(fade(0, 1, 1), "one");
    RunLoop::main().advance(0.5);
    view->layer().addAnimation(fade(0, 1, 1), "two");
    AnimationTransaction::commit();
    EXPECT_DOUBLE_EQ(view->layer().animationForKey("two")->beginTime, 0);
}

// A key path the renderer does not draw is still stored, and it is listed by
// `unsupportedKeyPaths()`.
TEST_F(LayerAnimationTest, UndrawnKeyPathsAreKeptAndReported) {
    auto corner = BasicAnimation::create("cornerRadius");
    corner->toValue = 5.0;
    view->layer().addAnimation(corner, "corner");
    EXPECT_NE(view->layer().animationForKey("corner"), nullptr);
    EXPECT_EQ(view->layer().unsupportedKeyPaths(), (std::vector<std::string>{"cornerRadius"}));
}

// A `byValue` of 2 radians on `transform.rotation.z`, linear over 1 s, reaches half of it (1
// radian) at 0.5 s.
TEST_F(LayerAnimationTest, TransformPartsAndByValues) {
    auto spin = BasicAnimation::create("transform.rotation.z");
    spin->byValue = 2.0;
    spin->timingFunction = MediaTimingFunction::linear();
    spin->duration = 1;
    view->layer().addAnimation(spin, "spin");
    auto transform = view->layer().presentation(0.5).transform.affine();
    EXPECT_NEAR(AffineDecomposition::of(transform).rotation, 1.0, 1e-9);
    // The ease-in-ease-out curve is symmetric about its midpoint, so 0.5 maps to 0.5.
    EXPECT_NEAR(MediaTimingFunction::easeInEaseOut().evaluate(0.5), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(MediaTimingFunction::defaultFunction().evaluate(1), 1);
}

// Each case runs a child on a 2 s group that starts at 10, where the child begins 0.5 s into the
// group and lasts 1 s. For example, at double speed, 10.5 is group time 1, which is child time
// 0.5. With two repeats, 13.25 is 1.25 s into the group's second cycle, so the child shows 0.75.
// With speed 0 and offset 1.25, the group's time stays at 1.25 at any moment, so the child shows
// 0.75 at 99.
TEST_F(LayerAnimationTest, ChildrenInsideAGroupFollowTheGroupsClock) {
    // A child fading 0 → 1 over 1 s from 0.5 s into a group of 2 s that starts at 10.
    static const struct {
        const char* name;
        FillMode childFill;
        double groupSpeed, groupOffset, groupRepeat;
        bool groupReverses;
        FillMode groupFill;
        double at;
        double expected;  // the model value is 1
    } cases[] = {
        {"child halfway", FillMode::Removed, 1, 0, 0, false, FillMode::Removed, 11, 0.5},
        {"before the child starts", FillMode::Removed, 1, 0, 0, false, FillMode::Removed, 10.25, 1},
        {"child fills backwards in the group", FillMode::Backwards, 1, 0, 0, false,
         FillMode::Removed, 10.25, 0},
        {"child over, removed", FillMode::Removed, 1, 0, 0, false, FillMode::Removed, 11.75, 1},
        {"child over, fills forwards", FillMode::Forwards, 1, 0, 0, false, FillMode::Removed, 11.75,
         1},
        {"group over cuts the child", FillMode::Forwards, 1, 0, 0, false, FillMode::Removed, 12.5,
         1},
        {"group fills forwards at its end", FillMode::Forwards, 1, 0, 0, false, FillMode::Forwards,
         20, 1},
        {"group at double speed", FillMode::Removed, 2, 0, 0, false, FillMode::Removed, 10.5, 0.5},
        {"group time offset", FillMode::Removed, 1, 0.75, 0, false, FillMode::Removed, 10.5, 0.75},
        {"group second repeat", FillMode::Removed, 1, 0, 2, false, FillMode::Removed, 13.25, 0.75},
        {"group autoreverse on the way back", FillMode::Removed, 1, 0, 1, true, FillMode::Removed,
         12.75, 0.75},
        {"group stopped at its offset", FillMode::Removed, 0, 1.25, 0, false, FillMode::Removed, 99,
         0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto child = fade(0, 1, 1);
        child->beginTime = 0.5;
        child->fillMode = c.childFill;
        child->timingFunction = MediaTimingFunction::linear();
        auto group = AnimationGroup::create();
        group->animations = {child};
        group->duration = 2;
        group->beginTime = 10;
        group->speed = c.groupSpeed;
        group->timeOffset = c.groupOffset;
        group->repeatCount = c.groupRepeat;
        group->autoreverses = c.groupReverses;
        group->fillMode = c.groupFill;
        // Keeps the group after it ends so that the group's own fill mode decides what shows at
        // 12.5 and 20.
        group->removedOnCompletion = false;
        view->layer().addAnimation(group, "group");
        EXPECT_NEAR(opacityAt(c.at), c.expected, 1e-9);
    }
}

// Compares the named curves with cubic Béziers from (0,0) to (1,1) that use the control points
// listed in the table. The progress step 1/64 is exact in binary, so the loop hits 1.0 exactly and
// takes 65 samples.
TEST_F(LayerAnimationTest, NamedCurvesAreSolvedAccurately) {
    // The curve's y at the parameter whose x is `progress`, found by fine bisection.
    auto reference = [](double c1x, double c1y, double c2x, double c2y, double progress) {
        // One coordinate of the cubic Bézier at parameter `s`; the start term is 0 and the end
        // term is s³.
        auto coordinate = [](double s, double p1, double p2) {
            double r = 1 - s;
            return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
        };
        double low = 0, high = 1;
        // Bisection relies on x growing with `s`, which holds for control x values in [0, 1].
        // After 200 halvings the interval is far below double precision.
        for (int i = 0; i < 200; ++i) {
            double mid = (low + high) / 2;
            (coordinate(mid, c1x, c2x) < progress ? low : high) = mid;
        }
        return coordinate((low + high) / 2, c1y, c2y);
    };
    static const struct {
        const char* name;
        MediaTimingFunction function;
        double c1x, c1y, c2x, c2y;
    } curves[] = {
        {"ease in", MediaTimingFunction::easeIn(), 0.42, 0, 1, 1},
        {"ease out", MediaTimingFunction::easeOut(), 0, 0, 0.58, 1},
        {"ease in ease out", MediaTimingFunction::easeInEaseOut(), 0.42, 0, 0.58, 1},
    };
    for (const auto& curve : curves) {
        SCOPED_TRACE(curve.name);
        for (double progress = 0.0; progress <= 1.0; progress += 1.0 / 64) {
            EXPECT_NEAR(curve.function.evaluate(progress),
                        reference(curve.c1x, curve.c1y, curve.c2x, curve.c2y, progress), 1e-7);
        }
    }
    EXPECT_DOUBLE_EQ(MediaTimingFunction::linear().evaluate(0.3), 0.3);
}

// Each case feeds a non-finite or zero timing value into both a child and its group, with `Both`
// fill so that a value is shown at every time. The test expects finite opacities at times 0, 0.5,
// 3 and 1e9, and an active duration that is not NaN.
TEST_F(LayerAnimationTest, NonFiniteTimingNeverYieldsANotANumberValue) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static const struct {
        const char* name;
        double duration, speed, repeatCount, timeOffset;
    } cases[] = {
        {"endless duration", inf, 1, 1, 0}, {"no duration", nan, 1, 1, 0},
        {"no speed", 1, nan, 1, 0},         {"stopped", 1, 0, 1, 0},
        {"endless repeats", 1, 1, inf, 0},  {"no offset", 1, 1, 1, nan},
        {"endless offset", 1, 1, 1, inf},   {"negative speed", 1, -1, 1, 0},
        {"endless speed", 1, inf, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto child = fade(0, 1, 1);
        child->duration = c.duration;
        child->speed = c.speed;
        child->repeatCount = c.repeatCount;
        child->timeOffset = c.timeOffset;
        child->fillMode = FillMode::Both;
        auto group = AnimationGroup::create();
        group->animations = {child};
        group->duration = c.duration;
        group->fillMode = FillMode::Both;
        view->layer().addAnimation(group, "group");
        for (double t : {0.0, 0.5, 3.0, 1e9}) {
            double opacity = opacityAt(t);
            EXPECT_TRUE(std::isfinite(opacity)) << t;
        }
        // Checks the group, whose duration is the case's duration.
        EXPECT_FALSE(std::isnan(group->activeDuration()));
    }
}

// `projectedAffine` fits a 2D affine transform to a 3D transform over a layer of the given size.
TEST_F(LayerAnimationTest, PerspectiveIsDrawnAsTheClosestAffineTransform) {
    // Without perspective the planar part is exact.
    auto planar = Transform3D::makeRotation(0.5, 0, 0, 1);
    // A rotation about z has no depth or perspective terms, so its affine part is returned
    // unchanged.
    EXPECT_EQ(ViewRenderer::projectedAffine(planar, {100, 50}), planar.affine());

    // A quarter turn about the vertical axis with perspective: the far edge shrinks, the near
    // edge grows; the fit keeps the centre, narrows the width by cos and keeps the average height.
    Transform3D perspective;
    perspective.m34 = -1.0 / 500;
    double angle = std::numbers::pi / 3;
    auto flip = Transform3D::makeRotation(angle, 0, 1, 0).concat(perspective);
    AffineTransform fit = ViewRenderer::projectedAffine(flip, {100, 50});
    // For a turn of π/3 about y, the edges at x = ±50 move to depths ±50·sin, which gives the w
    // values w0 and w1. Dividing by w shrinks one projected half-width and grows the other. The
    // fitted x scale is their total over the width of 100, and the shift is half their difference.
    double w0 = 1 + 50 * std::sin(angle) / 500, w1 = 1 - 50 * std::sin(angle) / 500;
    double x0 = 50 * std::cos(angle) / w0, x1 = 50 * std::cos(angle) / w1;
    EXPECT_NEAR(fit.a, (x0 + x1) / 100, 1e-12);
    EXPECT_NEAR(fit.d, (1 / w0 + 1 / w1) / 2, 1e-12);
    EXPECT_NEAR(fit.tx, (x0 - x1) / 2, 1e-12);
    EXPECT_NEAR(fit.b, 0, 1e-12);
    EXPECT_NEAR(fit.ty, 0, 1e-12);

    // A layer that reaches behind the eye is not drawn.
    Transform3D behind;
    // `m14` feeds x into the projective w, so w can reach zero or below across the layer. The test
    // expects a singular fit, with a zero determinant.
    behind.m14 = 0.1;
    AffineTransform hidden = ViewRenderer::projectedAffine(behind, {100, 50});
    EXPECT_EQ(hidden.a * hidden.d - hidden.b * hidden.c, 0);
}

// Interpolation of 3D transforms should decompose them, mix the parts and recompose them. Turns
// should take the shortest way, and the perspective should be kept.
TEST_F(LayerAnimationTest, ThreeDimensionalTransformsTurnAlongTheShortestArc) {
    Transform3D perspective;
    perspective.m34 = -1.0 / 500;
    auto flip = [&](double angle) {
        return Transform3D::makeRotation(angle, 0, 1, 0).concat(perspective);
    };
    auto near = [](const Transform3D& a, const Transform3D& b) {
        // Walks the 16 entries as one contiguous array starting at `m11`, which assumes that the
        // fields m11…m44 are laid out in that order.
        const double* x = &a.m11;
        const double* y = &b.m11;
        for (int i = 0; i < 16; ++i) {
            if (std::abs(x[i] - y[i]) > 1e-9) {
                return false;
            }
        }
        return true;
    };
    auto mix = [](const Transform3D& a, const Transform3D& b, double p) {
        // `interpolate` returns a variant; a transform pair is expected to yield a `Transform3D`
        // alternative.
        return std::get<Transform3D>(interpolate(a, b, p));
    };
    // Half way between no turn and a quarter turn is an eighth of a turn, with the perspective
    // kept; the end points come back exactly.
    EXPECT_TRUE(near(mix(flip(0), flip(std::numbers::pi / 2), 0.5), flip(std::numbers::pi / 4)));
    EXPECT_TRUE(near(mix(flip(0.3), flip(1.2), 0), flip(0.3)));
    EXPECT_TRUE(near(mix(flip(0.3), flip(1.2), 1), flip(1.2)));
    // Scale, turn about a slanted axis and move, all at once.
    auto a = Transform3D::makeScale(2, 0.5, 1).concat(Transform3D::makeRotation(0.4, 1, 1, 0));
    auto b = Transform3D::makeRotation(1.4, 1, 1, 0).concat(Transform3D::makeTranslation(10, 0, 5));
    // Midway, each part is averaged separately: the scale (2, 0.5) and (1, 1) give (1.5, 0.75),
    // the angles 0.4 and 1.4 about the same axis give 0.9, and the moves 0 and (10, 0, 5) give (5,
    // 0, 2.5).
    auto middle = mix(a, b, 0.5);
    auto expected = Transform3D::makeScale(1.5, 0.75, 1)
                        .concat(Transform3D::makeRotation(0.9, 1, 1, 0))
                        .concat(Transform3D::makeTranslation(5, 0, 2.5));
    EXPECT_TRUE(near(middle, expected));
    // A transform that flattens a whole axis cannot be decomposed: it mixes by components.
    auto flat = Transform3D::makeScale(1, 1, 0).concat(perspective);
    // The z scale of 0 flattens a whole axis, so the entries are mixed one by one: m33 goes from 0
    // to 1 and is 0.5 midway.
    auto halfway = mix(flat, perspective, 0.5);
    EXPECT_NEAR(halfway.m33, 0.5, 1e-12);
}

// Out-of-plane rotation and `anchorPoint` are both drawn, so `unsupportedKeyPaths()` stays empty.
TEST_F(LayerAnimationTest, TurnsOutOfThePlaneAndTheAnchorPointAreAnimatable) {
    auto turn = BasicAnimation::create("transform.rotation.y");
    turn->fromValue = 0.0;
    turn->toValue = std::numbers::pi;
    turn->duration = 1;
    turn->timingFunction = MediaTimingFunction::linear();
    auto anchor = BasicAnimation::create("anchorPoint");
    anchor->fromValue = Point{0, 0};
    anchor->toValue = Point{1, 1};
    anchor->duration = 1;
    view->layer().addAnimation(turn, "turn");
    view->layer().addAnimation(anchor, "anchor");
    EXPECT_TRUE(view->layer().unsupportedKeyPaths().empty());
    // The stored copy carries the begin time stamped by `addAnimation`, so times are taken from it
    // instead of being assumed zero.
    double start = view->layer().animationForKey("turn")->beginTime;
    LayerPresentation shown = view->layer().presentation(start + 1.0 / 3);
    // A third of the way from 0 to π is π/3; a rotation about y puts cos in m11 and −sin in m13.
    EXPECT_NEAR(shown.transform.m11, std::cos(std::numbers::pi / 3), 1e-9);
    EXPECT_NEAR(shown.transform.m13, -std::sin(std::numbers::pi / 3), 1e-9);
    EXPECT_NEAR(shown.anchorPoint.x, 1.0 / 3, 1e-9);

    // With perspective and the anchor in a corner, the fit lands each corner within a point or
    // two of where the perspective puts it.
    Transform3D perspective;
    perspective.m34 = -1.0 / 500;
    auto flip = Transform3D::makeRotation(0.5, 0, 1, 0).concat(perspective);
    // With the anchor at the corner (0, 0), layer points are measured from that corner, so the
    // corners span x 0…100 and y 0…50.
    AffineTransform fit = ViewRenderer::projectedAffine(flip, {100, 50}, {0, 0});
    for (Point corner : {Point{0, 0}, Point{100, 0}, Point{100, 50}, Point{0, 50}}) {
        SCOPED_TRACE(std::to_string(corner.x) + "," + std::to_string(corner.y));
        // Projects the corner by hand: a row vector (x, y, 0, 1) times the matrix, divided by w.
        double w = corner.x * flip.m14 + corner.y * flip.m24 + flip.m44;
        Point projected{(corner.x * flip.m11 + corner.y * flip.m21 + flip.m41) / w,
                        (corner.x * flip.m12 + corner.y * flip.m22 + flip.m42) / w};
        Point fitted = fit.apply(corner);
        EXPECT_NEAR(fitted.x, projected.x, 2);
        EXPECT_NEAR(fitted.y, projected.y, 2);
    }
}

}  // namespace
}  // namespace kit
