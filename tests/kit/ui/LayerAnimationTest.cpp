#include <gtest/gtest.h>

#include "kit/core/RunLoop.h"
#include "kit/ui/Layer.h"
#include "kit/ui/LayerAnimation.h"
#include "kit/ui/View.h"

namespace kit {
namespace {

class LayerAnimationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::main().resetForTesting(std::make_shared<ManualClock>());
        view = View::create(Rect::make(0, 0, 100, 100));
    }
    void TearDown() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }

    double opacityAt(double time) { return view->layer().presentation(time).opacity; }

    std::shared_ptr<BasicAnimation> fade(double from, double to, double duration) {
        auto animation = BasicAnimation::create("opacity");
        animation->fromValue = from;
        animation->toValue = to;
        animation->duration = duration;
        return animation;
    }

    std::shared_ptr<View> view;
};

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
        animation->removedOnCompletion = false;
        animation->timingFunction = MediaTimingFunction::linear();
        if (c.beginTime == 0) {
            animation->beginTime = 1e-9;  // absolute, so the cases share one time base
        }
        view->layer().addAnimation(animation, "fade");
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
    auto scaleAt = [&](double t) { return view->layer().presentation(t).transform.affine().a; };
    EXPECT_NEAR(scaleAt(0.05), 1.2, 1e-9);
    EXPECT_NEAR(scaleAt(0.1), 1.4, 1e-9);
    EXPECT_NEAR(scaleAt(0.3), 1.4 + (0.001 - 1.4) * 0.5, 1e-9);
    EXPECT_NEAR(scaleAt(0.6), 1, 1e-9);  // removed when finished: the model shows again
}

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
    view->layer().addAnimation(group, "");
    auto at = [&](double t) { return view->layer().presentation(t); };
    EXPECT_NEAR(at(10.5).position.x, 25, 1e-9);
    EXPECT_DOUBLE_EQ(at(10.25).opacity, 1);  // the child has not begun inside the group
    EXPECT_LT(at(10.75).opacity, 1);
    EXPECT_DOUBLE_EQ(at(11.5).position.x, 50);           // the group has ended: back to the model
    EXPECT_TRUE(view->layer().animationKeys().empty());  // added without a key
    EXPECT_TRUE(view->layer().hasAnimations());
}

TEST_F(LayerAnimationTest, DidStopReportsTheEndOnceAndRemovalAsUnfinished) {
    std::vector<std::pair<std::string, bool>> stops;
    auto report = [&](const char* name) {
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
    RunLoop::main().advance(0);
    RunLoop::main().advance(2);
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, bool>>{
                         {"replaced", false}, {"removed", false}, {"ends", true}}));
    EXPECT_EQ(view->layer().animationForKey("a"), nullptr);
    ASSERT_NE(view->layer().animationForKey("c"), nullptr);
}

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

TEST_F(LayerAnimationTest, AddedAnimationIsACopyStartingNow) {
    RunLoop::main().advance(3);
    auto animation = fade(0, 1, 1);
    view->layer().addAnimation(animation, "fade");
    animation->toValue = 0.0;
    auto stored = view->layer().animationForKey("fade");
    EXPECT_NE(stored, animation);
    EXPECT_DOUBLE_EQ(stored->beginTime, 3);
    EXPECT_DOUBLE_EQ(animation->beginTime, 0);
    EXPECT_NEAR(opacityAt(3.5), 0.5, 0.1);
}

TEST_F(LayerAnimationTest, TransactionGivesAnimationsOneBeginTime) {
    AnimationTransaction::begin();
    view->layer().addAnimation(fade(0, 1, 1), "one");
    RunLoop::main().advance(0.5);
    view->layer().addAnimation(fade(0, 1, 1), "two");
    AnimationTransaction::commit();
    EXPECT_DOUBLE_EQ(view->layer().animationForKey("two")->beginTime, 0);
}

TEST_F(LayerAnimationTest, UndrawnKeyPathsAreKeptAndReported) {
    auto corner = BasicAnimation::create("cornerRadius");
    corner->toValue = 5.0;
    view->layer().addAnimation(corner, "corner");
    EXPECT_NE(view->layer().animationForKey("corner"), nullptr);
    EXPECT_EQ(view->layer().unsupportedKeyPaths(), (std::vector<std::string>{"cornerRadius"}));
}

TEST_F(LayerAnimationTest, TransformPartsAndByValues) {
    auto spin = BasicAnimation::create("transform.rotation.z");
    spin->byValue = 2.0;
    spin->timingFunction = MediaTimingFunction::linear();
    spin->duration = 1;
    view->layer().addAnimation(spin, "spin");
    auto transform = view->layer().presentation(0.5).transform.affine();
    EXPECT_NEAR(AffineDecomposition::of(transform).rotation, 1.0, 1e-9);
    EXPECT_NEAR(MediaTimingFunction::easeInEaseOut().evaluate(0.5), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(MediaTimingFunction::defaultFunction().evaluate(1), 1);
}

}  // namespace
}  // namespace kit
