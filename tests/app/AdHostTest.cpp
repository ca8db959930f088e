/*
 * Tests the application's ad host view controller on a headless host whose run loop uses a manual
 * clock, so timers fire only when a test advances time. SetUp launches the main interface; the
 * fake ad factory records every ad the host creates, along with the time it was requested, and
 * each test finishes or fails those fake loads by hand. The assertions cover visibility, the
 * banner's place in the view, the refresh timer and the tab pages the launch sets up.
 */
#include <gtest/gtest.h>

#include "AdViewController.h"
#include "MainInterface.h"
#include "hosts/headless/HeadlessHost.h"
#include "hosts/headless/HeadlessWebView.h"
#include "kit/core/Log.h"
#include "kit/ui/Screen.h"
#include "tests/support/FakeAd.h"

namespace torvane {

namespace {

class AdHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        interface = MainInterface::launch();
        host = interface.adViewController;
    }
    void TearDown() override {
        // Resets the loop again so that timers left by this test's interface cannot fire in the
        // next one.
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // Times (relative to the first ad's arrival) at which fresh ads were requested.
    std::vector<double> freshRequestTimes(double firstAdAt) {
        std::vector<double> times;
        // Starts at 1, skipping ads[0], the ad created at launch.
        for (size_t i = 1; i < factory.ads.size(); ++i) {
            times.push_back(factory.ads[i]->requestedAt - firstAdAt);
        }
        return times;
    }

    // Declared before interface, so these members are built before it and destroyed after it.
    kit::LogCapture log;
    headless::HeadlessHost screen;
    velmo::FakeAdFactory factory;
    MainInterface interface;
    std::shared_ptr<AdViewController> host;
};

TEST_F(AdHostTest, WaitsHiddenForTheFirstAd) {
    // Right after launch, before any load finishes: exactly one ad exists, the host is hidden and
    // no timer runs yet.
    ASSERT_EQ(factory.ads.size(), 1u);
    EXPECT_TRUE(host->view()->isHidden());
    EXPECT_TRUE(host->velmoAd());
    EXPECT_FALSE(host->refreshTimer());
    auto frameInWindow = host->view()->convertRectToView(host->view()->bounds(), nullptr);
    EXPECT_EQ(frameInWindow, MainInterface::kAdHostFrameInWindow);
}

TEST_F(AdHostTest, ShowsTheFirstAdAndRefreshesEveryFortySeconds) {
    factory.ads[0]->finishLoading();
    EXPECT_TRUE(log.contains("Velmo: Did receive ad"));
    EXPECT_FALSE(host->view()->isHidden());
    ASSERT_EQ(host->velmoAd()->superview(), host->view());
    EXPECT_EQ(host->velmoAd()->frame(), host->view()->bounds());
    ASSERT_TRUE(host->refreshTimer());
    EXPECT_EQ(host->refreshTimer()->interval(), 20.0);

    double firstAdAt = kit::RunLoop::main().now();
    // Covers ticks at 20, 40, …, 140 seconds; fresh ads come at 20, 60, 100 and 140, i.e. on the
    // first tick and then on every second tick, 40 s apart.
    kit::RunLoop::main().advance(141);
    EXPECT_EQ(freshRequestTimes(firstAdAt), (std::vector<double>{20, 60, 100, 140}));
}

TEST_F(AdHostTest, SecondAnnouncementKeepsOneBannerAndOneTimer) {
    factory.ads[0]->finishLoading();
    // Announcing the same ad again must neither add a second banner nor schedule a second timer.
    host->didReceiveAd(*host->velmoAd());
    EXPECT_EQ(host->view()->subviews().size(), 1u);
    EXPECT_EQ(kit::RunLoop::main().scheduledTimerCount(), 1u);
}

TEST_F(AdHostTest, FirstAdFailureStopsTheHostForGood) {
    factory.ads[0]->failLoading();
    EXPECT_TRUE(log.contains("Velmo: Did fail to receive ad"));
    EXPECT_EQ(host->velmoAd(), nullptr);
    EXPECT_TRUE(host->view()->isHidden());
    EXPECT_FALSE(host->refreshTimer());
    // Two minutes later the factory still holds only the first ad, so nothing restarts the host
    // after the failure.
    kit::RunLoop::main().advance(120);
    EXPECT_EQ(factory.ads.size(), 1u);
}

TEST_F(AdHostTest, LaunchLoadsThePagesAndShowsTheTabs) {
    auto& delegate = *interface.appDelegate;
    EXPECT_TRUE(delegate.window->isKeyWindow());
    EXPECT_EQ(delegate.tabBarController->view()->superview(), delegate.window);
    EXPECT_EQ(delegate.tabBarController->view()->frame(), kit::Screen::main().applicationFrame());
    static const struct {
        std::shared_ptr<kit::WebView> TorvaneAppDelegate::*webView;
        const char* url;
    } pages[] = {
        {&TorvaneAppDelegate::mainsite, TorvaneAppDelegate::kSitePage},
        {&TorvaneAppDelegate::twitter, TorvaneAppDelegate::kMicroblogPage},
        {&TorvaneAppDelegate::youtube, TorvaneAppDelegate::kVideoPage},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.url);
        // Each page's web view must have been asked for exactly one URL, its own page.
        auto webView = std::dynamic_pointer_cast<headless::HeadlessWebView>(delegate.*page.webView);
        ASSERT_TRUE(webView);
        EXPECT_EQ(webView->requestedURLs(), std::vector<std::string>{page.url});
    }
    std::vector<std::string> titles;
    for (auto& controller : delegate.tabBarController->viewControllers()) {
        titles.push_back(controller->title());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Torvane", "Site", "Twitter", "YouTube"}));
}

}  // namespace

}  // namespace torvane
