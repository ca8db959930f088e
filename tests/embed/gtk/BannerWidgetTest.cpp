// The GTK banner widget as an application uses it: widgets in a GtkWindow of the test's own get
// their ads from the local ad network on GLib's main loop, draw them as kit's own rendering of
// the screen does, turn a click into a tap that opens the landing page in a modal window of its
// own, and several widgets share the process. Runs under Xvfb.

#include <gtest/gtest.h>

#include <algorithm>

#include "embed/gtk/BannerScreen.h"
#include "embed/gtk/BannerWidget.h"
#include "hosts/desktop/DesktopWindow.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/Screen.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/Pixels.h"
#include "tests/support/XTestInput.h"

extern "C" GtkWidget* velmo_test_banner_from_c(const char* publisher_id);

namespace velmo::gtk {
namespace {

// Counts a widget's signals.
struct Heard {
    int adsReceived = 0;
    int failures = 0;
    int landingPagesOpened = 0;
    int landingPagesClosed = 0;

    void listen(GtkWidget* banner) {
        g_signal_connect_swapped(banner, "ad-received",
                                 G_CALLBACK(+[](Heard* heard) { ++heard->adsReceived; }), this);
        g_signal_connect_swapped(
            banner, "ad-failed",
            G_CALLBACK(+[](Heard* heard, const char*, int, const char*) { ++heard->failures; }),
            this);
        g_signal_connect_swapped(banner, "landing-page-opened",
                                 G_CALLBACK(+[](Heard* heard) { ++heard->landingPagesOpened; }),
                                 this);
        g_signal_connect_swapped(banner, "landing-page-closed",
                                 G_CALLBACK(+[](Heard* heard) { ++heard->landingPagesClosed; }),
                                 this);
    }
};

// The top rows of a picture.
test::Pixels topRows(test::Pixels picture, int rows) {
    picture.height = rows;
    picture.argb.resize(size_t(picture.width) * size_t(rows));
    return picture;
}

long drawnPixels(const test::Pixels& picture) {
    return std::ranges::count_if(picture.argb, [](uint32_t pixel) { return pixel != 0xff000000; });
}

class BannerWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        ASSERT_TRUE(adnet.started());
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        kit::Application::shared().resetForTesting();
        velmo_banner_set_ad_server(adnet.adEndpoint().c_str(), adnet.baseURL().c_str());
        window = GTK_WINDOW(gtk_window_new());
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_box_append(GTK_BOX(box), gtk_label_new("An application of its own"));
        gtk_window_set_child(window, box);
    }
    void TearDown() override {
        if (window) {
            gtk_window_destroy(window);
        }
        test::spinGLibUntil([] { return false; }, 0.2);
        velmo_banner_set_ad_server(nullptr, nullptr);
        kit::Application::shared().resetForTesting();
    }

    GtkWidget* addBanner(GtkWidget* banner) {
        gtk_box_append(GTK_BOX(box), banner);
        return banner;
    }
    static bool hasAd(GtkWidget* banner) {
        return velmo_banner_widget_has_ad(VELMO_BANNER_WIDGET(banner));
    }
    // The window of landing pages while it is open.
    static GtkWindow* landingWindow() { return BannerScreen::acquire()->landingWindow(); }
    // Turns GLib's main loop, which drives kit's, until `done()`; at most 20 seconds.
    static bool waitFor(const std::function<bool()>& done) { return test::spinGLibUntil(done, 20); }
    // Waits until nothing on kit's screen changes and GTK has painted the last frame.
    static bool settle() {
        bool settled = waitFor([] { return !kit::Screen::main().needsRender(); });
        test::spinGLibUntil([] { return false; }, 0.3);
        return settled;
    }
    // Shows the window and waits until `banner` has its ad and the screen stands still.
    void showUntilItsAd(GtkWidget* banner) {
        gtk_window_present(window);
        ASSERT_TRUE(waitFor([&] { return hasAd(banner); }));
        ASSERT_TRUE(settle());
    }
    // What GTK last painted of `banner`, over black.
    static kit::CairoSurface painted(GtkWidget* banner) {
        auto surface = kit::CairoSurface::createImage(gtk_widget_get_width(banner),
                                                      gtk_widget_get_height(banner));
        kit::CairoContext cr(surface.get());
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        cairo_paint(cr.get());
        EXPECT_TRUE(desktop::DesktopWindow::drawLastPainted(banner, cr.get()));
        cairo_surface_flush(surface.get());
        return surface;
    }

    test::AdnetProcess adnet;
    GtkWindow* window = nullptr;
    GtkWidget* box = nullptr;
};

TEST_F(BannerWidgetTest, ShowsItsAdAsKitRendersIt) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    Heard heard;
    GtkWidget* banner = addBanner(velmo_banner_widget_new("widget-test"));
    heard.listen(banner);
    ASSERT_NO_FATAL_FAILURE(showUntilItsAd(banner));

    EXPECT_EQ(heard.adsReceived, 1);
    EXPECT_EQ(heard.failures, 0);
    ASSERT_EQ(gtk_widget_get_scale_factor(banner), 1);
    EXPECT_EQ(gtk_widget_get_width(banner), 320);
    EXPECT_EQ(gtk_widget_get_height(banner), 48);
    // The banner's window is kit's only one: the screen's top 48 rows are the banner.
    test::Pixels screen(kit::Screen::main().render().get());
    test::Pixels shown(painted(banner).get());
    EXPECT_EQ(test::differingPixels(shown, topRows(screen, 48)), 0);
    EXPECT_GT(drawnPixels(shown), 1000) << "the banner shows nothing";
    auto requests = adnet.requestsTo("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].get("params")->get("s")->asString(), "widget-test");
}

// Registered a second time with GDK_SCALE=2 (CMakeLists.txt); skips at any other scale.
TEST_F(BannerWidgetTest, DrawsAtTheScaleFactorOfItsDisplay) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    GtkWidget* banner = addBanner(velmo_banner_widget_new("widget-test"));
    gtk_window_present(window);
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(banner); }));
    if (gtk_widget_get_scale_factor(banner) != 2) {
        GTEST_SKIP() << "runs with GDK_SCALE=2";
    }
    ASSERT_TRUE(waitFor([&] { return hasAd(banner); }));
    ASSERT_TRUE(settle());

    // GTK's picture of the widget at the display's pixels, against kit's rendering at scale 2.
    auto shown = kit::CairoSurface::createImage(640, 96);
    {
        kit::CairoContext cr(shown.get());
        cairo_scale(cr.get(), 2, 2);
        cairo_set_source_rgba(cr.get(), 0, 0, 0, 0);
        ASSERT_TRUE(desktop::DesktopWindow::drawLastPainted(banner, cr.get()));
    }
    auto kitWindow = bannerView(VELMO_BANNER_WIDGET(banner))->window();
    ASSERT_NE(kitWindow, nullptr);
    auto expected = kit::Screen::main().renderWindow(*kitWindow, 2);
    test::Pixels kitPixels(expected.get());
    ASSERT_EQ(kitPixels.width, 640);
    EXPECT_EQ(test::differingPixels(test::Pixels(shown.get()), kitPixels), 0);
    // At scale 1, upscaled, the picture would differ.
    auto once = kit::Screen::main().renderWindow(*kitWindow, 1);
    auto upscaled = kit::CairoSurface::createImage(640, 96);
    {
        kit::CairoContext cr(upscaled.get());
        cairo_scale(cr.get(), 2, 2);
        cairo_set_source_surface(cr.get(), once.get(), 0, 0);
        cairo_paint(cr.get());
    }
    EXPECT_GT(test::differingPixels(test::Pixels(upscaled.get()), kitPixels), 100);
}

TEST_F(BannerWidgetTest, AClickOpensTheLandingPageInAModalWindowAndClosingItReturns) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    Heard heard;
    GtkWidget* banner = addBanner(velmo_banner_widget_new("widget-test"));
    heard.listen(banner);
    ASSERT_NO_FATAL_FAILURE(showUntilItsAd(banner));

    ASSERT_TRUE(test::clickWidget(banner, 160, 24));
    ASSERT_TRUE(waitFor([] {
        GtkWindow* landing = landingWindow();
        return landing && gtk_widget_get_width(GTK_WIDGET(landing)) > 0;
    }));
    GtkWindow* landing = landingWindow();
    EXPECT_TRUE(gtk_window_get_modal(landing));
    EXPECT_EQ(gtk_window_get_transient_for(landing), window);
    EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(landing)), 320);
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(landing)), 480);
    EXPECT_EQ(heard.landingPagesOpened, 1);

    gtk_window_close(landing);
    ASSERT_TRUE(waitFor([] { return landingWindow() == nullptr; }));
    EXPECT_EQ(heard.landingPagesClosed, 1);
    EXPECT_TRUE(hasAd(banner));
    EXPECT_TRUE(settle());
}

// The contact click shows an alert, no landing page: it shows in the same window, and closing
// the window answers the alert with its cancel button.
TEST_F(BannerWidgetTest, AnAlertShowsInTheLandingWindowAndClosingItCancelsTheAlert) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_contact"}));
    GtkWidget* banner = addBanner(velmo_banner_widget_new("widget-test"));
    ASSERT_NO_FATAL_FAILURE(showUntilItsAd(banner));

    ASSERT_TRUE(test::clickWidget(banner, 160, 24));
    ASSERT_TRUE(waitFor([] { return landingWindow() != nullptr; }));
    EXPECT_TRUE(gtk_window_get_modal(landingWindow()));
    gtk_window_close(landingWindow());
    EXPECT_TRUE(waitFor([] { return landingWindow() == nullptr; }));
    EXPECT_EQ(kit::Application::shared().windows().size(), 1u) << "only the banner's window";
}

TEST_F(BannerWidgetTest, ReturnOnTheFocusedBannerOpensTheLandingPage) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    GtkWidget* banner = addBanner(velmo_banner_widget_new("widget-test"));
    ASSERT_NO_FATAL_FAILURE(showUntilItsAd(banner));
    ASSERT_TRUE(gtk_widget_grab_focus(banner));
    EXPECT_FALSE(kit::KeyboardFocus::focusedElement()) << "focus alone draws no ring on the ad";

    ASSERT_TRUE(test::pressKey(banner, GDK_KEY_Return));
    EXPECT_TRUE(waitFor([] { return landingWindow() != nullptr; }));
}

TEST_F(BannerWidgetTest, TwoWidgetsInOneWindowBothGetAds) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url", "text_call"}));
    GtkWidget* first = addBanner(velmo_banner_widget_new("widget-test"));
    // The second one is made through the C interface, from C.
    GtkWidget* second = addBanner(velmo_test_banner_from_c("widget-test"));
    gtk_window_present(window);
    ASSERT_TRUE(waitFor([&] { return hasAd(first) && hasAd(second); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(adnet.requestsTo("/ad_source.php").size(), 2u);
    EXPECT_GT(drawnPixels(test::Pixels(painted(first).get())), 1000);
    EXPECT_GT(drawnPixels(test::Pixels(painted(second).get())), 1000);
}

TEST_F(BannerWidgetTest, ACppDelegateHearsTheAdAndAnswersThePublisher) {
    struct Delegate : VelmoDelegate {
        int received = 0;
        std::optional<std::string> publisherId() override { return "cpp-publisher"; }
        void didReceiveAd(VelmoView&) override { ++received; }
    };
    auto delegate = std::make_shared<Delegate>();
    BannerWidget banner(delegate);
    EXPECT_EQ(banner.view(), nullptr);
    addBanner(banner.widget());
    gtk_window_present(window);
    ASSERT_TRUE(waitFor([&] { return banner.hasAd(); }));
    EXPECT_EQ(delegate->received, 1);
    ASSERT_NE(banner.view(), nullptr);
    EXPECT_EQ(banner.view()->frame().size, (kit::Size{320, 48}));
    auto requests = adnet.requestsTo("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].get("params")->get("s")->asString(), "cpp-publisher");
}

}  // namespace
}  // namespace velmo::gtk
