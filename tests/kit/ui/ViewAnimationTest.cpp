/*
 * Drives View's static animation block (begin, configure, commit) against a manual run-loop clock
 * and checks two things apart: the model values, which change at commit, and the layer's
 * presentation at the clock's time, which moves over the duration. Each test sets properties
 * inside a block, steps the clock with advance and reads shown(). recordStops observes the
 * did-stop callback by appending to the fixture's stops together with the clock time at which it
 * ran. The shared state is the global main run loop, given a fresh clock before and after each
 * test.
 */
#include <gtest/gtest.h>

#include "kit/core/RunLoop.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace kit {
namespace {

class ViewAnimationTest : public ::testing::Test {
  protected:
    // Resetting in both SetUp and TearDown means no test starts with the run loop another test
    // left behind.
    void SetUp() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }
    void TearDown() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }

    // What is drawn at the current time, as opposed to the model values the view's getters return.
    static LayerPresentation shown(View& view) {
        return view.layer().presentation(RunLoop::main().now());
    }

    struct Stop {
        std::string id;
        bool finished;
        double time;
    };
    // The callback captures this, so it must not outlive the fixture; the time is read when the
    // callback runs.
    AnimationDidStopCallback recordStops() {
        return [this](const std::string& id, bool finished) {
            stops.push_back({id, finished, RunLoop::main().now()});
        };
    }
    std::vector<Stop> stops;
};

TEST_F(ViewAnimationTest, AlphaAndFrameMoveOverTheDurationAndDidStopFiresOnce) {
    auto view = View::create(Rect::make(0, 0, 100, 50));
    View::beginAnimations("fade");
    View::setAnimationDuration(1.0);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    View::setAnimationDidStop(recordStops());
    view->setAlpha(0);
    view->setFrame(Rect::make(100, 0, 200, 50));
    View::commitAnimations();

    EXPECT_EQ(view->alpha(), 0);  // the model changes at once
    EXPECT_EQ(view->frame(), Rect::make(100, 0, 200, 50));
    EXPECT_DOUBLE_EQ(shown(*view).opacity, 1);

    // Linear over 1 s, half way: opacity 1 to 0 gives 0.5, the centre x goes from 50 to 200 giving
    // 125, and the width goes from 100 to 200 giving 150.
    RunLoop::main().advance(0.5);
    EXPECT_NEAR(shown(*view).opacity, 0.5, 1e-9);
    EXPECT_NEAR(shown(*view).position.x, 125, 1e-9);
    EXPECT_NEAR(shown(*view).bounds.width(), 150, 1e-9);
    EXPECT_TRUE(stops.empty());

    // Stepping to 1.1 runs the stop at its due time: the recorded time is exactly 1.0, so now()
    // inside the callback reads the due time, not the end of the step. Later steps must not repeat
    // the callback.
    RunLoop::main().advance(0.6);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].id, "fade");
    EXPECT_TRUE(stops[0].finished);
    EXPECT_DOUBLE_EQ(stops[0].time, 1.0);
    EXPECT_DOUBLE_EQ(shown(*view).opacity, 0);
    EXPECT_FALSE(view->layer().hasAnimations());
    RunLoop::main().advance(10);
    EXPECT_EQ(stops.size(), 1u);
}

TEST_F(ViewAnimationTest, CurvesShapeTheProgress) {
    static const struct {
        ViewAnimationCurve curve;
        double low, high;  // bounds of the alpha shown at a quarter of the duration
    } cases[] = {
        {.curve = ViewAnimationCurve::Linear, .low = 0.25, .high = 0.25},
        {.curve = ViewAnimationCurve::EaseIn, .low = 0.0, .high = 0.2},
        {.curve = ViewAnimationCurve::EaseOut, .low = 0.3, .high = 0.6},
        {.curve = ViewAnimationCurve::EaseInOut, .low = 0.05, .high = 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.curve));
        // The fixture's SetUp ran once for the whole loop, so it is called again to give each case
        // a fresh clock.
        SetUp();
        auto view = View::create(Rect::make(0, 0, 10, 10));
        // Set outside any block, so it applies at once and the animation runs from 0 to 1.
        view->setAlpha(0);
        View::beginAnimations("curve");
        View::setAnimationDuration(2);
        View::setAnimationCurve(c.curve);
        view->setAlpha(1);
        View::commitAnimations();
        // A quarter of the 2 s duration: linear gives exactly 0.25, ease-in lags below it and
        // ease-out runs ahead.
        RunLoop::main().advance(0.5);
        EXPECT_GE(shown(*view).opacity, c.low - 1e-9);
        EXPECT_LE(shown(*view).opacity, c.high + 1e-9);
    }
}

TEST_F(ViewAnimationTest, BeginsFromCurrentStateStartsWhereTheRunningAnimationIs) {
    for (bool fromCurrent : {false, true}) {
        SCOPED_TRACE(fromCurrent);
        SetUp();
        auto view = View::create(Rect::make(0, 0, 10, 10));
        View::beginAnimations("out");
        View::setAnimationDuration(1);
        View::setAnimationCurve(ViewAnimationCurve::Linear);
        view->setAlpha(0);
        View::commitAnimations();
        // Half way through the fade-out the presented opacity is 0.5 while the model is already 0.
        RunLoop::main().advance(0.5);

        View::beginAnimations("in");
        View::setAnimationDuration(1);
        View::setAnimationCurve(ViewAnimationCurve::Linear);
        View::setAnimationBeginsFromCurrentState(fromCurrent);
        view->setAlpha(1);
        View::commitAnimations();
        // From the half-faded value, or from the previous animation's end value.
        EXPECT_NEAR(shown(*view).opacity, fromCurrent ? 0.5 : 0.0, 1e-9);
    }
}

TEST_F(ViewAnimationTest, BackgroundColourAnimatesOnlyBetweenTwoColours) {
    auto view = View::create(Rect::make(0, 0, 10, 10));
    view->setBackgroundColor(Color::black());
    View::beginAnimations("colour");
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    View::setAnimationDuration(1);
    view->setBackgroundColor(Color::white());
    View::commitAnimations();
    // A quarter of the way from black to white the red component is 0.25; after 1.25 s in all, the
    // shown colour is exactly white.
    RunLoop::main().advance(0.25);
    EXPECT_NEAR(shown(*view).backgroundColor->red, 0.25, 1e-9);
    RunLoop::main().advance(1);
    EXPECT_EQ(shown(*view).backgroundColor, Color::white());
}

// The owner of an animated view that the did-stop callback destroys, as an ad controller does
// when the banner it swaps out is released.
struct Owner {
    std::shared_ptr<View> view = View::create(Rect::make(0, 0, 320, 48));
    std::shared_ptr<View> oldBanner = View::create(Rect::make(0, 0, 320, 48));
};

TEST_F(ViewAnimationTest, DidStopMayDestroyTheAnimatedViewsOwner) {
    auto owner = std::make_unique<Owner>();
    owner->view->addSubview(owner->oldBanner);
    std::weak_ptr<View> weakView = owner->view;
    std::weak_ptr<View> weakBanner = owner->oldBanner;
    int calls = 0;
    View::beginAnimations("newVelmoAd");
    View::setAnimationDuration(0.7);
    View::setAnimationTransition(ViewAnimationTransition::FlipFromRight, *owner->view, true);
    View::setAnimationDidStop([&, oldBanner = owner->oldBanner](const std::string&, bool finished) {
        ++calls;
        EXPECT_TRUE(finished);
        oldBanner->removeFromSuperview();
        owner.reset();
    });
    owner->view->setAlpha(0.5);
    // The banner leaves the tree and the owner drops it, so only the copy captured by the did-stop
    // lambda keeps it alive.
    owner->oldBanner->removeFromSuperview();
    owner->oldBanner.reset();
    View::commitAnimations();

    EXPECT_FALSE(weakBanner.expired());  // the did-stop callback keeps the old banner alive
    // Duration 0.7: at 0.69 nothing has fired; at 0.71 the callback has run once and destroyed the
    // owner from inside the run loop. Afterwards both views are freed, so nothing else held them,
    // and the callback never runs again.
    RunLoop::main().advance(0.69);
    EXPECT_EQ(calls, 0);
    RunLoop::main().advance(0.02);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(weakView.expired());
    EXPECT_TRUE(weakBanner.expired());
    RunLoop::main().advance(5);
    EXPECT_EQ(calls, 1);
}

TEST_F(ViewAnimationTest, DelayHoldsTheStartValueAndMovesTheEnd) {
    auto view = View::create(Rect::make(0, 0, 10, 10));
    View::beginAnimations("late");
    View::setAnimationDelay(1);
    View::setAnimationDuration(1);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    View::setAnimationDidStop(recordStops());
    view->setCenter({105, 5});
    View::commitAnimations();
    // During the 1 s delay the presentation holds the start x of 5; at 1.5 s it is half way from 5
    // to 105, giving 55; the stop time is delay plus duration, 2.
    RunLoop::main().advance(0.5);
    EXPECT_EQ(shown(*view).position.x, 5);
    RunLoop::main().advance(1);
    EXPECT_NEAR(shown(*view).position.x, 55, 1e-9);
    RunLoop::main().advance(1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_DOUBLE_EQ(stops[0].time, 2);
}

TEST_F(ViewAnimationTest, ChangesOutsideABlockOrWithAnimationsDisabledAreImmediate) {
    auto view = View::create(Rect::make(0, 0, 10, 10));
    view->setAlpha(0.3);
    EXPECT_FALSE(view->layer().hasAnimations());
    // With animations disabled the block still takes a did-stop callback, but the change applies
    // with no layer animation, and the callback has run once by the time the loop has advanced.
    View::setAnimationsEnabled(false);
    View::beginAnimations("off");
    View::setAnimationDidStop(recordStops());
    view->setAlpha(0.6);
    View::commitAnimations();
    // The setting is static and SetUp resets only the run loop, so it is restored here.
    View::setAnimationsEnabled(true);
    EXPECT_FALSE(view->layer().hasAnimations());
    EXPECT_DOUBLE_EQ(shown(*view).opacity, 0.6);
    RunLoop::main().advance(1);
    EXPECT_EQ(stops.size(), 1u);
}

}  // namespace
}  // namespace kit
