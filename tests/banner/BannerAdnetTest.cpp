// Live banners against the local ad network: a tap on the screen reports the click with the touch
// history and plays the feedback until the answer has been carried out; a banner-image ad's
// pixels are requested once however often it is drawn. Timers run on a manual clock; the network
// is real (loopback).

#include <gtest/gtest.h>
#include <stdlib.h>

#include "MainInterface.h"
#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/core/VelmoAd.h"
#include "hosts/headless/HeadlessHost.h"
#include "json/CJSONDeserializer.h"
#include "kit/Log.h"
#include "kit/RunLoop.h"
#include "kit/Window.h"
#include "tests/net/TemporaryDocuments.h"
#include "tests/support/AdnetProcess.h"

namespace {

class BannerAdnetTest : public ::testing::Test {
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

    // Launches the application with `adName` as the first ad and returns its banner.
    std::shared_ptr<VelmoSingleAdView> launchWithAd(const std::string& adName) {
        EXPECT_TRUE(adnet.chooseNextAds({adName}));
        interface = MainInterface::launch();
        EXPECT_TRUE(waitFor([&] { return log.contains("Velmo: Did receive ad"); }));
        auto velmoView = interface.adViewController->velmoAd();
        return std::dynamic_pointer_cast<VelmoSingleAdView>(velmoView->viewWithTag(1));
    }
    // The requests the ad network has seen whose path starts with `prefix`.
    std::vector<kit::Value> requestsTo(const std::string& prefix) {
        auto log = CJSONDeserializer::deserializer()->deserialize(adnet.requestsJSON());
        std::vector<kit::Value> found;
        for (const auto& request : log ? log->items() : std::span<const kit::Value>{}) {
            const kit::Value* path = request.get("path");
            if (path && path->isString() && path->asString().starts_with(prefix)) {
                found.push_back(request);
            }
        }
        return found;
    }
    // Lets the network answer while virtual time stands still.
    bool waitFor(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil(done, 10);
    }
    static kit::Point screenCenterOf(const kit::View& view) {
        kit::Rect b = view.bounds();
        return view.convertPointToView(b.center(), nullptr);
    }

    velmo::test::AdnetProcess adnet;
    kit::LogCapture log;
    headless::HeadlessHost screen;
    MainInterface interface;
};

TEST_F(BannerAdnetTest, TapReportsTheTouchesAndRestoresAfterTheAnswer) {
    auto banner = launchWithAd("text_url");
    ASSERT_TRUE(banner);
    screen.renderFrame();
    kit::Point center = screenCenterOf(*banner);
    screen.tap(center);
    EXPECT_FALSE(banner->isUserInteractionEnabled());

    ASSERT_TRUE(waitFor([&] { return !requestsTo("/click/url").empty(); }));
    auto click = requestsTo("/click/url").front();
    EXPECT_EQ(click.get("method")->asString(), "POST");
    auto body = CJSONDeserializer::deserializer()->deserialize(click.get("body")->asString());
    ASSERT_TRUE(body);
    const kit::Value* interactions = body->get("interactions");
    ASSERT_TRUE(interactions && interactions->size() == 2);
    std::string x = std::to_string(int(banner->bounds().midX()));
    EXPECT_TRUE((*interactions)[0].asString().starts_with("0," + x + ",24,"));
    EXPECT_TRUE((*interactions)[1].asString().starts_with("1," + x + ",24,"));

    ASSERT_TRUE(waitFor([&] { return !screen.openedURLs().empty(); }));
    EXPECT_TRUE(banner->isRemoveSpinnerRequested());
    kit::RunLoop::main().advance(0.81);
    EXPECT_TRUE(banner->spinner());
    kit::RunLoop::main().advance(0.3);
    EXPECT_FALSE(banner->spinner());
    EXPECT_TRUE(banner->isUserInteractionEnabled());
}

TEST_F(BannerAdnetTest, BannerImageAdRequestsEachPixelOnce) {
    auto banner = launchWithAd("banner_url");
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->ad()->accountingPixelLoaded());
    screen.renderFrame();
    banner->setNeedsDisplay();
    screen.renderFrame();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/pixel/").size() == 2; }));
    kit::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(requestsTo("/pixel/cpm").size(), 1u);
    EXPECT_EQ(requestsTo("/pixel/tracking").size(), 1u);
}

}  // namespace
