// The embedded browser on the real web engine: a page's title reaches the navigation bar when it
// has loaded, and a link to another scheme is handed to the platform without being loaded or
// reported as a failure.

#include <gtest/gtest.h>

#include "adclient/landing/VelmoBrowserController.h"
#include "hosts/desktop/DesktopWebView.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/ModalPanel.h"
#include "kit/ui/controls/NavigationItem.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/LoopbackServer.h"

namespace {

class DesktopBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
        server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<!DOCTYPE html><html><head><title>Velmo Pizza</title></head><body>"
                "<a id='call' href='tel:5551234'>call</a></body></html>",
                "text/html");
        });
        server.start();
        previousHooks = kit::HostHooks::install(
            {.makeWebView = [](kit::Rect frame) { return desktop::DesktopWebView::create(frame); },
             .openURL = [this](const std::string& url) { opened.push_back(url); }});
        window = kit::Window::create(kit::Screen::main().bounds());
        window->makeKeyAndVisible();
        adView = kit::View::create(kit::Rect::make(0, 432, 320, 48));
        window->addSubview(adView);
    }
    void TearDown() override {
        if (browser) {
            browser->relinquishScreen();
            kit::RunLoop::main().advance(20);
            browser.reset();
        }
        kit::HostHooks::install(std::move(previousHooks));
        kit::Application::shared().resetForTesting();
    }

    // Turns both loops until `done` holds: the engine's (GLib) and kit's.
    static bool spinUntil(const std::function<bool()>& done) {
        return velmo::test::spinGLibUntil([&] {
            kit::RunLoop::main().runOnce(0);
            return done();
        });
    }

    LoopbackServer server;
    kit::HostHooks previousHooks;
    std::vector<std::string> opened;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> adView;
    std::shared_ptr<VelmoBrowserController> browser;
};

TEST_F(DesktopBrowserTest, ThePageTitleShowsAndAPhoneLinkGoesToThePlatformOnly) {
    browser = VelmoBrowserController::create();
    browser->presentBrowserFromView(adView, server.url("/page"));
    kit::RunLoop::main().advance(0.8);
    ASSERT_TRUE(spinUntil([&] {
        return !browser->webView()->isLoading() && browser->topNavItem()->title() == "Velmo Pizza";
    }));
    EXPECT_FALSE(browser->spinner());

    browser->webView()->evaluateJavaScript("document.getElementById('call').click()",
                                           [](const kit::WebViewScriptResult&) {});
    ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"tel:5551234"});
    // Give the engine time to report anything it would: no failure, no alert, same page.
    velmo::test::spinGLibUntil(
        [] {
            kit::RunLoop::main().runOnce(0);
            return false;
        },
        0.5);
    EXPECT_EQ(kit::ModalPanel::topmost(), nullptr);
    EXPECT_EQ(browser->webView()->currentURL(), server.url("/page"));
    EXPECT_EQ(browser->topNavItem()->title(), "Velmo Pizza");
}

}  // namespace
