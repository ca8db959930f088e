/*
 * Tests the ad view's controller using fake ads from FakeAdFactory, a manually advanced run loop
 * clock, and a host hook that records URLs instead of opening them. SetUp builds a view through
 * VelmoView::requestAdWithDelegate, which starts the first ad's request. Each test then makes ads
 * finish or fail, calls requestFreshAd, clicks and click answers, and advances the clock so
 * animations and timers run. The checks cover the 30-second pacing of fresh requests, which slot
 * an arriving ad fills, what the host delegate hears, releasing the view inside delegate calls,
 * landing pages and their event records, and which redirects reach the platform. A second fixture
 * places the view in a visible window to test holding requests back while unseen.
 */
#include "adclient/core/VelmoController.h"

#include <gtest/gtest.h>

#include "adclient/banner/VelmoSearchAdView.h"
#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/core/VelmoViewInternal.h"
#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/landing/VelmoBrowserController.h"
#include "adclient/landing/VelmoCanvasController.h"
#include "adclient/landing/VelmoCanvasWebView.h"
#include "adclient/landing/VelmoSearchViewController.h"
#include "json/CJSONDeserializer.h"
#include "kit/core/Device.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/AlertView.h"
#include "tests/support/FakeAd.h"

namespace velmo {

namespace {

// Shared fixture. The factory collects every ad the controller creates, in order, so ads[0] is the
// view's first ad and ads.back() is the latest request.
class VelmoControllerTest : public ::testing::Test {
  protected:
    // The clock is replaced and the openURL hook installed before the view exists. This way every
    // timer the view schedules runs only when a test calls advance, and any URL handed to the
    // platform lands in openedURLs.
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::HostHooks::install(
            {.openURL = [this](const std::string& url) { openedURLs.push_back(url); }});
        // Building the view starts the first ad's request at once, which is why factory.ads
        // already holds one ad when every test body begins.
        view =
            std::static_pointer_cast<VelmoViewInternal>(VelmoView::requestAdWithDelegate(delegate));
    }
    // The view is released while the test's hooks still exist. Installing empty hooks then stops
    // the openURL lambda, which captures this, from outliving the fixture.
    void TearDown() override {
        view.reset();
        kit::HostHooks::install({});
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // Dereferences without a check, so it is valid only while view is alive. Tests that reset view
    // must not call it afterwards.
    VelmoController& controller() { return *view->controller(); }
    // Tag 1 marks the banner on show, while a banner being flipped out is retagged 0. The cast
    // yields null when nothing has been shown or the tagged subview is not a VelmoSingleAdView.
    std::shared_ptr<VelmoSingleAdView> banner(int tag) {
        return std::dynamic_pointer_cast<VelmoSingleAdView>(view->viewWithTag(tag));
    }
    // Finishing the first ad puts it on screen as banner 1. An ASSERT failure here returns only
    // from this helper, so the calling test keeps running.
    void showFirstAd() {
        factory.ads.at(0)->finishLoading();
        ASSERT_TRUE(banner(1));
    }

    // Must be declared before view so it exists when SetUp's first request creates an ad.
    FakeAdFactory factory;
    // The recording host: it counts receive and fail calls, keeps each reported reason in
    // failures, and runs the optional onReceive, onFail and onFailWithError callbacks.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<VelmoViewInternal> view;
    // Every URL the controller hands to the platform, in order.
    std::vector<std::string> openedURLs;
};

// A new view is a 320 by 48 frame at the origin that does not stretch with its parent. Its one ad
// uses format 0, has been requested once, already occupies the displayed slot before it finishes,
// and reports to the host's delegate.
TEST_F(VelmoControllerTest, NewViewIsABannerSizedClearViewWhoseFirstAdIsLoading) {
    EXPECT_EQ(view->frame(), (kit::Rect{{0, 0}, {320, 48}}));
    EXPECT_EQ(view->autoresizingMask() & (kit::FlexibleWidth | kit::FlexibleHeight), 0u);
    ASSERT_EQ(factory.ads.size(), 1u);
    EXPECT_EQ(factory.ads[0]->format(), 0);
    EXPECT_EQ(factory.ads[0]->requestCount, 1);
    EXPECT_EQ(controller().currentlyDisplayedAd(), factory.ads[0]);
    EXPECT_EQ(factory.ads[0]->delegate(), delegate);
    // The version is a fixed string, checked exactly.
    EXPECT_EQ(VelmoView::version(), "20090609");
}

// Trace of the table. The call at 0 is accepted and stamps 0. At 29 only 29 seconds have passed,
// so it is refused and the stamp stays 0. At 31 it is accepted and stamps 31. At 60 only 29
// seconds have passed since 31, so it is refused. At 61 exactly 30 seconds have passed, so it is
// accepted, showing the floor is inclusive.
TEST_F(VelmoControllerTest, FreshRequestsArePacedThirtySecondsApart) {
    showFirstAd();
    static const struct {
        double at;
        bool accepted;
    } calls[] = {{0, true}, {29, false}, {31, true}, {60, false}, {61, true}};
    double now = 0;
    size_t expectedAds = 1;
    for (const auto& call : calls) {
        SCOPED_TRACE(call.at);
        // Advances by the gap since the previous call, so now always equals the table's absolute
        // time.
        kit::RunLoop::main().advance(call.at - now);
        now = call.at;
        auto before = controller().lastRequestForFreshAd();
        view->requestFreshAd();
        // The bool adds 1 for an accepted call and 0 for a refused one.
        expectedAds += call.accepted;
        EXPECT_EQ(factory.ads.size(), expectedAds);
        if (call.accepted) {
            EXPECT_EQ(controller().loadingAd(), factory.ads.back());
            // The stamp follows the manual clock, so an accepted request records exactly the
            // current time.
            EXPECT_EQ(controller().lastRequestForFreshAd(), kit::secondsSince1970Now());
        } else {
            // A refused request leaves the stamp alone. That is why the call at 60 is measured
            // from 31 and not from 29.
            EXPECT_EQ(controller().lastRequestForFreshAd(), before);
        }
    }
}

// Only the first ad that arrives is announced to the host. A refreshed ad replaces it without a
// receive call.
TEST_F(VelmoControllerTest, FirstAdIsAnnouncedOnceAndShownAsTheTaggedBanner) {
    showFirstAd();
    EXPECT_EQ(delegate->receivedCount, 1);
    EXPECT_EQ(banner(1)->ad(), factory.ads[0]);
    // The banner fills the whole view.
    EXPECT_EQ(banner(1)->frame(), view->bounds());

    view->requestFreshAd();
    factory.ads.at(1)->finishLoading();
    EXPECT_EQ(delegate->receivedCount, 1);
}

// When a fresh ad finishes, it moves into the displayed slot and the loading slot empties. The new
// banner takes tag 1, and the outgoing banner is retagged 0 but stays alive while the flip
// animation runs.
TEST_F(VelmoControllerTest, FreshAdReplacesTheBannerWithAFlip) {
    showFirstAd();
    std::weak_ptr<VelmoSingleAdView> oldBanner = banner(1);
    std::weak_ptr<VelmoAd> firstAd = factory.ads[0];
    view->requestFreshAd();
    auto fresh = factory.ads.at(1);
    fresh->finishLoading();

    EXPECT_EQ(banner(1)->ad(), fresh);
    EXPECT_EQ(controller().currentlyDisplayedAd(), fresh);
    EXPECT_EQ(controller().loadingAd(), nullptr);
    ASSERT_FALSE(oldBanner.expired()) << "the animation keeps the old banner until it stops";
    EXPECT_EQ(oldBanner.lock()->tag(), 0);
    // Only one subview is listed even though the old banner is still alive: it is held by the
    // animation, not by the view.
    EXPECT_EQ(view->subviews().size(), 1u);

    // The outgoing banner holds its ad until the flip ends.
    factory.ads.erase(factory.ads.begin());
    // 0.7 seconds of manual clock is enough for the flip to end. The old banner is then freed, and
    // with it the first ad.
    kit::RunLoop::main().advance(0.7);
    EXPECT_TRUE(oldBanner.expired());
    EXPECT_TRUE(firstAd.expired());
    EXPECT_EQ(delegate->receivedCount, 1);
}

// An ad that names the controller as delegate but sits in neither the loading slot nor the
// displayed slot is ignored. Its finish and failure change the banner and the host's counts in no
// way.
TEST_F(VelmoControllerTest, AdsInNeitherSlotAreIgnored) {
    showFirstAd();
    auto stray = FakeAd::create(0);
    stray->setAdDelegate(view->controller());
    stray->finishLoading();
    stray->failLoading();
    EXPECT_EQ(banner(1)->ad(), factory.ads[0]);
    EXPECT_EQ(delegate->receivedCount, 1);
    EXPECT_EQ(delegate->failedCount, 0);
}

// The first ad is still loading when a fresh one is requested. When the fresh ad finishes first,
// it takes the displayed slot, the first ad is dropped, and the host hears nothing.
TEST_F(VelmoControllerTest, FreshAdFinishingWhileTheFirstStillLoadsTakesItsPlaceSilently) {
    view->requestFreshAd();
    std::weak_ptr<VelmoAd> first = factory.ads[0];
    auto fresh = factory.ads.at(1);
    // Clearing the factory leaves the controller as the first ad's only owner, so its expiry
    // proves the controller let it go.
    factory.ads.clear();
    fresh->finishLoading();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(controller().currentlyDisplayedAd(), fresh);
    EXPECT_EQ(banner(1)->ad(), fresh);
    EXPECT_EQ(delegate->receivedCount, 0);
}

// Once a BannerImage ad is shown, requestFreshAd creates no ad. It still updates the request
// stamp, even 30 seconds later when the floor is cleared: after advancing 30 the stamp is exactly
// 30 more than before.
TEST_F(VelmoControllerTest, BannerImageAdIsNeverReplacedButPacingMoves) {
    factory.ads.at(0)->finishLoading(VelmoAdMedium::BannerImage);
    view->requestFreshAd();
    EXPECT_EQ(factory.ads.size(), 1u);
    auto stamp = controller().lastRequestForFreshAd();
    ASSERT_TRUE(stamp);
    kit::RunLoop::main().advance(30);
    view->requestFreshAd();
    EXPECT_EQ(factory.ads.size(), 1u);
    EXPECT_EQ(*controller().lastRequestForFreshAd(), *stamp + 30);
}

// When the first ad fails, the reason is told before the failure call, and onFail checks that
// order. The displayed slot then empties, the ad is detached from the controller, and no banner is
// left in the view.
TEST_F(VelmoControllerTest, FirstAdFailureIsReportedAndEmptiesTheSlot) {
    const VelmoAdError reason{VelmoAdErrorKind::HTTPStatus, 503, "ad request: HTTP status 503"};
    delegate->onFail = [&] {
        EXPECT_EQ(delegate->failures.size(), 1u) << "the reason comes first";
    };
    factory.ads.at(0)->failLoading(reason);
    EXPECT_EQ(delegate->failedCount, 1);
    EXPECT_EQ(delegate->failures, std::vector<VelmoAdError>{reason});
    EXPECT_EQ(controller().currentlyDisplayedAd(), nullptr);
    EXPECT_EQ(factory.ads[0]->delegate(), nullptr);
    EXPECT_TRUE(view->subviews().empty());
}

// Every failed refresh tells its reason; only the first ad's failure is told without one.
TEST_F(VelmoControllerTest, FreshAdFailuresAreReportedWithTheirReasonsAndKeepTheBanner) {
    // Each loop advances 30 seconds first, which clears the pacing floor so both requests create
    // ads, at indexes 1 and 2.
    showFirstAd();
    const VelmoAdError reasons[] = {{VelmoAdErrorKind::Network, -1004, "ad request: refused"},
                                    {VelmoAdErrorKind::NoAd, 0, "the answer is empty"}};
    for (size_t index = 0; index < std::size(reasons); ++index) {
        kit::RunLoop::main().advance(30);
        view->requestFreshAd();
        factory.ads.at(index + 1)->failLoading(reasons[index]);
    }
    EXPECT_EQ(delegate->failedCount, 0);
    EXPECT_EQ(delegate->failures,
              std::vector<VelmoAdError>(std::begin(reasons), std::end(reasons)));
    // A failed fresh ad leaves the loading slot empty and the first ad's banner in place.
    EXPECT_EQ(controller().loadingAd(), nullptr);
    EXPECT_EQ(banner(1)->ad(), factory.ads[0]);
}

// If the host releases the view inside the failure call, the controller is freed during its own
// callback, and the test expects it to return without touching freed state.
TEST_F(VelmoControllerTest, HostMayReleaseTheViewInsideTheFailureCall) {
    std::weak_ptr<VelmoController> weakController = view->controller();
    delegate->onFail = [this] { view.reset(); };
    auto first = factory.ads.at(0);
    first->failLoading();
    EXPECT_EQ(delegate->failedCount, 1);
    EXPECT_TRUE(weakController.expired());
}

// A view released while its reason is told gets no further call: there is no view to name.
TEST_F(VelmoControllerTest, HostMayReleaseTheViewInsideTheReasonCall) {
    std::weak_ptr<VelmoController> weakController = view->controller();
    delegate->onFailWithError = [this] { view.reset(); };
    auto first = factory.ads.at(0);
    first->failLoading();
    EXPECT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failedCount, 0);
    EXPECT_TRUE(weakController.expired());
    // Although the controller was freed mid-call, the failed ad no longer names it as delegate.
    EXPECT_EQ(first->delegate(), nullptr);
}

// If the host drops its view inside the receive call, both the view and its controller are freed
// by the time finishLoading returns.
TEST_F(VelmoControllerTest, HostMayReleaseTheViewInsideTheReceiveCall) {
    std::weak_ptr<VelmoController> weakController = view->controller();
    std::weak_ptr<VelmoViewInternal> weakView = view;
    delegate->onReceive = [this] { view.reset(); };
    factory.ads.at(0)->finishLoading();
    EXPECT_EQ(delegate->receivedCount, 1);
    EXPECT_TRUE(weakView.expired());
    EXPECT_TRUE(weakController.expired());
}

// After the first ad fails, no request stamp holds the next request back, so it creates an ad at
// once. That ad is shown as banner 1 and leaves the loading slot.
TEST_F(VelmoControllerTest, FreshAdIsShownAfterTheFirstAdFailed) {
    factory.ads.at(0)->failLoading();
    ASSERT_EQ(delegate->failedCount, 1);
    EXPECT_FALSE(banner(1));
    view->requestFreshAd();
    factory.ads.at(1)->finishLoading();
    ASSERT_TRUE(banner(1));
    EXPECT_EQ(banner(1)->ad(), factory.ads[1]);
    EXPECT_EQ(controller().loadingAd(), nullptr);
    EXPECT_EQ(delegate->receivedCount, 0) << "only the first ad is announced";
}

// Destroying the view clears the delegate of every ad the controller made, both the shown one and
// the loading one. Later finishes therefore call into nothing.
TEST_F(VelmoControllerTest, DestroyedControllerDetachesItsAds) {
    showFirstAd();
    view->requestFreshAd();
    view.reset();
    for (auto& ad : factory.ads) {
        EXPECT_EQ(ad->delegate(), nullptr);
        ad->finishLoading();  // reaches no controller
    }
}

// A click with data passes that data to the ad and starts the banner's click animation. A click
// failure then asks the banner to remove its spinner.
TEST_F(VelmoControllerTest, ClickReportsTheDataAndAnimatesUntilTheAnswer) {
    showFirstAd();
    auto shown = banner(1);
    // A raw interactions entry, passed through unchanged. The test only checks it arrives as
    // given.
    auto data = kit::Value::dictionary({{"interactions", kit::Value::array({"1,10,20,0.5"})}});
    controller().click(*shown, data);
    ASSERT_EQ(factory.ads[0]->clickData.size(), 1u);
    EXPECT_EQ(factory.ads[0]->clickData[0], data);
    EXPECT_TRUE(shown->isAnimatingForClick());
    controller().clickDidFail(*factory.ads[0]);
    EXPECT_TRUE(shown->isRemoveSpinnerRequested());

    // A click without data takes a separate path: after one click of each kind, clickData holds
    // one entry and clickCount is 1.
    controller().click(*shown);
    EXPECT_EQ(factory.ads[0]->clickCount, 1);
}

// A fake ad carrying a flex ad is shown as the flex ad's container view, and that container is
// wired back to the ad and the controller. A tap on one element sends its touches as click data.
TEST_F(VelmoControllerTest, AFlexAdIsShownAsItsContainerAndATapReportsItsInteractions) {
    auto& ad = *factory.ads.at(0);
    // A minimal layout with one element, named "left" by its ut field.
    auto markup = velmo_json::CJSONDeserializer::deserializer()->deserialize(
        R"({"v": [{"t": "P", "f": [0, 0, 100, 48], "ut": "left"}]})");
    auto flexAd = VelmoFlexAd::create(*markup, std::weak_ptr<VelmoFlexAdDelegate>(), delegate,
                                      kit::Rect::make(0, 0, 320, 48));
    // The flex ad is attached before the ad finishes, so the controller shows its container
    // instead of a plain banner.
    VelmoAdTestAccess::setFlexAd(ad, flexAd);
    showFirstAd();
    auto shown = banner(1);
    ASSERT_EQ(shown, flexAd->containerView());
    EXPECT_EQ(shown->ad().get(), &ad);
    EXPECT_EQ(shown->controller().get(), &controller());

    // The first draw builds the element subviews, so subviews().at(0) exists only after it.
    kit::ViewRenderer::snapshot(*shown, kit::RunLoop::main().now());  // the first draw
    // Moves the clock to 1 second, so both touches carry the time that appears as 1.000000 in the
    // expected data.
    kit::RunLoop::main().advance(1);
    auto element = shown->subviews().at(0);
    // The element sits at the container's origin, so the window point made from (10, 20) is
    // recorded as 10,20 in both the element's entry and the container's entry.
    kit::Point at = shown->convertPointToView({10, 20}, nullptr);
    kit::Touch touch{at, at, 1, kit::RunLoop::main().now(), kit::TouchPhase::Began, element};
    element->touchesBegan({touch});
    touch.phase = kit::TouchPhase::Ended;
    element->touchesEnded({touch});
    ASSERT_EQ(ad.clickData.size(), 1u);
    auto expected = velmo_json::CJSONDeserializer::deserializer()->deserialize(R"({"interactions": {
        "left": {"touches": ["0,10,20,1.000000", "1,10,20,1.000000"]},
        "container": {"touches": ["0,10,20,1.000000", "1,10,20,1.000000"]}}})");
    EXPECT_EQ(ad.clickData[0], *expected);
    // After the tap, the container stops taking touches while its click feedback runs.
    EXPECT_FALSE(shown->isUserInteractionEnabled());  // the click feedback has begun
}

// An "sms" click answer with a redirect removes the banner's spinner and hands the redirect,
// unchanged, to the platform.
TEST_F(VelmoControllerTest, ClickAnswerRestoresTheBannerAndOpensTheRedirect) {
    showFirstAd();
    auto shown = banner(1);
    factory.ads[0]->setAction("sms");
    controller().click(*shown);
    controller().clickDidSucceed(
        *factory.ads[0], kit::Value::dictionary({{"redirect_url", "http://example.test/go"}}));
    EXPECT_TRUE(shown->isRemoveSpinnerRequested());
    EXPECT_EQ(openedURLs, std::vector<std::string>{"http://example.test/go"});
}

// A host that implements only the required operation.
class MinimalHost : public VelmoDelegate {
  public:
    // A fixed test identifier; the value's content is not checked anywhere.
    std::optional<std::string> publisherId() override { return "a1b2c3d4e5f6071"; }
};

// A host written to the whole protocol, the optional landing-page notifications included.
class FullProtocolHost : public MinimalHost {
  public:
    void didReceiveAd(VelmoView&) override { heard.push_back("didReceiveAd"); }
    void willPresentWebView() override { heard.push_back("willPresentWebView"); }
    void didDismissWebView() override { heard.push_back("didDismissWebView"); }
    void willPresentModalCanvas() override { heard.push_back("willPresentModalCanvas"); }
    void didDismissModalCanvas() override { heard.push_back("didDismissModalCanvas"); }
    std::vector<std::string> heard;
};

// Whatever the host implements, the first ad is shown and each landing page opens and closes
// with one "present" and one "dismiss" record. The landing-page notifications are declared for
// hosts but never sent: a host that implements them hears only of its first ad.
TEST_F(VelmoControllerTest, LandingPagesOpenAndCloseWhateverOptionalOperationsTheHostHas) {
    auto minimal = std::make_shared<MinimalHost>();
    auto full = std::make_shared<FullProtocolHost>();
    // The same steps run once for each host type.
    for (std::shared_ptr<VelmoDelegate> host :
         {std::shared_ptr<VelmoDelegate>(minimal), std::shared_ptr<VelmoDelegate>(full)}) {
        SCOPED_TRACE(host == full ? "full protocol" : "only publisherId");
        auto hostView =
            std::static_pointer_cast<VelmoViewInternal>(VelmoView::requestAdWithDelegate(host));
        auto ad = factory.ads.back();
        ad->finishLoading();
        ASSERT_TRUE(hostView->viewWithTag(1));
        for (const char* action : {"url", "canvas"}) {
            SCOPED_TRACE(action);
            // Captured per action, so the present and dismiss counts belong to one page only.
            kit::EventCapture events;
            ad->setAction(action);
            hostView->controller()->clickDidSucceed(
                *ad, kit::Value::dictionary({{"redirect_url", "http://example.test/page"}}));
            // Two seconds lets the presenting animation finish, so the page is the one on screen.
            kit::RunLoop::main().advance(2);
            auto page = hostView->controller()->landingPage();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), page);
            // Closing the page must log exactly one dismiss and leave no landing page on screen.
            page->relinquishScreen();
            kit::RunLoop::main().advance(2);
            EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
            EXPECT_EQ(events.ofType("present").size(), 1u);
            EXPECT_EQ(events.ofType("dismiss").size(), 1u);
        }
    }
    // Over both actions, the full host heard only its first ad.
    EXPECT_EQ(full->heard, std::vector<std::string>{"didReceiveAd"});
}

// A search tap opens a search page built from the placeholder and help URL, sends nothing to the
// platform, and comes on screen after two seconds. A failed click on the same ad then closes it
// and clears its modal window.
TEST_F(VelmoControllerTest, ASearchTapOpensTheSearchPageWhichAFailedClickCloses) {
    showFirstAd();
    controller().displaySearchWithAd(*factory.ads[0], "Search pizza", "http://example.test/help");
    auto page = controller().landingPage<VelmoSearchViewController>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->searchBarHeight(), 48);
    EXPECT_EQ(page->placeholderText(), "Search pizza");
    EXPECT_EQ(page->webpageURL(), "http://example.test/help");
    EXPECT_EQ(page->originalAd(), factory.ads[0]);
    EXPECT_TRUE(openedURLs.empty());
    kit::RunLoop::main().advance(2);
    EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), page);

    controller().clickDidFail(*factory.ads[0]);
    kit::RunLoop::main().advance(2);
    EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
    EXPECT_EQ(page->modalWindow(), nullptr);
}

// The help URL is shown only when well formed. One with a space, an angle bracket or a bad percent
// escape still opens the page, but with no web page.
TEST_F(VelmoControllerTest, TheSearchPageShowsOnlyAWellFormedHelpPage) {
    showFirstAd();
    static const struct {
        const char* help;
        bool shown;
    } cases[] = {
        {"http://example.test/help", true},
        {"http://exa mple.test/", false},
        {"http://example.test/<b>", false},
        {"http://example.test/%zz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.help);
        // Each case opens a new page, which is closed before the next case so the one page slot is
        // free.
        controller().displaySearchWithAd(*factory.ads[0], "Search", std::string(c.help));
        auto page = controller().landingPage<VelmoSearchViewController>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->webpageURL().has_value(), c.shown);
        page->relinquishScreen();
        kit::RunLoop::main().advance(2);
    }
}

// A canvas answer without a redirect opens nothing. With a redirect, the canvas opens on that URL
// with "#sdk" appended and takes its title from the ad's user string, and nothing reaches the
// platform.
TEST_F(VelmoControllerTest, ACanvasClickOpensTheCanvasWithTheAdsTitle) {
    showFirstAd();
    factory.ads[0]->setAction("canvas");
    factory.ads[0]->setUserString("Velmo Pizza");
    controller().clickDidSucceed(*factory.ads[0], kit::Value::dictionary({}));
    EXPECT_EQ(controller().landingPage<VelmoCanvasController>(), nullptr);

    controller().clickDidSucceed(
        *factory.ads[0], kit::Value::dictionary({{"redirect_url", "http://example.test/c"}}));
    auto page = controller().landingPage<VelmoCanvasController>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->canvas()->canvasUrl(), "http://example.test/c#sdk");
    EXPECT_EQ(page->canvas()->canvasTitle(), "Velmo Pizza");
    EXPECT_TRUE(openedURLs.empty());
    page->relinquishScreen();
    kit::RunLoop::main().advance(2);
}

// Every way a landing page opens puts it in the controller's one page slot, and its "present" and
// "dismiss" records name the page's class.
TEST_F(VelmoControllerTest, EachLandingPageIsNamedByItsClassInTheEventLog) {
    showFirstAd();
    static const struct {
        const char* name;
        // A plain function pointer works because none of the lambdas below capture anything.
        void (*open)(VelmoController&, FakeAd&);
        const char* page;
    } cases[] = {
        {"url click",
         [](VelmoController& controller, FakeAd& ad) {
             ad.setAction("url");
             controller.clickDidSucceed(
                 ad, kit::Value::dictionary({{"redirect_url", "http://example.test/page"}}));
         },
         "VelmoBrowserController"},
        {"canvas click",
         [](VelmoController& controller, FakeAd& ad) {
             ad.setAction("canvas");
             controller.clickDidSucceed(
                 ad, kit::Value::dictionary({{"redirect_url", "http://example.test/c"}}));
         },
         "VelmoCanvasController"},
        {"search tap",
         [](VelmoController& controller, FakeAd& ad) {
             controller.displaySearchWithAd(ad, "Search", std::nullopt);
         },
         "VelmoSearchViewController"},
        {"launchWebClick",
         [](VelmoController& controller, FakeAd&) {
             controller.launchWebClick("http://example.test/page");
         },
         "VelmoBrowserController"},
        {"displayEmbeddedBrowserWithURL",
         [](VelmoController& controller, FakeAd&) {
             // Even with no URL, this opens a browser page.
             controller.displayEmbeddedBrowserWithURL(std::nullopt);
         },
         "VelmoBrowserController"},
        {"displayCanvasWithURL",
         [](VelmoController& controller, FakeAd& ad) {
             controller.displayCanvasWithURL("http://example.test/c", ad);
         },
         "VelmoCanvasController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::EventCapture events;
        c.open(controller(), *factory.ads[0]);
        // Two seconds lets the page finish presenting before the on-screen check.
        kit::RunLoop::main().advance(2);
        auto page = controller().landingPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), page);
        page->relinquishScreen();
        kit::RunLoop::main().advance(2);
        // Each page must log exactly one present record and one dismiss record, and each must
        // carry the page's class name.
        for (const char* type : {"present", "dismiss"}) {
            auto records = events.ofType(type);
            ASSERT_EQ(records.size(), 1u) << type;
            const kit::Value* name = records[0].field("class");
            ASSERT_TRUE(name && name->isString()) << type;
            EXPECT_EQ(name->asString(), c.page) << type;
        }
    }
}

// The search banner's text and help URL come from the ad's response, which is set before the ad
// finishes. Finishing as Search yields a VelmoSearchAdView. A tap on it opens the search page
// directly: the controller is its banner delegate, no click data is sent, and no URL is opened.
TEST_F(VelmoControllerTest, SearchBannerTapReachesTheControllerAsItsBannerDelegate) {
    auto& answer = VelmoAdTestAccess::response(*factory.ads.at(0));
    answer.text = "Search the web";
    answer.searchHelpURL = "http://example.test/help";
    factory.ads[0]->finishLoading(VelmoAdMedium::Search);
    auto search = std::dynamic_pointer_cast<VelmoSearchAdView>(banner(1));
    ASSERT_TRUE(search);
    kit::Touch touch;
    // A point inside the 320 by 48 banner, with no movement between begin and end.
    touch.location = touch.previousLocation = {60, 20};
    search->touchesBegan({touch});
    search->touchesEnded({touch});
    auto page = controller().landingPage<VelmoSearchViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->webpageURL(), "http://example.test/help");
    EXPECT_EQ(page->placeholderText(), "Search the web");
    EXPECT_TRUE(openedURLs.empty());
    EXPECT_TRUE(factory.ads[0]->clickData.empty());
    page->relinquishScreen();
    kit::RunLoop::main().advance(2);
}

// With the "call" action, tel, mailto and the store scheme are handed to the platform. A URL with
// a space, an angle bracket, a bad percent escape or raw non-ASCII bytes is not, and neither is a
// file or smb URL.
TEST_F(VelmoControllerTest, RedirectsOfAllowedSchemesReachThePlatformButMalformedOnesDoNot) {
    showFirstAd();
    static const struct {
        const char* redirect;
        bool opened;
    } cases[] = {
        {"tel:5551234", true},
        {"tel://5551234", true},
        {"mailto:someone@example.test?subject=Hi%20there", true},
        {"itms-apps://store.example.test/app/id1", true},
        {"http://exa mple.test/", false},
        {"http://example.test/<b>", false},
        {"http://example.test/%zz", false},
        {"http://example.test/caf\xc3\xa9", false},
        {"file:///etc/passwd", false},
        {"smb://server/share", false},
    };
    factory.ads[0]->setAction("call");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        // Cleared per case, so each count covers one answer only.
        openedURLs.clear();
        controller().clickDidSucceed(*factory.ads[0],
                                     kit::Value::dictionary({{"redirect_url", c.redirect}}));
        EXPECT_EQ(openedURLs.size(), c.opened ? 1u : 0u);
    }
}

// For an action the controller has no case for, http and mailto redirects reach the platform
// exactly once and unchanged, while file, ghelp, ssh and data redirects are not opened.
TEST_F(VelmoControllerTest, AnyOtherActionHandsOnlyAllowedSchemesToThePlatformOncePerClick) {
    showFirstAd();
    static const struct {
        const char* redirect;
        bool opened;
    } cases[] = {
        {"http://example.test/go", true},   {"mailto:someone@example.test", true},
        {"file:///etc/passwd", false},      {"ghelp:gnome-terminal", false},
        {"ssh://host.example.test", false}, {"data:text/html,x", false},
    };
    factory.ads[0]->setAction("anything-else");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        openedURLs.clear();
        controller().clickDidSucceed(*factory.ads[0],
                                     kit::Value::dictionary({{"redirect_url", c.redirect}}));
        EXPECT_EQ(openedURLs,
                  c.opened ? std::vector<std::string>{c.redirect} : std::vector<std::string>{});
    }
}

// A "url" click without a redirect opens the browser with no page, so a redirect that is not text
// must not be mistaken for an absent one: it fails the click, which also closes the search page.
TEST_F(VelmoControllerTest, RedirectThatIsNotTextFailsTheClick) {
    showFirstAd();
    static const struct {
        const char* name;
        kit::Value redirect;
    } cases[] = {
        {"number", kit::Value(12.0)},
        {"array", kit::Value::array({"http://example.test/"})},
        {"object", kit::Value::dictionary({{"url", "http://example.test/"}})},
        {"null", kit::Value()},
        {"truth", kit::Value(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A search page is put on screen first in each case, so the test can see the failed click
        // close it.
        controller().displaySearchWithAd(*factory.ads[0], "Search", std::nullopt);
        kit::RunLoop::main().advance(2);
        ASSERT_EQ(VelmoModalViewController::landingPageOnScreen(),
                  controller().landingPage<VelmoSearchViewController>());
        factory.ads[0]->setAction("url");
        // Starts the click animation, so the spinner-removal check below tells that the click was
        // failed.
        controller().click(*banner(1));
        controller().clickDidSucceed(*factory.ads[0],
                                     kit::Value::dictionary({{"redirect_url", c.redirect}}));
        EXPECT_TRUE(banner(1)->isRemoveSpinnerRequested());
        kit::RunLoop::main().advance(2);
        EXPECT_EQ(controller().landingPage<VelmoBrowserController>(), nullptr);
        EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
        EXPECT_TRUE(openedURLs.empty());
    }

    // An answer with no redirect_url at all still opens the browser, on an empty URL.
    controller().clickDidSucceed(*factory.ads[0], kit::Value::dictionary({}));
    ASSERT_NE(controller().landingPage<VelmoBrowserController>(), nullptr)
        << "no redirect: the browser opens";
    EXPECT_EQ(controller().landingPage<VelmoBrowserController>()->webView()->currentURL(), "");
    kit::RunLoop::main().advance(2);
    auto page = VelmoModalViewController::landingPageOnScreen();
    ASSERT_EQ(page, controller().landingPage<VelmoBrowserController>());
    page->relinquishScreen();
    kit::RunLoop::main().advance(2);
}

// A search whose click opens no landing page must not leave the search page waiting on screen.
TEST_F(VelmoControllerTest, ASearchWhoseClickOpensNoPageClosesTheSearchPage) {
    showFirstAd();
    // The device description is fixed before the clicks, so each case runs against the same
    // reported device.
    kit::Device::setCurrentDeviceForTesting(
        kit::Device({"PC", "Linux", "6.1", "x86_64", std::nullopt}));
    static const struct {
        const char* name;
        const char* action;
        const char* redirect;  // nullptr: none
    } cases[] = {
        {"store link", "itunes", "http://phobos.apple.com/app/id2"},
        {"call", "call", "tel://5551234"},
        {"contact", "contact", nullptr},
        {"platform action", "sms", "sms:5551234"},
        {"canvas without a URL", "canvas", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller().displaySearchWithAd(*factory.ads[0], "Search", std::nullopt);
        kit::RunLoop::main().advance(2);
        auto search = controller().landingPage<VelmoSearchViewController>();
        ASSERT_EQ(VelmoModalViewController::landingPageOnScreen(), search);
        factory.ads[0]->setAction(c.action);
        // Each answer carries a contact entry; redirect_url is added only when the case has one.
        std::vector<std::pair<std::string, kit::Value>> response = {
            {"contact", kit::Value::dictionary({{"organization", "Velmo Pizza"}})}};
        if (c.redirect) {
            response.emplace_back("redirect_url", c.redirect);
        }
        controller().clickDidSucceed(*factory.ads[0], kit::Value::dictionary(response));
        kit::RunLoop::main().advance(2);
        EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
        EXPECT_EQ(search->modalWindow(), nullptr);
        // Some actions raise an alert. Dismissing it keeps it from remaining on top into the next
        // case.
        if (auto alert = std::dynamic_pointer_cast<kit::AlertView>(kit::ModalPanel::topmost())) {
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        }
    }
}

// A click failure for an ad that has already been replaced leaves the new banner's click animation
// running.
TEST_F(VelmoControllerTest, AnswerForAReplacedBannerLeavesTheNewOneAlone) {
    showFirstAd();
    auto firstAd = factory.ads[0];
    view->requestFreshAd();
    factory.ads.at(1)->finishLoading();
    banner(1)->animateForClick();
    controller().clickDidFail(*firstAd);
    EXPECT_FALSE(banner(1)->isRemoveSpinnerRequested());
}

// Expected outcomes by row. A url click with an http redirect opens the browser on that URL. A url
// click whose redirect uses the itms scheme is opened at once as the same address under http. The
// itunes action's link is opened at once with its host rewritten. An app click without a redirect
// does nothing. A call opens its tel URL. A contact click raises an alert named after the
// organization. A canvas click opens the canvas page.
TEST_F(VelmoControllerTest, ClickResponsesReachTheirLandingPages) {
    showFirstAd();
    kit::Device::setCurrentDeviceForTesting(
        kit::Device({"PC", "Linux", "6.1", "x86_64", std::nullopt}));
    static const struct {
        const char* action;
        const char* redirect;
        const char* opened;      // what reaches the platform at once, or nullptr
        const char* page;        // the landing page's class, or nullptr
        const char* alertTitle;  // nullptr: no alert
    } cases[] = {
        {"url", "http://example.test/page", nullptr, "VelmoBrowserController", nullptr},
        {"url", "itms://itunes.apple.com/app/id1?mt=8", "http://itunes.apple.com/app/id1?mt=8",
         nullptr, nullptr},
        {"itunes", "http://phobos.apple.com/app/id2", "http://itunes.apple.com/app/id2", nullptr,
         nullptr},
        {"app", nullptr, nullptr, nullptr, nullptr},
        {"call", "tel://5551234", "tel://5551234", nullptr, nullptr},
        {"contact", nullptr, nullptr, nullptr, "Add Velmo Pizza to your Address Book?"},
        {"canvas", "http://example.test/canvas", nullptr, "VelmoCanvasController", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + (c.redirect ? c.redirect : "(none)"));
        openedURLs.clear();
        factory.ads[0]->setAction(c.action);
        std::vector<std::pair<std::string, kit::Value>> response = {
            {"contact", kit::Value::dictionary({{"organization", "Velmo Pizza"}})}};
        if (c.redirect) {
            response.emplace_back("redirect_url", c.redirect);
        }
        controller().clickDidSucceed(*factory.ads[0], kit::Value::dictionary(response));
        // One second lets any presentation settle before the checks.
        kit::RunLoop::main().advance(1);
        EXPECT_EQ(openedURLs,
                  c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
        auto page = VelmoModalViewController::landingPageOnScreen();
        EXPECT_EQ(page != nullptr, c.page != nullptr);
        if (page) {
            EXPECT_EQ(page->className(), c.page);
            // Only the browser page is checked for its URL, which must equal the redirect
            // unchanged.
            if (page == controller().landingPage<VelmoBrowserController>()) {
                EXPECT_EQ(
                    controller().landingPage<VelmoBrowserController>()->webView()->currentURL(),
                    c.redirect);
            }
            page->relinquishScreen();
            kit::RunLoop::main().advance(1);
        }
        // The alert, if any, is dismissed so it does not carry into the next case.
        auto alert = std::dynamic_pointer_cast<kit::AlertView>(kit::ModalPanel::topmost());
        EXPECT_EQ(alert != nullptr, c.alertTitle != nullptr);
        if (alert) {
            EXPECT_EQ(alert->title(), c.alertTitle);
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        }
    }
}

}  // namespace

}  // namespace velmo

namespace velmo {

namespace {

// The ad view placed in a visible window, as a host places it once its first ad has arrived.
class VelmoControllerPauseTest : public VelmoControllerTest {
  protected:
    // The holder is 320 by 100 and the view sits inside it in a key, visible window. The first ad
    // is shown, and a tenth of a second lets placement settle. The log is cleared so tests count
    // only their own lines.
    void SetUp() override {
        VelmoControllerTest::SetUp();
        window = kit::Window::create(kit::Screen::main().bounds());
        holder = kit::View::create(kit::Rect::make(0, 0, 320, 100));
        window->addSubview(holder);
        holder->addSubview(view);
        window->makeKeyAndVisible();
        showFirstAd();
        kit::RunLoop::main().advance(0.1);
        log.clear();
    }
    // Restores the screen and the shared application before the base teardown releases the view.
    void TearDown() override {
        kit::Screen::main().setShownToUser(true);
        kit::Application::shared().resetForTesting();
        VelmoControllerTest::TearDown();
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> holder;
    kit::LogCapture log;
};

// Each way of not being seen holds fresh requests back; seen again, the one that fell due is made
// at once, and each change is logged once.
TEST_F(VelmoControllerPauseTest, UnseenViewsRequestNothingUntilSeenAgain) {
    // Holds the view, holder and window so each case's lambdas can hide and show the right one.
    struct Parts {
        std::shared_ptr<VelmoView> view;
        std::shared_ptr<kit::View> holder;
        std::shared_ptr<kit::Window> window;
    };
    static const struct {
        const char* name;
        std::function<void(const Parts&)> hide;
        std::function<void(const Parts&)> show;
    } cases[] = {
        {"view hidden", [](auto& p) { p.view->setHidden(true); },
         [](auto& p) { p.view->setHidden(false); }},
        {"ancestor hidden", [](auto& p) { p.holder->setHidden(true); },
         [](auto& p) { p.holder->setHidden(false); }},
        {"out of the window", [](auto& p) { p.holder->removeFromSuperview(); },
         [](auto& p) { p.window->addSubview(p.holder); }},
        {"window hidden", [](auto& p) { p.window->setHidden(true); },
         [](auto& p) { p.window->setHidden(false); }},
        {"screen not shown", [](auto&) { kit::Screen::main().setShownToUser(false); },
         [](auto&) { kit::Screen::main().setShownToUser(true); }},
        {"paused by the host", [](auto& p) { p.view->pause(); }, [](auto& p) { p.view->resume(); }},
    };
    // Built once; each case shows its part again before the next case starts.
    const Parts parts{view, holder, window};
    auto& loop = kit::RunLoop::main();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Forty seconds clears the 30-second floor, so a refresh is due as the view is hidden.
        loop.advance(40);
        const size_t before = factory.ads.size();
        c.hide(parts);
        loop.advance(0.1);
        // Eighty more seconds pass with requests made while unseen; none may create an ad.
        for (int tick = 0; tick < 4; ++tick) {
            loop.advance(20);
            view->requestFreshAd();
        }
        EXPECT_EQ(factory.ads.size(), before) << "no request while unseen";
        c.show(parts);
        loop.advance(0.1);
        // Within a tenth of a second of being seen again, exactly one waiting refresh is made. A
        // further second adds none.
        EXPECT_EQ(factory.ads.size(), before + 1) << "the waiting refresh, once";
        loop.advance(1);
        EXPECT_EQ(factory.ads.size(), before + 1);
        // Each hide and show logs one pause line and one resume line, so the counts stay 1 per
        // case.
        EXPECT_EQ(log.count("Velmo: Paused"), 1u);
        EXPECT_EQ(log.count("Velmo: Resumed"), 1u);
    }
}

// A refresh that waited is still made no sooner than 30 seconds after the previous one.
TEST_F(VelmoControllerPauseTest, AWaitingRefreshKeepsTheThirtySecondFloor) {
    // Trace: a request at t creates ad 2. Pausing and asking again at t+20 is held back, and
    // resuming at t+20 is still only 20 seconds after the last request. Nothing is made at t+29.9,
    // and the waiting refresh is made at t+30.1.
    auto& loop = kit::RunLoop::main();
    view->requestFreshAd();
    ASSERT_EQ(factory.ads.size(), 2u);
    view->pause();
    loop.advance(20);
    view->requestFreshAd();
    view->resume();
    EXPECT_EQ(factory.ads.size(), 2u) << "20 seconds after the last one";
    loop.advance(9.9);
    EXPECT_EQ(factory.ads.size(), 2u);
    loop.advance(0.2);
    EXPECT_EQ(factory.ads.size(), 3u) << "at the floor";
}

// An ad drawn while its view is paused keeps its pixels until the view runs again.
TEST_F(VelmoControllerPauseTest, PixelsWaitWhileTheViewIsPaused) {
    auto ad = factory.ads.at(0);
    // An address that fails at once, so the pixel's download ends within the test.
    VelmoAdTestAccess::response(*ad).accountingPixelUrl = "";
    // While paused, the load request is held and the pixel stays unloaded. Resuming lets it run.
    view->pause();
    ad->loadAccountingPixel();
    EXPECT_FALSE(ad->accountingPixelLoaded());
    view->resume();
    EXPECT_TRUE(ad->accountingPixelLoaded());
    // Lets the pending download finish inside the test.
    kit::RunLoop::main().advance(0.1);
}

// Until its first ad has put it on screen, a view is not held back: the host places it only then.
TEST_F(VelmoControllerTest, AViewNeverShownYetStillAsksForAds) {
    // The view was never placed in a window, and after its first ad fails the next request still
    // creates an ad at once.
    factory.ads.at(0)->failLoading();
    view->requestFreshAd();
    EXPECT_EQ(factory.ads.size(), 2u);
}

}  // namespace

}  // namespace velmo
