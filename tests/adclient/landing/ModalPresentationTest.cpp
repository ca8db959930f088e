// Landing pages taking the screen over and giving it back: both transitions on the manual clock
// (frames at the start, the middle and the end), and one page on screen at a time.

#include <gtest/gtest.h>

#include "adclient/landing/VelmoModalViewController.h"
#include "kit/core/EventLog.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/ImageView.h"
#include "tests/support/HeadlessWindowFixture.h"

namespace velmo {

namespace {

using kit::Color;
using kit::Rect;

// A page filled with blue that counts its appearances.
class BluePage : public VelmoModalViewController {
  public:
    // Checks VelmoModalViewController's two opening transitions and their reverses step by step on
    // the manually advanced run-loop clock. Each step is checked by sampling pixels of the
    // headless host: a green window, a red 320x48 banner at y 432, a dark grey expanding
    // background and the blue page. BluePage records the bounds it was loaded with and counts the
    // appear and disappear callbacks, so a test can tell when a fade ends. currentAnimationID()
    // names the running step, and landingPageOnScreen() shows which single page holds the screen.
    // TearDown advances five seconds so any animation still running completes before the fixture
    // is torn down.
    static std::shared_ptr<BluePage> create() { return std::shared_ptr<BluePage>(new BluePage); }
    void loadViewWithBounds(Rect bounds) override {
        loadedBounds = bounds;
        view()->setBackgroundColor(Color::colorWithRed(0, 0, 1, 1));
    }
    void landingPageDidAppear() override { ++appeared; }
    void landingPageDidDisappear() override { ++disappeared; }

    // In the expand test this is 320x460: the 320x480 screen less the 20-point strip at the top.
    Rect loadedBounds;
    int appeared = 0;
    int disappeared = 0;
};

class ModalPresentationTest : public HeadlessWindowFixture {
  protected:
    void SetUp() override {
        HeadlessWindowFixture::SetUp();
        window->setBackgroundColor(Color::colorWithRed(0, 1, 0, 1));
        // The banner fills the bottom 48 points of the 480-point screen (432 + 48). It is not
        // added to the window here; each test adds it.
        adView = kit::View::create(Rect::make(0, 432, 320, 48));
        adView->setBackgroundColor(Color::colorWithRed(1, 0, 0, 1));
    }
    void TearDown() override {
        // Lets every pending transition finish before the fixture goes.
        kit::RunLoop::main().advance(5);
        HeadlessWindowFixture::TearDown();
    }

    Color pixel(int x, int y) { return host->colorAt(x, y); }
    // Thresholds tolerate blending, so a half-faded colour matches neither green nor blue.
    static bool isGreen(Color c) { return c.green > 0.9 && c.red < 0.1 && c.blue < 0.1; }
    static bool isBlue(Color c) { return c.blue > 0.9 && c.red < 0.1 && c.green < 0.1; }
    // The expanding background: white 0.2 at alpha 0.9 over the application.
    static bool isDarkGrey(Color c) {
        // Green is not checked because the grey lets the window's green through: 0.2 × 0.9 gives
        // red and blue of about 0.18, and green about 0.28.
        return c.red > 0.1 && c.red < 0.3 && std::abs(c.red - c.blue) < 0.05;
    }
    void advance(double seconds) { kit::RunLoop::main().advance(seconds); }

    std::shared_ptr<kit::View> adView;
};

TEST_F(ModalPresentationTest, BackgroundExpandOpensAndClosesThroughItsSteps) {
    kit::EventCapture events;
    window->addSubview(adView);
    auto page = BluePage::create();
    page->commandeerScreenFromAdView(adView, VelmoModalViewController::TransitionBackgroundExpand);

    // The page is loaded at once with the application frame's size, before any animation runs.
    EXPECT_EQ(page->loadedBounds, Rect::make(0, 0, 320, 460));
    EXPECT_EQ(page->currentAnimationID(), "VelmoModalBackgroundExpand");
    // The window that was key before the page opens is recorded and given back when it closes
    // (467).
    EXPECT_EQ(page->previousKeyWindow(), window);
    ASSERT_TRUE(page->background());
    EXPECT_EQ(page->background()->superview(), window);
    // Start: the background covers the banner only.
    EXPECT_TRUE(isGreen(pixel(160, 300)));
    EXPECT_FALSE(isGreen(pixel(160, 440)));
    // Middle: half way up (eased), over y 226.
    advance(0.2);
    // y 300 is below the eased midpoint of 226, so the rising background already covers it; y 200
    // is still above it.
    EXPECT_TRUE(isDarkGrey(pixel(160, 300))) << pixel(160, 300).red;
    EXPECT_TRUE(isGreen(pixel(160, 200)));
    EXPECT_TRUE(isGreen(pixel(160, 10)));
    // End: the application frame; the page fades in over it.
    advance(0.2);
    // The expand lasts 0.4 s; the fade-in then starts and the page's own window becomes key.
    EXPECT_EQ(page->currentAnimationID(), "LandingPageFadeIn");
    EXPECT_TRUE(page->isKeyWindow());
    EXPECT_TRUE(isDarkGrey(pixel(160, 30)));
    // y 10 lies in the 20-point strip, which the background frame (0, 20, 320, 460) never covers.
    EXPECT_TRUE(isGreen(pixel(160, 10))) << "the status bar strip stays";
    advance(0.2);
    // 0.2 s into the 0.4 s fade-in, the page's blue is only partly opaque.
    Color half = pixel(160, 240);
    EXPECT_GT(half.blue, 0.4);
    EXPECT_LT(half.blue, 0.8);
    // The appear callback waits for the fade-in to end.
    EXPECT_EQ(page->appeared, 0);
    advance(0.2);
    EXPECT_EQ(page->appeared, 1);
    EXPECT_EQ(events.types(), std::vector<std::string>{"present"});
    // The event names the base class, not BluePage.
    EXPECT_EQ(*events.events()[0].field("class"), kit::Value("VelmoModalViewController"));
    EXPECT_EQ(page->currentAnimationID(), "");
    EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), page);
    EXPECT_TRUE(isBlue(pixel(160, 240)));

    // The fade-out starts from the full application frame that the expand ended on.
    page->relinquishScreen();
    EXPECT_EQ(page->currentAnimationID(), "LandingPageFadeOut");
    EXPECT_EQ(page->background()->frame(), Rect::make(0, 20, 320, 460));
    // After the 0.4 s fade-out: the disappear callback and the dismiss event, the shrink starts,
    // and the old window is already key again.
    advance(0.4);
    EXPECT_EQ(page->disappeared, 1);
    EXPECT_EQ(events.types(), (std::vector<std::string>{"present", "dismiss"}));
    EXPECT_EQ(page->currentAnimationID(), "VelmoModalBackgroundShrink");
    EXPECT_EQ(kit::Application::shared().keyWindow(), window);
    // Once the shrink ends, the page drops its window, ad view and background, leaving the window
    // with only the banner.
    advance(0.4);
    EXPECT_EQ(page->currentAnimationID(), "");
    EXPECT_FALSE(page->modalWindow());
    EXPECT_FALSE(page->adView());
    EXPECT_FALSE(page->background());
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<kit::View>>{adView}));
    EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
    EXPECT_TRUE(isGreen(pixel(160, 300)));
    EXPECT_FALSE(isGreen(pixel(160, 440))) << "the banner is back";
}

TEST_F(ModalPresentationTest, MoveAdToTopSlidesForADurationByDistanceAndNeedsOneSubview) {
    static const struct {
        const char* name;
        bool inFullSizeView;  // the banner sits in one view filling the window
        double bannerY;       // in its superview
        bool extraSubview;
        int transition;
        const char* firstStep;
        Rect target;  // of the snapshot, in its container
        double slide;
    } cases[] = {
        {"window container, y 432", false, 432, false, 2, "VelmoModalAdMoveToTop",
         Rect::make(0, 20, 320, 48), 0.72},
        {"full-size view container, y 412", true, 412, false, 2, "VelmoModalAdMoveToTop",
         Rect::make(0, 0, 320, 48), double(float(412.0 / 480 * 0.8))},
        {"already at the target", true, 0, false, 2, "LandingPageFadeIn", Rect::make(0, 0, 320, 48),
         0},
        {"two subviews: no slide", false, 432, true, 0, "LandingPageFadeIn", Rect(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own key window so cases do not share views.
        auto caseWindow = kit::Window::create(kit::Screen::main().bounds());
        caseWindow->makeKeyAndVisible();
        auto banner = kit::View::create(Rect::make(0, c.bannerY, 320, 48));
        if (c.inFullSizeView) {
            auto content = kit::View::create(Rect::make(0, 20, 320, 460));
            caseWindow->addSubview(content);
            content->addSubview(banner);
        } else {
            caseWindow->addSubview(banner);
        }
        if (c.extraSubview) {
            caseWindow->addSubview(kit::View::create(Rect::make(0, 0, 10, 10)));
        }
        auto page = BluePage::create();
        page->commandeerScreenFromAdView(banner, VelmoModalViewController::TransitionMoveAdToTop);
        EXPECT_EQ(page->transitionAnimation(), c.transition);
        EXPECT_EQ(page->currentAnimationID(), c.firstStep);
        // The banner is hidden only while its snapshot stands in for it, that is under transition
        // 2.
        EXPECT_EQ(banner->isHidden(), c.transition == 2);
        if (c.transition == 2) {
            ASSERT_TRUE(page->screenshotOfAd());
            EXPECT_EQ(page->screenshotOfAd()->frame(), c.target);
            auto shown = page->screenshotOfAd()->layer().presentation(kit::RunLoop::main().now());
            // The snapshot's frame already holds the target, but what is drawn starts at the
            // banner's centre: y + 24, half of its 48-point height.
            EXPECT_DOUBLE_EQ(shown.position.y, c.bannerY + 24) << "starts on the banner";
        } else {
            EXPECT_FALSE(page->screenshotOfAd());
        }
        if (c.slide > 0) {
            // The slide ends within a millisecond either side of the computed duration.
            advance(c.slide - 0.001);
            EXPECT_EQ(page->currentAnimationID(), "VelmoModalAdMoveToTop");
            advance(0.002);
            EXPECT_EQ(page->currentAnimationID(), "LandingPageFadeIn");
        }
        advance(0.4);
        EXPECT_EQ(page->appeared, 1);

        page->relinquishScreen();
        // After the 0.4 s fade-out, a page that slid the banner up now slides it back; with no
        // transition nothing is running.
        advance(0.4);
        EXPECT_EQ(page->disappeared, 1);
        if (c.slide > 0) {
            EXPECT_EQ(page->currentAnimationID(), "VelmoModalAdMoveToTop");
        } else if (c.transition == 0) {
            EXPECT_EQ(page->currentAnimationID(), "");
        }
        // A second is more than any slide back; the banner shows again and the snapshot and window
        // are released.
        advance(1);
        EXPECT_FALSE(banner->isHidden());
        EXPECT_FALSE(page->screenshotOfAd());
        EXPECT_FALSE(page->modalWindow());
        EXPECT_EQ(kit::Application::shared().keyWindow(), caseWindow);
    }
}

TEST_F(ModalPresentationTest, ANewPageReplacesTheOneOnScreenWhichClosesWithoutAnimation) {
    window->addSubview(adView);
    auto first = BluePage::create();
    first->commandeerScreenFromAdView(adView, VelmoModalViewController::TransitionBackgroundExpand);
    advance(0.8);
    ASSERT_EQ(VelmoModalViewController::landingPageOnScreen(), first);
    auto firstWindow = first->modalWindow();

    auto second = BluePage::create();
    // Presented while the first page is on screen, so the requested expand becomes TransitionNone
    // and the fade-in starts at once.
    second->commandeerScreenFromAdView(adView,
                                       VelmoModalViewController::TransitionBackgroundExpand);
    EXPECT_EQ(second->transitionAnimation(), VelmoModalViewController::TransitionNone);
    EXPECT_EQ(second->currentAnimationID(), "LandingPageFadeIn");
    EXPECT_EQ(second->previousKeyWindow(), window) << "inherited from the page on screen";
    std::weak_ptr<BluePage> weakFirst = first;
    first.reset();  // its owner lets go, as the ad controller does when it opens another page
    // The first page is still held by the presentation until it has closed.
    ASSERT_FALSE(weakFirst.expired());

    advance(0.4);
    EXPECT_EQ(second->appeared, 1);
    EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), second);
    // The first page closed without animation, during the second page's fade-in, and was then
    // released.
    EXPECT_TRUE(weakFirst.expired()) << "the first page closed at once and was let go";
    EXPECT_TRUE(firstWindow->isHidden());
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<kit::View>>{adView}))
        << "the first page's background is gone";

    second->relinquishScreen();
    advance(0.4);
    EXPECT_EQ(second->disappeared, 1);
    // A page opened with no transition has nothing to reverse after its fade-out.
    EXPECT_EQ(second->currentAnimationID(), "") << "nothing to shrink or slide back";
    EXPECT_EQ(kit::Application::shared().keyWindow(), window);
    EXPECT_FALSE(adView->isHidden());
    EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
}

TEST_F(ModalPresentationTest, ClosingAgainWhileFadingOutChangesNothing) {
    kit::EventCapture events;
    window->addSubview(adView);
    auto page = BluePage::create();
    page->commandeerScreenFromAdView(adView, VelmoModalViewController::TransitionBackgroundExpand);
    advance(0.8);
    page->relinquishScreen();
    advance(0.2);
    // Repeated calls during the fade-out neither restart it nor add a dismiss event.
    for (int i = 0; i < 10; ++i) {
        page->relinquishScreen();
    }
    EXPECT_EQ(page->currentAnimationID(), "LandingPageFadeOut");
    // 0.2 + 0.25 s passes the 0.4 s fade, so the shrink has begun on the first fade's schedule.
    advance(0.25);
    EXPECT_EQ(page->currentAnimationID(), "VelmoModalBackgroundShrink") << "one fade, on time";
    advance(1);
    EXPECT_EQ(page->disappeared, 1);
    EXPECT_EQ(events.types(), (std::vector<std::string>{"present", "dismiss"}));
    EXPECT_FALSE(page->modalWindow());
}

TEST_F(ModalPresentationTest, APageReplacedWhileFadingOutLeavesTheNewPageKey) {
    kit::EventCapture events;
    window->addSubview(adView);
    auto first = BluePage::create();
    first->commandeerScreenFromAdView(adView, VelmoModalViewController::TransitionBackgroundExpand);
    advance(0.8);
    first->relinquishScreen();
    auto second = BluePage::create();
    // The first page is fading out when the second arrives with no transition.
    second->commandeerScreenFromAdView(adView, VelmoModalViewController::TransitionNone);
    advance(0.4);
    EXPECT_EQ(second->appeared, 1);
    advance(1);
    EXPECT_EQ(first->disappeared, 1);
    // The first page's fade-out finishing later does not take key status back from the second
    // page.
    EXPECT_TRUE(second->isKeyWindow()) << "the first page's fade-out gave nothing back";
    EXPECT_EQ(events.ofType("dismiss").size(), 1u);
    // Closed so that TearDown's advance finishes it.
    second->relinquishScreen();
}

}  // namespace

}  // namespace velmo
