// Touch records, taps and the click feedback of the banners, on the manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

#include "adclient/banner/VelmoOldSchoolSingleAdView.h"
#include "adclient/banner/VelmoSearchAdView.h"
#include "adclient/core/VelmoController.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/ui/Application.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/ActivityIndicator.h"
#include "tests/support/BannerTestSupport.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

using Banner = VelmoOldSchoolSingleAdView;
// The same 320×48 frame is used for all banners here; touches checked against it treat x = 320 and
// y = 60 as outside.
const kit::Rect kBannerFrame = kit::Rect::make(0, 0, 320, 48);

// location and previousLocation are the same, so each touch reports no movement of its own.
kit::Touch touchAt(double x, double y) {
    kit::Touch touch;
    touch.location = touch.previousLocation = {x, y};
    return touch;
}

// Gives an empty list when there is no data or no "interactions" key; otherwise gives each
// record's text in order.
std::vector<std::string> interactionsOf(const std::optional<kit::Value>& data) {
    std::vector<std::string> records;
    const kit::Value* interactions = data ? data->get("interactions") : nullptr;
    if (interactions) {
        for (const auto& record : interactions->items()) {
            records.emplace_back(record.asString());
        }
    }
    return records;
}

class BannerClickTest : public ::testing::Test {
  protected:
    // Puts the main run loop on a new manual clock, so advanceTo's absolute times count from this
    // reset. ClickFeedbackTimeline calls SetUp once per case for exactly this reason.
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        ad = BannerTestAd::create(VelmoAdMedium::Text);
        banner = Banner::create(kBannerFrame);
        ad->setUserImage(solidImage({38, 38}, kit::Color::white()));
        ad->setActionImage(solidImage({20, 20}, kit::Color::white()));
        ad->setText("Tap me");
        ad->setAdDelegate(controller);
        banner->setAd(ad);
        banner->setController(controller);
    }
    // Leaves a fresh manual clock behind, so timers this test scheduled are not run by whatever
    // comes next.
    void TearDown() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // Turns an absolute time into a step: with now at 0.2, advanceTo(0.7) advances by 0.5.
    void advanceTo(double time) { kit::RunLoop::main().advance(time - kit::RunLoop::main().now()); }
    // m11 of the transform shown at the current moment is the icon's horizontal scale, which the
    // pulse changes.
    double pulseScale(const kit::View& view) const {
        return view.layer().presentation(kit::RunLoop::main().now()).transform.m11;
    }
    // A begin and an end at the same point with nothing in between, which gives exactly two
    // records.
    void tap(double x, double y) {
        banner->touchesBegan({touchAt(x, y)});
        banner->touchesEnded({touchAt(x, y)});
    }

    // One controller serves as both the ad's delegate and the banner's controller.
    std::shared_ptr<VelmoController> controller = VelmoController::create();
    std::shared_ptr<BannerTestAd> ad;
    std::shared_ptr<Banner> banner;
};

// Each record reads begin (0) or end (1), x and y rounded to whole numbers, then the time with six
// decimals. So 99.6 becomes 100, 319.5 becomes 320, −3.2 becomes −3, and 0.0000004 becomes
// 0.000000.
TEST_F(BannerClickTest, TouchRecordsRoundCoordinatesAndKeepSixDecimals) {
    static const struct {
        bool end;
        kit::Point location;
        double time;
        const char* record;
    } cases[] = {
        {false, {0.4, 99.6}, 0, "0,0,100,0.000000"},
        {true, {37.6, 12.2}, 2.5, "1,38,12,2.500000"},
        {true, {319.5, 47.5}, 1.25, "1,320,48,1.250000"},
        {false, {-3.2, 5}, 0.0000004, "0,-3,5,0.000000"},
    };
    // The same under a locale whose decimal separator is a comma.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        // The test fails rather than skips when the comma-separator locale is not installed.
        ASSERT_TRUE(std::setlocale(LC_NUMERIC, locale)) << "run scripts/install-deps.sh";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.record);
            EXPECT_EQ(Banner::touchRecord(c.end, c.location, c.time), c.record);
        }
    }
    // Puts the C numeric locale back so that later tests format numbers normally.
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(BannerClickTest, TapSendsBothRecordsWithTimesSinceFirstRender) {
    // Rendering the banner once sets the start of its times: touches at 2.5 and 2.75 are recorded
    // as 2.500000 and 2.750000.
    PngPicture::ofView(*banner);
    advanceTo(2.5);
    banner->touchesBegan({touchAt(0.4, 99.6)});
    EXPECT_TRUE(banner->isTouched());
    // While touched, the highlight is the topmost subview.
    EXPECT_EQ(banner->subviews().back(), banner->highlightView());
    advanceTo(2.75);
    banner->touchesEnded({touchAt(37.6, 12.2)});
    EXPECT_FALSE(banner->isTouched());
    ASSERT_EQ(ad->clickData.size(), 1u);
    EXPECT_EQ(interactionsOf(ad->clickData[0]),
              (std::vector<std::string>{"0,0,100,2.500000", "1,38,12,2.750000"}));
    // After a click the stored touches are cleared, and touches stay off until the click is
    // answered.
    EXPECT_TRUE(banner->storedTouches().empty());
    EXPECT_FALSE(banner->isUserInteractionEnabled());
}

// Moving to y = 60 leaves the 48-high banner and drops the highlight; moving back to y = 40 brings
// it back. Ending at x = 320 is outside, so no click is sent, but the begin and end are stored.
// The cancelled touch adds only its begin record, which makes three, and the next tap sends all
// five.
TEST_F(BannerClickTest, TouchEndingOutsideIsKeptForTheNextClick) {
    banner->touchesBegan({touchAt(10, 10)});
    banner->touchesMoved({touchAt(10, 60)});
    EXPECT_FALSE(banner->isTouched());
    banner->touchesMoved({touchAt(10, 40)});
    EXPECT_TRUE(banner->isTouched());
    banner->touchesEnded({touchAt(320, 10)});
    EXPECT_TRUE(ad->clickData.empty());
    EXPECT_EQ(banner->storedTouches().size(), 2u);

    banner->touchesBegan({touchAt(5, 5)});
    banner->touchesCancelled({touchAt(5, 5)});
    EXPECT_FALSE(banner->isTouched());
    EXPECT_EQ(banner->storedTouches().size(), 3u);

    tap(100, 20);
    ASSERT_EQ(ad->clickData.size(), 1u);
    EXPECT_EQ(interactionsOf(ad->clickData[0]),
              (std::vector<std::string>{"0,10,10,0.000000", "1,320,10,0.000000", "0,5,5,0.000000",
                                        "0,100,20,0.000000", "1,100,20,0.000000"}));
}

// The name is "Advertisement", followed by the ad's text when there is some; missing or empty text
// gives the bare word. Each round re-enables touches and leaves a cancelled touch behind before
// running the action.
TEST_F(BannerClickTest, ToAScreenReaderTheBannerIsAButtonWhoseActionClicksWithoutTouches) {
    static const struct {
        std::optional<std::string> text;
        const char* name;
    } cases[] = {
        {"Tap me", "Advertisement: Tap me"},
        {std::nullopt, "Advertisement"},
        {"", "Advertisement"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ad->setText(test.text);
        ad->clickData.clear();
        banner->setUserInteractionEnabled(true);
        banner->touchesBegan({touchAt(5, 5)});
        banner->touchesCancelled({touchAt(5, 5)});
        auto content = banner->accessibilityContent();
        ASSERT_EQ(content.elements.size(), 1u);
        const auto& element = content.elements[0];
        EXPECT_EQ(element.role, kit::AccessibilityRole::Button);
        EXPECT_EQ(element.name, test.name);
        EXPECT_EQ(element.frame, banner->bounds());
        ASSERT_TRUE(element.isActionable());
        element.action();
        ASSERT_EQ(ad->clickData.size(), 1u);
        ASSERT_TRUE(ad->clickData[0]);
        EXPECT_TRUE(interactionsOf(ad->clickData[0]).empty()) << "the cancelled touch is dropped";
        // Lets this click's feedback timers run out before the next case.
        advanceTo(kit::RunLoop::main().now() + 5);
    }
}

// A second setTouched(true) reuses the highlight instead of adding another one; false removes it,
// and the next true brings the same view back.
TEST_F(BannerClickTest, HighlightIsMadeOnceAndCoversTheBanner) {
    banner->setTouched(true);
    auto highlight = banner->highlightView();
    ASSERT_TRUE(highlight);
    EXPECT_EQ(highlight->frame(), banner->bounds());
    EXPECT_FALSE(highlight->isUserInteractionEnabled());
    EXPECT_EQ(highlight->backgroundColor(), kit::Color::colorWithWhite(0.5, 0.5));
    banner->setTouched(true);
    EXPECT_EQ(std::count(banner->subviews().begin(), banner->subviews().end(), highlight), 1);
    banner->setTouched(false);
    EXPECT_EQ(highlight->superview(), nullptr);
    banner->setTouched(true);
    EXPECT_EQ(banner->highlightView(), highlight);
}

// The key times 0, 0.4 and 1 over 0.5 s put the peak at 0.2 s (0.4 × 0.5), with a scale of 1.4.
// The pulse ends at 0.001 and, not being removed and filling forwards, is still at 0.001 at 0.7 s.
TEST_F(BannerClickTest, PulseGrowsShrinksAndStaysShrunk) {
    auto pulse = VelmoSingleAdView::pulseAnimationWithDelegate({});
    EXPECT_EQ(pulse->keyPath, "transform");
    EXPECT_EQ(pulse->keyTimes, (std::vector<double>{0.0, 0.4, 1.0}));
    EXPECT_DOUBLE_EQ(pulse->duration, 0.5);
    EXPECT_FALSE(pulse->removedOnCompletion);
    EXPECT_EQ(pulse->fillMode, kit::FillMode::Forwards);
    EXPECT_FALSE(pulse->timingFunction);

    banner->animateForClick();
    auto icon = banner->clickAnimationView();
    advanceTo(0.2);
    EXPECT_NEAR(pulseScale(*icon), 1.4, 1e-9);
    advanceTo(0.7);
    EXPECT_NEAR(pulseScale(*icon), 0.001, 1e-9);
}

// Restores arriving at different moments of the feedback, with the moments the spinner appears
// and goes and the banner takes touches again.
TEST_F(BannerClickTest, ClickFeedbackTimeline) {
    // The spinner always appears at 0.8 s and goes 0.3 s after the later of that moment and the
    // restore. A restore at 0.2 or 0.6 ends at 1.1, and a restore at 1.0 ends at 1.3.
    static const struct {
        const char* name;
        double restoreAt;
        double spinnerShownAt;
        double restoredAt;
    } cases[] = {
        {"restore while pulsing", 0.2, 0.8, 1.1},
        {"restore while waiting for the spinner", 0.6, 0.8, 1.1},
        {"restore after the spinner shows", 1.0, 0.8, 1.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarts the clock and replaces the ad and banner, so every case starts at time 0.
        SetUp();
        banner->animateForClick();
        auto icon = banner->clickAnimationView();
        EXPECT_TRUE(banner->isAnimatingForClick());
        EXPECT_FALSE(banner->isUserInteractionEnabled());
        // A restore that comes before the spinner only leaves a request, and the spinner honours
        // it once it appears.
        bool earlyRestore = c.restoreAt < c.spinnerShownAt;
        if (earlyRestore) {
            advanceTo(c.restoreAt);
            banner->restoreAdAfterClickAnimation();
            EXPECT_TRUE(banner->isRemoveSpinnerRequested());
        }

        // The spinner moment is checked from 0.01 s before and 0.01 s after.
        advanceTo(c.spinnerShownAt - 0.01);
        EXPECT_FALSE(banner->spinner());
        advanceTo(c.spinnerShownAt + 0.01);
        auto spinner = banner->spinner();
        ASSERT_TRUE(spinner);
        EXPECT_EQ(spinner->superview(), banner);
        EXPECT_TRUE(spinner->isAnimating());
        // The spinner sits on the click icon's centre and, by default, uses the white style.
        EXPECT_EQ(spinner->center(), icon->frame().center());
        EXPECT_EQ(spinner->style(), kit::ActivityIndicatorViewStyle::White);
        EXPECT_FALSE(banner->isAnimatingForClick());
        if (!earlyRestore) {
            advanceTo(c.restoreAt);
            banner->restoreAdAfterClickAnimation();
            // A restore that comes after the spinner shows acts on it directly, without leaving a
            // request.
            EXPECT_FALSE(banner->isRemoveSpinnerRequested());
        }

        advanceTo(c.restoredAt - 0.01);
        EXPECT_TRUE(banner->spinner());
        EXPECT_FALSE(banner->isUserInteractionEnabled());
        advanceTo(c.restoredAt + 0.01);
        EXPECT_FALSE(banner->spinner());
        EXPECT_EQ(spinner->superview(), nullptr);
        EXPECT_TRUE(banner->isUserInteractionEnabled());
        // The restore removes the pulse, so the icon's scale is back to 1.
        EXPECT_FALSE(icon->layer().animationForKey(VelmoSingleAdView::kPulseAnimationKey));
        EXPECT_NEAR(pulseScale(*icon), 1.0, 1e-9);
        EXPECT_FALSE(banner->isRemoveSpinnerRequested());

        // The removed pulse has reported its end already: no spinner comes back.
        spinner.reset();
        advanceTo(c.restoredAt + 2);
        EXPECT_FALSE(banner->spinner());
        // By then none of the feedback timers remain scheduled.
        EXPECT_EQ(kit::RunLoop::main().scheduledTimerCount(), 0u);
    }
}

// 0.81 s is just past the 0.8 s moment when the spinner appears.
TEST_F(BannerClickTest, GreySpinnerWhenThePublisherAsksForIt) {
    ad->publisher->graySpinner = true;
    banner->animateForClick();
    advanceTo(0.81);
    ASSERT_TRUE(banner->spinner());
    EXPECT_EQ(banner->spinner()->style(), kit::ActivityIndicatorViewStyle::Gray);
}

// A banner without a click icon gets no pulse and no spinner. Its touches are off until between
// 0.49 s and 0.51 s here, the restore having come at 0.2 s, and no subview is ever added.
TEST_F(BannerClickTest, BannerWithoutIconOnlyPausesTouches) {
    auto search = VelmoSearchAdView::create(kBannerFrame);
    search->setAd(ad);
    search->animateForClick();
    EXPECT_FALSE(search->isUserInteractionEnabled());
    EXPECT_FALSE(search->isAnimatingForClick());
    advanceTo(0.2);
    search->restoreAdAfterClickAnimation();
    advanceTo(0.49);
    EXPECT_FALSE(search->isUserInteractionEnabled());
    advanceTo(0.51);
    EXPECT_TRUE(search->isUserInteractionEnabled());
    advanceTo(2);
    EXPECT_FALSE(search->spinner());
    EXPECT_EQ(search->subviews().size(), 0u);
}

// Destroying the banner while its timers are pending must leave no timer scheduled once they would
// have fired.
TEST_F(BannerClickTest, BannerGoneBeforeItsTimersFireIsForgotten) {
    banner->animateForClick();
    advanceTo(0.6);
    banner->restoreAdAfterClickAnimation();
    std::weak_ptr<Banner> gone = banner;
    banner.reset();
    EXPECT_TRUE(gone.expired());
    advanceTo(2);
    EXPECT_EQ(kit::RunLoop::main().scheduledTimerCount(), 0u);
}

// A search banner's tap goes to the controller's search instead of a click. The placeholder falls
// back to the ad's text when the ad has none. Both touches stay stored, and touches stay enabled.
TEST_F(BannerClickTest, SearchBannerTapOpensTheSearchPageAndKeepsTheTouches) {
    static const struct {
        const char* name;
        std::optional<std::string> placeholder;
        std::optional<std::string> expected;
    } cases[] = {
        {"own placeholder", "Find it", "Find it"},
        {"text as placeholder", std::nullopt, "Search the web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<SearchRecorder>();
        auto searchAd = BannerTestAd::create(VelmoAdMedium::Search);
        searchAd->setText("Search the web");
        searchAd->setSearchPlaceholder(c.placeholder);
        searchAd->setSearchHelpURL("http://127.0.0.1/help");
        auto search = VelmoSearchAdView::create(kBannerFrame);
        search->setAd(searchAd);
        search->setController(recorder);
        search->touchesBegan({touchAt(60, 20)});
        search->touchesEnded({touchAt(60, 20)});
        ASSERT_EQ(recorder->searches.size(), 1u);
        EXPECT_EQ(recorder->searches[0].ad, searchAd.get());
        EXPECT_EQ(recorder->searches[0].placeholder, c.expected);
        EXPECT_EQ(recorder->searches[0].webpageURL, "http://127.0.0.1/help");
        EXPECT_TRUE(searchAd->clickData.empty());
        EXPECT_EQ(recorder->clicks, 0);
        EXPECT_EQ(search->storedTouches().size(), 2u);
        EXPECT_TRUE(search->isUserInteractionEnabled());
    }
}

// The window point (100, 40) lands at (100, 20) inside a banner placed at y = 20, so the records
// use banner coordinates.
TEST_F(BannerClickTest, TapThroughTheHeadlessHostReachesTheBanner) {
    headless::HeadlessHost host;
    auto window = kit::Window::create(kit::Rect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    banner->setFrame(kit::Rect::make(0, 20, 320, 48));
    window->addSubview(banner);
    host.renderFrame();
    host.tap({100, 40});
    ASSERT_EQ(ad->clickData.size(), 1u);
    EXPECT_EQ(interactionsOf(ad->clickData[0]),
              (std::vector<std::string>{"0,100,20,0.000000", "1,100,20,0.000000"}));
    host.tap({100, 40});
    EXPECT_EQ(ad->clickData.size(), 1u);  // touches pause until the click is answered
    // Resets the shared application so this test's window does not reach later tests.
    kit::Application::shared().resetForTesting();
}

// After its first frames, an idle banner asks for no more: 60 s of manual time pass with no new
// frame and no timer left.
TEST_F(BannerClickTest, IdleBannerAsksForNoFrames) {
    headless::HeadlessHost host;
    auto window = kit::Window::create(kit::Rect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    window->addSubview(banner);
    host.setAutoRender(true);
    advanceTo(1);
    size_t frames = host.framesRendered();
    EXPECT_GE(frames, 1u);
    EXPECT_FALSE(kit::Screen::main().needsRender());
    advanceTo(60);
    EXPECT_EQ(host.framesRendered(), frames);
    EXPECT_EQ(kit::RunLoop::main().scheduledTimerCount(), 0u);
    kit::Application::shared().resetForTesting();
}

}  // namespace

}  // namespace velmo
