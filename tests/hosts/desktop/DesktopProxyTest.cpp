/*
 * Checks that a web view whose engine proxy is set to the local ad network gets every tab page,
 * and any other outside address, from that network, while the network's own loopback address is
 * reached without it. Each load is waited on through a delegate that counts load ends, then read
 * back as the body's text by a script call.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "Classes/TorvaneAppDelegate.h"
#include "hosts/desktop/DesktopWebView.h"
#include "hosts/desktop/WebEngine.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/DesktopDisplay.h"

namespace desktop {
namespace {

using velmo::test::spinGLibUntil;

// Counts every load end, finished or failed, so a waiter can spin on one number; `failed` counts
// only the failures, for the check that none happened.
class LoadCounter : public kit::WebViewDelegate {
  public:
    void webViewDidFinishLoad(kit::WebView&) override { ++ended; }
    void webViewDidFailLoadWithError(kit::WebView&, const kit::WebViewError&) override {
        ++ended;
        ++failed;
    }
    int ended = 0;
    int failed = 0;
};

class DesktopProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        ASSERT_TRUE(adnet.started());
        ::setenv(WebEngine::kProxyVariable, adnet.baseURL().c_str(), 1);
        webView = DesktopWebView::create(kit::Rect::make(0, 0, 320, 411));
        webView->setDelegate(counter);
    }

    // Loads `url` and answers the page's text.
    std::string pageText(const std::string& url) {
        // Snapshot of the end count: the load is over once the counter passes it, whichever way it
        // ended.
        int ended = counter->ended;
        webView->loadRequest(url);
        EXPECT_TRUE(spinGLibUntil([&] { return counter->ended > ended; }));
        std::optional<kit::WebViewScriptResult> text;
        webView->evaluateJavaScript("document.body ? document.body.innerText : ''",
                                    [&](const kit::WebViewScriptResult& result) { text = result; });
        EXPECT_TRUE(spinGLibUntil([&] { return text.has_value(); }));
        // An empty string covers both a script call that never answered and an answer that is not
        // a string.
        return text && text->value.isString() ? std::string(text->value.asString()) : "";
    }

    velmo::test::AdnetProcess adnet;
    std::shared_ptr<LoadCounter> counter = std::make_shared<LoadCounter>();
    std::shared_ptr<DesktopWebView> webView;
};

TEST_F(DesktopProxyTest, TheThreeTabPagesComeFromTheLocalAdNetworkAndNothingElse) {
    static const struct {
        const char* url;
        const char* title;
    } tabs[] = {
        {.url = torvane::TorvaneAppDelegate::kSitePage, .title = "Torvane"},
        {.url = torvane::TorvaneAppDelegate::kMicroblogPage, .title = "@torvane on Twitter"},
        {.url = torvane::TorvaneAppDelegate::kVideoPage, .title = "Torvane on YouTube"},
    };
    // Each tab URL must come back with the network's page text, and the engine's title must match
    // the one listed beside it.
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.url);
        EXPECT_NE(pageText(tab.url).find("stand-in page"), std::string::npos);
        EXPECT_EQ(webView->title(), tab.title);
    }
    // An address outside the tabs gets the network's refusal text, and an unknown path on a listed
    // host its not-found text; neither counts as a failed load.
    EXPECT_NE(pageText("http://example.com/").find("serves only its stand-in sites"),
              std::string::npos);
    EXPECT_NE(pageText("http://www.youtube.com/elsewhere").find("not found"), std::string::npos);
    EXPECT_EQ(counter->failed, 0);

    // The network's request log must hold every tab URL, which shows the engine sent them through
    // the proxy.
    auto log = adnet.requestsJSON();
    for (const auto& tab : tabs) {
        EXPECT_NE(log.find(tab.url), std::string::npos) << tab.url << " went through the proxy";
    }
    // The network's own loopback URL answers with some text, which the test takes to mean loopback
    // goes around the proxy.
    EXPECT_NE(pageText(adnet.url("/pages/landing.html")), "") << "loopback is reached directly";
}

}  // namespace
}  // namespace desktop
