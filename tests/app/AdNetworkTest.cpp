// The application against the local ad network: the first ad arrives and is shown, and fresh ads
// are asked for every 40 seconds. Timers run on a manual clock; the network is real (loopback).

#include <gtest/gtest.h>

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoView.h"
#include "adclient/net/VelmoImageCache.h"
#include "kit/graphics/Image.h"
#include "tests/support/ApplicationOnAdnet.h"
#include "tests/support/Spin.h"

namespace torvane {

namespace {

class AdNetworkTest : public velmo::test::ApplicationOnAdnet {
  protected:
    size_t adRequestCount() { return requestsTo("/ad_source.php").size(); }
};

TEST_F(AdNetworkTest, FirstAdArrivesAndFreshAdsFollowEveryFortySeconds) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url", "text_call", "search_box"}));
    launch();
    auto host = interface.adViewController;
    EXPECT_FALSE(host->view()->isHidden());
    auto banner = displayedBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->ad()->text(), "Velmo demo: visit the web page");

    // Ticks at 20, 40 and 60 seconds: the first and the third are let through.
    kit::RunLoop::main().advance(20);
    ASSERT_TRUE(waitFor([&] { return adRequestCount() == 2; }));
    ASSERT_TRUE(waitFor([&] {
        auto shown = displayedBanner();
        return shown && shown->ad()->action() == "call";
    }));
    kit::RunLoop::main().advance(20);
    spin(0.2);
    EXPECT_EQ(adRequestCount(), 2u);
    kit::RunLoop::main().advance(20);
    EXPECT_TRUE(waitFor([&] { return adRequestCount() == 3; }));
    EXPECT_EQ(log.count("Velmo: Did receive ad"), 1u);
}

// With the Site tab selected from second 3 to second 75 the banner is not seen: no ad is asked
// for; back on the first tab, the refresh that fell due is made at once, and only that one.
TEST_F(AdNetworkTest, NoAdIsRequestedWhileAnotherTabIsSelected) {
    const kit::Point firstTab{40, 455}, siteTab{120, 455};
    ASSERT_TRUE(adnet.chooseNextAds({"text_url", "text_call"}));
    launch();
    auto& loop = kit::RunLoop::main();
    loop.advance(3);
    screen.tap(siteTab);
    loop.advance(72);
    spin(0.2);
    EXPECT_EQ(adRequestCount(), 1u);
    EXPECT_EQ(log.count("Velmo: Paused"), 1u);
    screen.tap(firstTab);
    ASSERT_TRUE(waitFor([&] { return adRequestCount() == 2; }));
    EXPECT_EQ(log.count("Velmo: Resumed"), 1u);
    loop.advance(10);
    spin(0.2);
    EXPECT_EQ(adRequestCount(), 2u);
}

TEST_F(AdNetworkTest, FirstAdFailureLeavesTheHostStopped) {
    ASSERT_TRUE(adnet.injectFault("/ad_source.php", "status=500"));
    interface = MainInterface::launch();
    ASSERT_TRUE(waitFor([&] { return log.contains("Velmo: Did fail to receive ad"); }));
    EXPECT_EQ(interface.adViewController->velmoAd(), nullptr);
    EXPECT_TRUE(interface.adViewController->view()->isHidden());
    kit::RunLoop::main().advance(120);
    spin(0.2);
    EXPECT_EQ(adRequestCount(), 1u);
}

TEST_F(AdNetworkTest, EndpointThatIsNoURLFailsTheFirstAdVisibly) {
    for (auto name : {"back", "back_disable", "forward", "forward_disable"}) {
        auto icon = kit::Image::render({2, 2}, [](kit::GraphicsContext&) {});
        velmo::VelmoImageCache::sharedCache().storeImage(*icon, name);
    }
    velmo::VelmoView::setAdServerEndpoint("not a url");
    interface = MainInterface::launch();
    ASSERT_TRUE(waitFor([&] { return log.contains("Velmo: Did fail to receive ad"); }));
    EXPECT_EQ(interface.adViewController->velmoAd(), nullptr);
    EXPECT_TRUE(interface.adViewController->view()->isHidden());
}

}  // namespace

}  // namespace torvane
