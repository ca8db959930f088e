// A flex ad from the local ad network's catalogue: its assets are fetched, its container is the
// banner, and a tap reports what was touched (and which pages were seen) under "interactions".
// Timers run on a manual clock; the network is real (loopback).

#include <gtest/gtest.h>

#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "json/CJSONDeserializer.h"
#include "tests/support/ApplicationOnAdnet.h"

namespace velmo {

namespace {

class FlexAdnetTest : public velmo::test::ApplicationOnAdnet {
  protected:
    std::optional<kit::Value> clickBody() {
        if (!waitFor([&] { return !requestsTo("/click/url").empty(); })) {
            return std::nullopt;
        }
        auto click = requestsTo("/click/url").front();
        EXPECT_EQ(click.get("method")->asString(), "POST");
        return velmo_json::CJSONDeserializer::deserializer()->deserialize(
            click.get("body")->asString());
    }
    // The banner's origin on the screen.
    kit::Point origin(const kit::View& banner) {
        return banner.convertPointToView({0, 0}, nullptr);
    }
};

TEST_F(FlexAdnetTest, AFlexAdIsShownAndATapPostsItsInteractions) {
    auto banner = launchWithAd("flex_showcase");
    auto container = std::dynamic_pointer_cast<VelmoFlexAdContainerView>(banner);
    ASSERT_TRUE(container);
    EXPECT_EQ(requestsTo("/static/iphone/img/tile_").size(), 3u);
    screen.renderFrame();
    kit::RunLoop::main().advance(0.75);  // past the initial touch ignore time

    kit::Point at = origin(*container);
    screen.tap({at.x + 100, at.y + 15});  // the headline of the first page
    auto body = clickBody();
    ASSERT_TRUE(body);
    const kit::Value* interactions = body->get("interactions");
    ASSERT_TRUE(interactions);
    const kit::Value* headline = interactions->get("headline");
    ASSERT_TRUE(headline && headline->get("touches"));
    ASSERT_EQ(headline->get("touches")->size(), 2u);
    EXPECT_EQ((*headline->get("touches"))[0].asString(), "0,44,11,0.750000");
    EXPECT_EQ((*headline->get("touches"))[1].asString(), "1,44,11,0.750000");
    EXPECT_EQ(interactions->get("container")->get("touches")->size(), 2u);
    EXPECT_EQ(*interactions->get("pages"), kit::Value::array({}));
    EXPECT_FALSE(interactions->get("hero"));
}

TEST_F(FlexAdnetTest, PagesSeenBeforeTheTapAreReported) {
    auto banner = launchWithAd("flex_showcase");
    ASSERT_TRUE(banner);
    screen.renderFrame();
    kit::RunLoop::main().advance(1);
    kit::Point at = origin(*banner);
    screen.touchDown({at.x + 300, at.y + 24});
    for (double x : {280.0, 200.0, 120.0, 40.0}) {
        kit::RunLoop::main().advance(0.02);
        screen.touchMove({at.x + x, at.y + 24});
    }
    screen.touchUp({at.x + 40, at.y + 24});
    kit::RunLoop::main().advance(1);
    screen.tap({at.x + 100, at.y + 15});
    auto body = clickBody();
    ASSERT_TRUE(body);
    const kit::Value* pages = body->get("interactions")->get("pages");
    ASSERT_TRUE(pages && pages->size() == 1u);
    EXPECT_EQ((*pages)[0].asString(), "1,1.060000");
}

}  // namespace

}  // namespace velmo
