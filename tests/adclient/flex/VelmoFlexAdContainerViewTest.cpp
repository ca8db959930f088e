/*
 * Tests the flex ad container view by building an ad from JSON markup, drawing it at the run
 * loop's time, advancing the manual clock and feeding touches straight to views. The touch area
 * "ta" and the ignore time "itid" decide which touches count, and the ignore time is measured from
 * the first draw. The tests also cover the highlight state, the touch history strings and the
 * interactions gathered from tagged views. They check that the first draw starts every animation
 * once, with one common begin time unless "ucat" is false. SetUp must run before build, and
 * table-driven tests run it again for each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/flex/VelmoLabelView.h"
#include "adclient/flex/VelmoPagingScrollView.h"
#include "adclient/flex/VelmoPlainView.h"
#include "adclient/flex/VelmoTouchForwardingView.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Layer.h"
#include "kit/ui/ViewRenderer.h"
#include "tests/adclient/flex/FlexTestSupport.h"

namespace velmo {

namespace {

class VelmoFlexAdContainerViewTest : public ::testing::Test {
  protected:
    // Points the main run loop at the fixture's manual clock, so advance() moves the same time
    // that drawing and touches read. It also resets the publisher colours so that no earlier test
    // leaks colour state into this one.
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(clock);
        VelmoFlexAd::resetPublisherColorsForTesting();
    }
    // Releases the ad before swapping the clock, and installs a fresh manual clock so later tests
    // see neither the advanced time nor a TickingClock.
    void TearDown() override {
        ad.reset();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // The ad is kept in the fixture, so it lives until the next build or TearDown. The container
    // it returns is always 320 × 48.
    std::shared_ptr<VelmoFlexAdContainerView> build(const std::string& markup) {
        ad = VelmoFlexAd::create(json(markup), recorder, publisher, kit::Rect::make(0, 0, 320, 48),
                                 fetcher.fetcher());
        return ad->containerView();
    }
    // The first call sets the container's first-render time, which the ignore time is counted
    // from. Before any draw, timeIntervalSinceFirstRender stays 0.
    void draw() { kit::ViewRenderer::snapshot(*ad->containerView(), kit::RunLoop::main().now()); }
    void advance(double seconds) { kit::RunLoop::main().advance(seconds); }
    // Builds a single tap (count 1) whose location and previous location are the same point,
    // stamped with the run loop's current time.
    kit::Touch touchAt(double x, double y, kit::TouchPhase phase,
                       const std::shared_ptr<kit::View>& view) {
        return kit::Touch{{x, y}, {x, y}, 1, kit::RunLoop::main().now(), phase, view};
    }
    // Begins, then ends a touch on `view` at (x, y) in container coordinates.
    void tap(const std::shared_ptr<kit::View>& view, double x, double y) {
        view->touchesBegan({touchAt(x, y, kit::TouchPhase::Began, view)});
        view->touchesEnded({touchAt(x, y, kit::TouchPhase::Ended, view)});
    }
    // An empty optional means the container recorded nothing.
    std::optional<kit::Value> containerTouches() {
        return ad->containerView()->userInteractionHistory();
    }

    // A ManualClock only moves when the test advances it, so every elapsed time in these tests is
    // exact.
    std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
    std::shared_ptr<FlexRecorder> recorder = std::make_shared<FlexRecorder>();
    std::shared_ptr<ColorPublisher> publisher = std::make_shared<ColorPublisher>();
    ManualFetcher fetcher;
    std::shared_ptr<VelmoFlexAd> ad;
};

// The area [10, 0, 100, 48] spans x from 10 to 110, with the left edge included and the right edge
// excluded. The elapsed time since the first draw must be strictly greater than itid: 1.5 s does
// not count, 1.5001 s does.
TEST_F(VelmoFlexAdContainerViewTest, TouchesCountOnlyInsideTheAreaAfterTheIgnoreTime) {
    static const struct {
        const char* name;
        double drawnFor;
        double x;
        bool counts;
    } cases[] = {
        {"left edge belongs", 2, 10, true},
        {"inside", 2, 109.5, true},
        {"right edge does not", 2, 110, false},
        {"left of the area", 2, 9.9, false},
        {"elapsed equal to the ignore time", 1.5, 50, false},
        {"just after the ignore time", 1.5001, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh ad, so each draw is that container's first draw.
        SetUp();
        auto container = build(R"({"ta": [10, 0, 100, 48], "itid": 1.5})");
        draw();
        // drawnFor is the time since the first render, and it is compared with the 1.5 s ignore
        // time.
        advance(c.drawnFor);
        EXPECT_EQ(container->touchIsInSelf(touchAt(c.x, 10, kit::TouchPhase::Began, container)),
                  c.counts);
    }
}

// Five seconds pass but nothing is drawn, so the ignore time never starts and even a tap is not
// recorded.
TEST_F(VelmoFlexAdContainerViewTest, AContainerNeverDrawnIgnoresEveryTouch) {
    auto container = build("{}");
    advance(5);
    tap(container, 10, 10);
    EXPECT_FALSE(containerTouches());
    EXPECT_EQ(container->timeIntervalSinceFirstRender(), 0);
}

// The touch begins 1.0 s after the draw and ends 1.4 s after it, both inside 1.5 s. So the touch
// is never highlighted and nothing is recorded.
TEST_F(VelmoFlexAdContainerViewTest, ATapWithinTheIgnoreTimeDoesNothing) {
    auto container = build(R"({"itid": 1.5})");
    draw();
    advance(1.0);
    container->touchesBegan({touchAt(5, 5, kit::TouchPhase::Began, container)});
    EXPECT_FALSE(container->isTouched());
    advance(0.4);
    container->touchesEnded({touchAt(5, 5, kit::TouchPhase::Ended, container)});
    EXPECT_FALSE(containerTouches());
}

// The begin at 1.0 s is dropped, while the end at 2.0 s is past 1.5 s. History entries read
// "phase, x, y, seconds since first render", with 0 for a begin and 1 for an end.
TEST_F(VelmoFlexAdContainerViewTest, ATouchStartedTooEarlyRecordsOnlyItsEnd) {
    auto container = build(R"({"itid": 1.5})");
    draw();
    advance(1.0);
    container->touchesBegan({touchAt(5, 6, kit::TouchPhase::Began, container)});
    advance(1.0);
    container->touchesEnded({touchAt(7, 8, kit::TouchPhase::Ended, container)});
    EXPECT_EQ(containerTouches(), json(R"({"touches": ["1,7,8,2.000000"]})"));
}

// isTouched tracks whether the finger is inside the area right now. An end outside the area is not
// recorded, so only the begin "0,50,10,1.000000" appears. A cancel also clears the highlight.
TEST_F(VelmoFlexAdContainerViewTest, TheHighlightFollowsTheFingerInAndOutOfTheArea) {
    auto container = build(R"({"ta": [0, 0, 100, 48]})");
    draw();
    advance(1);
    container->touchesBegan({touchAt(50, 10, kit::TouchPhase::Began, container)});
    EXPECT_TRUE(container->isTouched());
    container->touchesMoved({touchAt(150, 10, kit::TouchPhase::Moved, container)});
    EXPECT_FALSE(container->isTouched());
    container->touchesMoved({touchAt(60, 10, kit::TouchPhase::Moved, container)});
    EXPECT_TRUE(container->isTouched());
    container->touchesEnded({touchAt(150, 10, kit::TouchPhase::Ended, container)});
    EXPECT_FALSE(container->isTouched());
    EXPECT_EQ(containerTouches(), json(R"({"touches": ["0,50,10,1.000000"]})"));
    container->touchesBegan({touchAt(50, 10, kit::TouchPhase::Began, container)});
    container->touchesCancelled({touchAt(50, 10, kit::TouchPhase::Cancelled, container)});
    EXPECT_FALSE(container->isTouched());
}

// Tagged views report their own history under their "ut" tag, in coordinates relative to their
// frame. The second twin at x 250 turns the tap at 260 into "0,10,6", and as the later twin it
// replaces the first one's history. Tagged views that were never touched ("untouched", "shade")
// are absent. The container records every tap in its own coordinates, and "scroll" is an empty
// array.
TEST_F(VelmoFlexAdContainerViewTest, TheClickDataHoldsEveryTaggedHistoryLastInPreOrderWinning) {
    auto container = build(R"({"v": [
        {"t": "l", "f": [0, 0, 100, 48], "ut": "headline"},
        {"t": "l", "f": [100, 0, 10, 10], "ut": "untouched"},
        {"t": "P", "f": [200, 0, 50, 48], "ut": "twin"},
        {"t": "P", "f": [250, 0, 50, 48], "ut": "twin"},
        {"t": "p", "f": [0, 0, 10, 10], "p": [{}, {}]},
        {"t": "bg", "ut": "shade"}]})");
    draw();
    // The test uses subviews 0 to 3 in markup order: headline, untouched, then the two twins.
    const auto& views = container->subviews();
    advance(0.5);
    tap(views[0], 10, 20);
    advance(0.5);
    tap(views[0], 11, 21);
    tap(views[2], 210, 5);
    tap(views[3], 260, 6);
    kit::Value expected = json(R"({"interactions": {
        "headline": {"touches": ["0,10,20,0.500000", "1,10,20,0.500000",
                                 "0,11,21,1.000000", "1,11,21,1.000000"]},
        "twin": {"touches": ["0,10,6,1.000000", "1,10,6,1.000000"]},
        "scroll": [],
        "container": {"touches": ["0,10,20,0.500000", "1,10,20,0.500000",
                                  "0,11,21,1.000000", "1,11,21,1.000000",
                                  "0,210,5,1.000000", "1,210,5,1.000000",
                                  "0,260,6,1.000000", "1,260,6,1.000000"]}}})");
    EXPECT_EQ(container->gatherInteractions(), expected);
}

// Monotonic time that moves a millisecond whenever it is read, as real time moves while a draw
// walks the views: animations added one after another begin at different moments unless one
// transaction gives them a common begin time.
class TickingClock final : public kit::Clock {
  public:
    // Each read of now() moves time by 1 ms, so two reads never return the same time.
    static constexpr double kTick = 0.001;

    // now() is const but advances the mutable now_ on every call.
    double now() const override { return now_ += kTick; }
    // Unlike now(), this read does not advance the clock.
    double secondsSince1970() const override { return now_; }
    bool isManual() const override { return true; }
    // Never moves time backwards. If ticks have already passed `time`, the clock stays where it
    // is.
    void advanceTo(double time) override { now_ = std::max(now_, time); }

  private:
    mutable double now_ = 0;
};

// The begin time of the one opacity animation from 0 to 1 over `duration` on `view`, read from
// what the layer shows at `time`.
double opacityAnimationBegin(const kit::View& view, double duration, double time) {
    // For a linear 0 → 1 fade, the shown opacity is (time − begin) / duration, so begin = time −
    // opacity × duration. For example, opacity 0.05 of a 5 s fade seen at 3.3 gives a begin of
    // 3.05. This only holds while the animation is still running.
    return time - view.layer().presentation(time).opacity * duration;
}

// With "ucat" absent or true, all four begin times match within 1e-9 and lie within two ticks of
// the first render. With false, each begins strictly later than the one before it, and the first
// begins later than the first render.
TEST_F(VelmoFlexAdContainerViewTest, TheFirstDrawStartsEveryAnimationOnceAndTogether) {
    // Walk order: the plain view, the scroller, the label on its page, the gradient. The plain
    // view's animation is short, so a second draw would show it again had it been added again.
    static const struct {
        const char* name;
        const char* ucat;
        bool together;
    } cases[] = {
        {"default: one transaction", "", true},
        {"ucat true: one transaction", R"("ucat": true, )", true},
        {"ucat false: each when added", R"("ucat": false, )", false},
    };
    constexpr double kShort = 0.5, kLong = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Installed after SetUp so that every time read during the draw moves 1 ms. Only a shared
        // transaction then gives equal begin times.
        kit::RunLoop::main().resetForTesting(std::make_shared<TickingClock>());
        auto container = build(std::string("{") + c.ucat + R"("v": [
            {"t": "P", "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0, "tv": 1, "d": 0.5}]},
            {"t": "p", "f": [0, 0, 320, 48],
             "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0, "tv": 1, "d": 5}],
             "p": [{"v": [{"t": "l",
                 "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0, "tv": 1, "d": 5}]}]}]},
            {"t": "bg", "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0, "tv": 1, "d": 5}]}]})");
        // The draw happens 3 s after build, so begin times near the first render can only come
        // from the draw.
        advance(3);
        draw();
        const double firstRender = *container->dateOfFirstRender();
        auto plain = container->subviews()[0];
        auto scroller = std::dynamic_pointer_cast<VelmoPagingScrollView>(container->subviews()[1]);
        ASSERT_TRUE(scroller);
        // The label is the first subview of the scroller's touch forwarding view, which holds the
        // page content.
        auto label = scroller->touchForwardingView()->subviews()[0];
        auto gradient = container->subviews()[2];
        // 0.25 s later the 0.5 s fade is half done and the 5 s fades are 5% done. All are still
        // running, so their opacity shows their begin time.
        advance(0.25);
        const double seen = kit::RunLoop::main().now();
        std::vector<double> begins = {opacityAnimationBegin(*plain, kShort, seen),
                                      opacityAnimationBegin(*scroller, kLong, seen),
                                      opacityAnimationBegin(*label, kLong, seen),
                                      opacityAnimationBegin(*gradient, kLong, seen)};
        for (size_t i = 0; i < begins.size(); ++i) {
            SCOPED_TRACE(i);
            if (c.together) {
                EXPECT_NEAR(begins[i], begins[0], 1e-9);
                EXPECT_NEAR(begins[i], firstRender, 2 * TickingClock::kTick);
            } else {
                // Each begin must exceed the previous one by more than 1e-6, because each
                // animation was added at a later clock read.
                EXPECT_GT(begins[i], (i == 0 ? firstRender : begins[i - 1]) + 1e-6);
            }
        }

        // A second draw 1 s later keeps the same first-render date. The 0.5 s plain animation has
        // ended and is not added again, so its layer has no animations, while the label's 5 s fade
        // is still present.
        advance(1);
        container->setNeedsDisplay();
        draw();
        EXPECT_EQ(container->dateOfFirstRender(), firstRender);
        EXPECT_FALSE(plain->layer().hasAnimations());
        EXPECT_TRUE(label->layer().hasAnimations());
    }
}

}  // namespace

}  // namespace velmo
