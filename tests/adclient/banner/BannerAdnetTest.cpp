// Live banners against the local ad network: a tap on the screen reports the click with the touch
// history and plays the feedback until the answer has been carried out; a banner-image ad's
// pixels are requested once however often it is drawn. Timers run on a manual clock; the network
// is real (loopback).

#include <gtest/gtest.h>

#include "adclient/core/VelmoAd.h"
#include "adclient/landing/VelmoModalViewController.h"
#include "json/CJSONDeserializer.h"
#include "kit/ui/Window.h"
#include "tests/support/ApplicationOnAdnet.h"
#include "tests/support/Spin.h"

namespace velmo {

namespace {

class BannerAdnetTest : public velmo::test::ApplicationOnAdnet {
  protected:
    static kit::Point screenCenterOf(const kit::View& view) {
        kit::Rect b = view.bounds();
        return view.convertPointToView(b.center(), nullptr);
    }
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
    auto body =
        velmo_json::CJSONDeserializer::deserializer()->deserialize(click.get("body")->asString());
    ASSERT_TRUE(body);
    const kit::Value* interactions = body->get("interactions");
    ASSERT_TRUE(interactions && interactions->size() == 2);
    std::string x = std::to_string(int(banner->bounds().midX()));
    EXPECT_TRUE((*interactions)[0].asString().starts_with("0," + x + ",24,"));
    EXPECT_TRUE((*interactions)[1].asString().starts_with("1," + x + ",24,"));

    // The answer opens the embedded browser on the landing page.
    ASSERT_TRUE(waitFor([&] {
        const auto& loads = screen.webViewLoads();
        return !loads.empty() && loads.back().url.ends_with("/pages/landing.html");
    }));
    EXPECT_TRUE(screen.openedURLs().empty());
    EXPECT_TRUE(banner->isRemoveSpinnerRequested());
    kit::RunLoop::main().advance(0.81);
    EXPECT_TRUE(banner->spinner());
    kit::RunLoop::main().advance(0.3);
    EXPECT_FALSE(banner->spinner());
    EXPECT_TRUE(banner->isUserInteractionEnabled());
    ASSERT_TRUE(VelmoModalViewController::landingPageOnScreen());
    VelmoModalViewController::landingPageOnScreen()->relinquishScreen();
    kit::RunLoop::main().advance(1);
}

TEST_F(BannerAdnetTest, BannerImageAdRequestsEachPixelOnce) {
    auto banner = launchWithAd("banner_url");
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->ad()->accountingPixelLoaded());
    screen.renderFrame();
    banner->setNeedsDisplay();
    screen.renderFrame();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/pixel/").size() == 2; }));
    spin(0.2);
    EXPECT_EQ(requestsTo("/pixel/cpm").size(), 1u);
    EXPECT_EQ(requestsTo("/pixel/tracking").size(), 1u);
}

}  // namespace

}  // namespace velmo
