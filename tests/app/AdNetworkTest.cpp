// The application against the local ad network: the first ad arrives and is shown, and fresh ads
// are asked for every 40 seconds. Timers run on a manual clock; the network is real (loopback).

#include <gtest/gtest.h>
#include <stdlib.h>

#include "MainInterface.h"
#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/core/VelmoAd.h"
#include "hosts/headless/HeadlessHost.h"
#include "json/CJSONDeserializer.h"
#include "kit/Log.h"
#include "tests/net/TemporaryDocuments.h"
#include "tests/support/AdnetProcess.h"

namespace {

class AdNetworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(adnet.started());
        ::setenv("VELMO_AD_SERVER", adnet.adEndpoint().c_str(), 1);
        ::setenv("VELMO_STATIC_BASE", adnet.baseURL().c_str(), 1);
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }
    void TearDown() override {
        ::unsetenv("VELMO_AD_SERVER");
        ::unsetenv("VELMO_STATIC_BASE");
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // How many ad requests the ad network has seen.
    size_t adRequestCount() {
        auto log = CJSONDeserializer::deserializer()->deserialize(adnet.requestsJSON());
        size_t count = 0;
        for (const auto& request : log ? log->items() : std::span<const kit::Value>{}) {
            const kit::Value* path = request.get("path");
            count += path && path->isString() && path->asString() == "/ad_source.php";
        }
        return count;
    }
    // Lets the network answer while virtual time stands still.
    bool waitFor(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil(done, 10);
    }

    velmo::test::AdnetProcess adnet;
    kit::LogCapture log;
    headless::HeadlessHost screen;
};

TEST_F(AdNetworkTest, FirstAdArrivesAndFreshAdsFollowEveryFortySeconds) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url", "text_call", "search_box"}));
    auto interface = MainInterface::launch();
    auto host = interface.adViewController;
    ASSERT_TRUE(waitFor([&] { return log.contains("Velmo: Did receive ad"); }));
    EXPECT_FALSE(host->view()->isHidden());
    auto banner = std::dynamic_pointer_cast<VelmoSingleAdView>(host->velmoAd()->viewWithTag(1));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->ad()->text(), "Velmo demo: visit the web page");

    // Ticks at 20, 40 and 60 seconds: the first and the third are let through.
    kit::RunLoop::main().advance(20);
    ASSERT_TRUE(waitFor([&] { return adRequestCount() == 2; }));
    ASSERT_TRUE(waitFor([&] {
        auto shown = std::dynamic_pointer_cast<VelmoSingleAdView>(host->velmoAd()->viewWithTag(1));
        return shown && shown->ad()->action() == "call";
    }));
    kit::RunLoop::main().advance(20);
    kit::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(adRequestCount(), 2u);
    kit::RunLoop::main().advance(20);
    EXPECT_TRUE(waitFor([&] { return adRequestCount() == 3; }));
    EXPECT_EQ(log.count("Velmo: Did receive ad"), 1u);
}

TEST_F(AdNetworkTest, FirstAdFailureLeavesTheHostStopped) {
    ASSERT_TRUE(adnet.injectFault("/ad_source.php", "status=500"));
    auto interface = MainInterface::launch();
    ASSERT_TRUE(waitFor([&] { return log.contains("Velmo: Did fail to receive ad"); }));
    EXPECT_EQ(interface.adViewController->velmoAd(), nullptr);
    EXPECT_TRUE(interface.adViewController->view()->isHidden());
    kit::RunLoop::main().advance(120);
    kit::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(adRequestCount(), 1u);
}

}  // namespace
