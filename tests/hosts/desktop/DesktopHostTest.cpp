// The desktop host beyond the host contract: where the engine widgets of web views go (frame,
// alpha, superviews, views above and beside), the window's capture with its pages, and the host
// as an application of the desktop.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hosts/desktop/DesktopHost.h"
#include "hosts/desktop/DesktopWebView.h"
#include "kit/core/Bundle.h"
#include "kit/core/EventLog.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "tests/hosts/desktop/DesktopHostFixture.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/Pixels.h"

namespace desktop {
namespace {

using velmo::test::Pixels;
using velmo::test::spinGLibUntil;

using DesktopHostTest = test::DesktopHostFixture;

class WebViewPlacementTest : public DesktopHostTest {
  protected:
    void SetUp() override {
        DesktopHostTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        host = std::make_unique<DesktopHost>();
        window = kit::Window::create(kit::Screen::main().bounds());
        window->makeKeyAndVisible();
        webView = std::dynamic_pointer_cast<DesktopWebView>(
            kit::WebView::create(kit::Rect::make(10, 30, 200, 100)));
        ASSERT_TRUE(webView);
        window->addSubview(webView);
    }
    void TearDown() override {
        webView.reset();
        window.reset();
        host.reset();
        DesktopHostTest::TearDown();
    }

    // Where the engine widget is shown once painted, or "hidden".
    std::string shownAt() {
        captureWhenPainted(*host);
        GtkWidget* widget = webView->widget();
        if (!gtk_widget_get_mapped(widget)) {
            return "hidden";
        }
        double x = 0;
        double y = 0;
        gtk_widget_translate_coordinates(widget, gtk_widget_get_parent(widget), 0, 0, &x, &y);
        char text[80];
        std::snprintf(text, sizeof text, "%g,%g %dx%d alpha %.1f", x, y,
                      gtk_widget_get_width(widget), gtk_widget_get_height(widget),
                      gtk_widget_get_opacity(widget));
        return text;
    }

    std::unique_ptr<DesktopHost> host;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<DesktopWebView> webView;
};

TEST_F(WebViewPlacementTest, FollowsFrameHiddenAlphaSuperviewAndViewsAbove) {
    EXPECT_EQ(shownAt(), "10,30 200x100 alpha 1.0");

    auto container = kit::View::create(kit::Rect::make(0, 100, 320, 300));
    window->addSubview(container);
    container->addSubview(webView);
    webView->setFrame(kit::Rect::make(5, 6, 100, 50));
    container->setAlpha(0.5);
    EXPECT_EQ(shownAt(), "5,106 100x50 alpha 0.5");

    auto cover = kit::View::create(kit::Rect::make(50, 120, 10, 10));
    window->addSubview(cover);
    EXPECT_EQ(shownAt(), "hidden") << "a view drawn above hides the page";
    cover->setHidden(true);
    EXPECT_EQ(shownAt(), "5,106 100x50 alpha 0.5");
    auto besides = kit::View::create(kit::Rect::make(200, 120, 10, 10));
    window->addSubview(besides);
    EXPECT_EQ(shownAt(), "5,106 100x50 alpha 0.5") << "a view beside it does not";

    container->setHidden(true);
    EXPECT_EQ(shownAt(), "hidden");
    container->setHidden(false);
    webView->removeFromSuperview();
    EXPECT_EQ(shownAt(), "hidden");
}

TEST_F(WebViewPlacementTest, TheCaptureHoldsThePageAndTheScreenAround) {
    auto background = kit::View::create(kit::Rect::make(0, 200, 320, 50));
    background->setBackgroundColor(kit::Color::colorWithRed(0, 0, 1, 1));
    window->addSubview(background);
    size_t finished = 0;
    struct Done : kit::WebViewDelegate {
        size_t* count;
        void webViewDidFinishLoad(kit::WebView&) override { ++*count; }
    };
    auto delegate = std::make_shared<Done>();
    delegate->count = &finished;
    webView->setDelegate(delegate);
    webView->loadHTMLString("<html><body style='margin:0;background:#ff0000'></body></html>", "");
    ASSERT_TRUE(spinGLibUntil([&] { return finished > 0; }));
    // The engine paints the page on its own schedule after the load; wait until it shows.
    std::optional<Pixels> pixels;
    ASSERT_TRUE(spinGLibUntil(
        [&] {
            pixels.emplace(captureWhenPainted(*host));
            return pixels->at(100, 80) == 0xffff0000;
        },
        10));
    EXPECT_EQ(pixels->at(5, 80), 0xff000000u) << "outside the page: the screen's black";
    EXPECT_EQ(pixels->at(100, 220), 0xff0000ffu) << "the kit view below the page";
}

TEST_F(WebViewPlacementTest, WhatChangedUnderAPageShowsOnceThePageIsGone) {
    // The page covers whole tiles of the screen, which are not painted again while it does.
    webView->setFrame(kit::Rect::make(0, 64, 320, 192));
    auto under = kit::View::create(kit::Rect::make(0, 64, 320, 192));
    under->setBackgroundColor(kit::Color::colorWithRed(0, 0, 1, 1));
    window->insertSubviewAt(under, 0);
    captureWhenPainted(*host);
    under->setBackgroundColor(kit::Color::colorWithRed(0, 1, 0, 1));
    captureWhenPainted(*host);
    webView->removeFromSuperview();
    Pixels shown = captureWhenPainted(*host);
    EXPECT_EQ(shown.at(100, 150), 0xff00ff00u);
}

// The application's identifier, as the bundle reports it.
std::string bundleIdentifier() {
    return *kit::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier");
}

// The host as an application of the desktop: its GTK application carries the bundle's
// identifier, its windows show the application's icon (from the source tree in a build tree), a
// test stays out of the way of a running application, and the first painted frame is recorded.
TEST_F(DesktopHostTest, TheWindowBelongsToTheApplicationAndShowsItsIcon) {
    DesktopHost host;
    ASSERT_FALSE(host.joinedRunningInstance());
    GtkApplication* application = gtk_window_get_application(host.window().window());
    ASSERT_TRUE(application);
    EXPECT_EQ(g_application_get_application_id(G_APPLICATION(application)), bundleIdentifier());
    EXPECT_EQ(bundleIdentifier(), "com.torvane.Torvane");
    // A test is a separate run: it never joins, nor is joined by, the application.
    EXPECT_TRUE(g_application_get_flags(G_APPLICATION(application)) & G_APPLICATION_NON_UNIQUE);

    EXPECT_STREQ(gtk_window_get_default_icon_name(), bundleIdentifier().c_str());
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, bundleIdentifier().c_str()));
}

TEST_F(DesktopHostTest, TheFirstPaintedFrameIsRecordedOnce) {
    kit::EventCapture capture;
    DesktopHost host;
    EXPECT_TRUE(capture.ofType("window-painted").empty()) << "not before the window has painted";
    EXPECT_TRUE(
        velmo::test::spinBothLoopsUntil([&] { return !capture.ofType("window-painted").empty(); }));
    // Another frame painted is not recorded.
    bool painted = false;
    host.captureScreen([&](kit::CairoSurface) { painted = true; });
    EXPECT_TRUE(velmo::test::spinBothLoopsUntil([&] { return painted; }));
    EXPECT_EQ(capture.ofType("window-painted").size(), 1u);
}

}  // namespace
}  // namespace desktop
