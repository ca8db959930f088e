// The desktop window's own visibility feeds what the ad client counts as seen: while the window
// is unmapped no ad is asked for, and once it is mapped again the refresh that fell due is made
// at once, and only that one. Runs under Xvfb.

#include <gtest/gtest.h>

#include "MainInterface.h"
#include "adclient/core/VelmoView.h"
#include "hosts/desktop/DesktopHost.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/Spin.h"
#include "tests/support/TemporaryDocuments.h"

namespace desktop {
namespace {

class DesktopVisibilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        ASSERT_TRUE(adnet.started());
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
        velmo::VelmoView::setAdServerEndpoint(adnet.adEndpoint());
        velmo::VelmoView::setStaticContentBase(adnet.baseURL());
        host = std::make_unique<DesktopHost>();
    }
    void TearDown() override {
        host.reset();
        velmo::VelmoView::setAdServerEndpoint("");
        velmo::VelmoView::setStaticContentBase("");
        kit::Application::shared().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // Turns the loops (GLib's, which drives kit's) until `done()`, at most 20 seconds.
    bool waitFor(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil(done, 20);
    }
    size_t adRequestCount() { return adnet.requestsTo("/ad_source.php").size(); }

    velmo::test::AdnetProcess adnet;
    std::unique_ptr<DesktopHost> host;
};

TEST_F(DesktopVisibilityTest, NoAdIsRequestedWhileTheWindowIsUnmapped) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url", "text_call"}));
    kit::LogCapture log;
    auto interface = torvane::MainInterface::launch();
    ASSERT_TRUE(waitFor([&] { return log.contains("Velmo: Did receive ad"); }));
    GtkWidget* window = GTK_WIDGET(host->window().window());

    gtk_widget_set_visible(window, false);
    ASSERT_TRUE(waitFor([&] { return log.contains("Velmo: Paused"); }));
    EXPECT_FALSE(kit::Screen::main().isShownToUser());
    kit::RunLoop::main().advance(75);
    spin(0.2);
    EXPECT_EQ(adRequestCount(), 1u);

    gtk_widget_set_visible(window, true);
    ASSERT_TRUE(waitFor([&] { return adRequestCount() == 2; }));
    EXPECT_EQ(log.count("Velmo: Resumed"), 1u);
    kit::RunLoop::main().advance(10);
    spin(0.2);
    EXPECT_EQ(adRequestCount(), 2u);
    EXPECT_EQ(log.count("Velmo: Paused"), 1u);
}

}  // namespace
}  // namespace desktop
