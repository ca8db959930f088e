// The embedded browser on the real web engine: a page's title reaches the navigation bar when it
// has loaded, and a link to another scheme is handed to the platform without being loaded or
// reported as a failure.

#include <gtest/gtest.h>

#include "adclient/landing/VelmoBrowserController.h"
#include "hosts/desktop/DesktopWebView.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/controls/ModalPanel.h"
#include "kit/ui/controls/NavigationItem.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/LandingPageFixture.h"
#include "tests/support/LoopbackServer.h"

namespace {

class DesktopBrowserTest : public LandingPageFixture {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        LandingPageFixture::SetUp();
        server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<!DOCTYPE html><html><head><title>Velmo Pizza</title></head><body>"
                "<a id='call' href='tel:5551234'>call</a></body></html>",
                "text/html");
        });
        server.start();
        showAdView([](kit::Rect frame) { return desktop::DesktopWebView::create(frame); });
    }
    void TearDown() override {
        if (browser) {
            browser->relinquishScreen();
            kit::RunLoop::main().advance(20);
            browser.reset();
        }
        LandingPageFixture::TearDown();
    }

    LoopbackServer server;
    std::shared_ptr<velmo::VelmoBrowserController> browser;
};

TEST_F(DesktopBrowserTest, ThePageTitleShowsAndAPhoneLinkGoesToThePlatformOnly) {
    browser = velmo::VelmoBrowserController::create();
    browser->presentBrowserFromView(adView, server.url("/page"));
    kit::RunLoop::main().advance(0.8);
    ASSERT_TRUE(velmo::test::spinBothLoopsUntil([&] {
        return !browser->webView()->isLoading() && browser->topNavItem()->title() == "Velmo Pizza";
    }));
    EXPECT_FALSE(browser->spinner());

    browser->webView()->evaluateJavaScript("document.getElementById('call').click()",
                                           [](const kit::WebViewScriptResult&) {});
    ASSERT_TRUE(velmo::test::spinBothLoopsUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"tel:5551234"});
    // Give the engine time to report anything it would: no failure, no alert, same page.
    velmo::test::spinBothLoopsUntil([] { return false; }, 0.5);
    EXPECT_EQ(kit::ModalPanel::topmost(), nullptr);
    EXPECT_EQ(browser->webView()->currentURL(), server.url("/page"));
    EXPECT_EQ(browser->topNavItem()->title(), "Velmo Pizza");
}

}  // namespace
