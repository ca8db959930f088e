// The headless host beyond the host contract (HeadlessHostContractTest.cpp): frames rendered when
// the screen changes, the URLs and web-view loads it records, and web views that outlive it.

#include "hosts/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include "hosts/headless/HeadlessWebView.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/controls/WebView.h"
#include "tests/support/HeadlessWindowFixture.h"

namespace kit {
namespace {

class HeadlessHostTest : public HeadlessWindowFixture {};

// One frame is drawn after the first advance. An idle minute adds none and leaves no timer
// scheduled. A 1-second animation run over 2 s must add 25 to 35 frames, roughly 30 per second,
// and none after it ends.
TEST_F(HeadlessHostTest, AutoRenderDrawsOnChangeAndDuringAnimationsOnly) {
    auto view = View::create(Rect::make(0, 0, 10, 10));
    window->addSubview(view);
    host->setAutoRender(true);
    RunLoop::main().advance(1);
    size_t afterFirst = host->framesRendered();
    EXPECT_EQ(afterFirst, 1u);
    RunLoop::main().advance(60);
    EXPECT_EQ(host->framesRendered(), afterFirst);  // idle: no frames
    EXPECT_EQ(RunLoop::main().scheduledTimerCount(), 0u);

    View::beginAnimations("move");
    View::setAnimationDuration(1);
    view->setCenter({100, 100});
    View::commitAnimations();
    RunLoop::main().advance(2);
    // afterFirst is subtracted so that only the animation's frames are counted.
    size_t animated = host->framesRendered() - afterFirst;
    EXPECT_GE(animated, 25u);
    EXPECT_LE(animated, 35u);
    RunLoop::main().advance(60);
    EXPECT_EQ(host->framesRendered() - afterFirst, animated);
}

// openURL is kept in the host's list, written to the log and sent as an event. Web-view loads are
// recorded three ways: the view's requested URLs, the host's load list and the event log.
TEST_F(HeadlessHostTest, HostRecordsOpenedURLsAndWebViewLoads) {
    LogCapture log;
    EventCapture events;
    Application::shared().openURL("http://example.com/x");
    EXPECT_EQ(host->openedURLs(), (std::vector<std::string>{"http://example.com/x"}));
    EXPECT_TRUE(log.contains("openURL: http://example.com/x"));

    auto web = WebView::create(Rect::make(0, 0, 320, 411));
    auto* headlessView = dynamic_cast<headless::HeadlessWebView*>(web.get());
    ASSERT_NE(headlessView, nullptr);
    web->loadRequest("http://a.test/");
    web->loadRequest("http://b.test/");
    EXPECT_TRUE(web->canGoBack());
    web->goBack();
    EXPECT_EQ(web->currentURL(), "http://a.test/");
    EXPECT_TRUE(web->canGoForward());
    EXPECT_EQ(headlessView->requestedURLs(),
              (std::vector<std::string>{"http://a.test/", "http://b.test/", "http://a.test/"}));
    // goBack reloads a.test, so the host records three loads. Each record holds the view weakly,
    // and it locks back to this view.
    ASSERT_EQ(host->webViewLoads().size(), 3u);
    EXPECT_EQ(host->webViewLoads()[0].webView.lock(), web);

    // The event log sees what the application asked for: loads, not history moves.
    ASSERT_EQ(events.types(), (std::vector<std::string>{"open-url", "web-load", "web-load"}));
    // The first event is the open-url; the third is the second loadRequest, b.test.
    EXPECT_EQ(events.events()[0].field("url")->asString(), "http://example.com/x");
    EXPECT_EQ(events.events()[2].field("url")->asString(), "http://b.test/");
}

// Script completions are queued, not run inside the call, and the headless view completes each
// with a null value and no error. The synchronous string call returns an empty string.
TEST_F(HeadlessHostTest, WebViewsRecordScriptCallsAndCompleteThemLaterWithNull) {
    auto web = WebView::create(Rect::make(0, 0, 320, 411));
    auto* headlessView = dynamic_cast<headless::HeadlessWebView*>(web.get());
    ASSERT_NE(headlessView, nullptr);
    std::vector<WebViewScriptResult> results;
    auto record = [&](const WebViewScriptResult& result) { results.push_back(result); };
    web->evaluateJavaScript("1 + 1", record);
    Value arguments = Value::dictionary({{"text", "it's"}});
    web->callFunction("return text;", arguments, record);
    EXPECT_TRUE(results.empty()) << "completions never run inside the call";
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "");
    // Advancing by zero runs the queued completions without moving the clock.
    RunLoop::main().advance(0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].value.isNull());
    EXPECT_FALSE(results[1].error);
    EXPECT_EQ(headlessView->evaluatedScripts(), (std::vector<std::string>{"1 + 1"}));
    ASSERT_EQ(headlessView->functionCalls().size(), 1u);
    EXPECT_EQ(headlessView->functionCalls()[0].body, "return text;");
    EXPECT_EQ(headlessView->functionCalls()[0].arguments, arguments);

    web->evaluateJavaScript("2", record);
    // The view is dropped while its completion is queued; after the advance, results still has 2
    // entries.
    web.reset();
    RunLoop::main().advance(0);
    EXPECT_EQ(results.size(), 2u) << "no completion after the web view is gone";
}

// The hooks' hand-over between nested hosts is the contract's; here, the load logs.
// Asks like a page would and answers from a table of refused URLs.
struct NavigationRecorder : WebViewDelegate {
    std::optional<bool> webViewShouldStartLoadWithRequest(
        WebView&, const WebViewNavigation& navigation) override {
        asked.push_back(navigation);
        return navigation.url != "velmo://refused";
    }
    void webViewDidFailLoadWithError(WebView&, const WebViewError& error) override {
        failures.push_back(error.code);
    }
    void webViewWebProcessDidTerminate(WebView&, const std::string& reason) override {
        ended.push_back(reason);
    }
    std::vector<WebViewNavigation> asked;
    std::vector<long> failures;
    std::vector<std::string> ended;
};

// Requests keep their cache policy and time-out. simulateNavigation asks the delegate and returns
// its answer. An allowed sub-frame navigation leaves currentURL alone, and a refused one does not
// move it.
TEST_F(HeadlessHostTest, WebViewsKeepTheirRequestsAndSimulateWhatAPageDoes) {
    auto web = std::dynamic_pointer_cast<headless::HeadlessWebView>(WebView::create({}));
    ASSERT_TRUE(web);
    auto recorder = std::make_shared<NavigationRecorder>();
    web->setDelegate(recorder);
    EventCapture events;
    web->loadRequest({.url = "http://a.test/",
                      .cachePolicy = WebViewCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
                      .timeoutInterval = 600});
    ASSERT_EQ(web->requests().size(), 1u);
    EXPECT_EQ(web->requests()[0].cachePolicy,
              WebViewCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    EXPECT_EQ(web->requests()[0].timeoutInterval, 600.0);

    EXPECT_TRUE(web->simulateNavigation({.url = "http://a.test/frame", .mainFrame = false}));
    EXPECT_EQ(web->currentURL(), "http://a.test/") << "a frame's load is not the page's";
    EXPECT_FALSE(web->simulateNavigation({.url = "velmo://refused", .userGesture = 3}));
    EXPECT_TRUE(web->simulateNavigation({.url = "http://a.test/next", .userGesture = 4}));
    EXPECT_EQ(web->currentURL(), "http://a.test/next");
    ASSERT_EQ(recorder->asked.size(), 3u);
    EXPECT_FALSE(recorder->asked[0].mainFrame);
    // A navigation given no userGesture reads as 0.
    EXPECT_FALSE(recorder->asked[0].userGesture);
    EXPECT_EQ(recorder->asked[1].userGesture, 3u);

    web->simulateLoadFailure(-1004);
    // The cancelled code reaches the delegate as -999 but, per the event check below, makes no
    // web-failed event.
    web->simulateLoadFailure(WebView::kCancelledErrorCode);
    web->simulateWebProcessTermination("crashed");
    EXPECT_EQ(recorder->failures, (std::vector<long>{-1004, -999}));
    EXPECT_EQ(recorder->ended, std::vector<std::string>{"crashed"});
    // Only loadRequest gives a web-load: the simulated navigations add no events.
    EXPECT_EQ(events.types(), (std::vector<std::string>{"web-load", "web-failed", "web-crashed"}))
        << "a cancelled load is not recorded as a failure";
}

// A view made while a second host exists reports its loads to that host. After that host is
// destroyed, the view keeps working, but the fixture's host records none of its loads.
TEST_F(HeadlessHostTest, WebViewsMayOutliveTheirHostAndItsLoadLog) {
    std::shared_ptr<WebView> web;
    {
        headless::HeadlessHost inner;
        web = WebView::create(Rect::make(0, 0, 10, 10));
        web->loadRequest("http://a.test/");
        EXPECT_EQ(inner.webViewLoads().size(), 1u);
    }
    // Its requested URLs grow to 2 even though no host records the load.
    web->loadRequest("http://b.test/");  // its host is gone: only its own list grows
    EXPECT_EQ(dynamic_cast<headless::HeadlessWebView&>(*web).requestedURLs().size(), 2u);
    EXPECT_TRUE(host->webViewLoads().empty());

    host.reset();
    // With no host left, WebView::create no longer yields a headless view.
    EXPECT_FALSE(dynamic_cast<headless::HeadlessWebView*>(WebView::create({}).get()));
}

}  // namespace
}  // namespace kit
