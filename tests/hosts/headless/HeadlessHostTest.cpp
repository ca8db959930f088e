// The headless host: frames rendered when the screen changes, touches delivered through hit
// testing, PNG files, and the hooks it installs for web views and URL opening.

#include "hosts/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include "hosts/headless/HeadlessWebView.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/controls/WebView.h"
#include "tests/support/HeadlessWindowFixture.h"

namespace kit {
namespace {

const Color kRed = Color::colorWithRed(1, 0, 0, 1);

// A view that logs its touches as "phase x,y" in its own coordinates.
class TouchLoggingView : public View {
  public:
    static std::shared_ptr<TouchLoggingView> create(Rect frame) {
        return std::shared_ptr<TouchLoggingView>(new TouchLoggingView(frame));
    }
    void touchesBegan(const std::vector<Touch>& touches) override { note("began", touches); }
    void touchesMoved(const std::vector<Touch>& touches) override { note("moved", touches); }
    void touchesEnded(const std::vector<Touch>& touches) override { note("ended", touches); }
    std::vector<std::string> touchLog;

  private:
    explicit TouchLoggingView(Rect frame) : View(frame) {}
    void note(const std::string& phase, const std::vector<Touch>& touches) {
        Point p = touches.front().locationInView(*this);
        touchLog.push_back(phase + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
};

class HeadlessHostTest : public HeadlessWindowFixture {};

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
    size_t animated = host->framesRendered() - afterFirst;
    EXPECT_GE(animated, 25u);
    EXPECT_LE(animated, 35u);
    RunLoop::main().advance(60);
    EXPECT_EQ(host->framesRendered() - afterFirst, animated);
}

TEST_F(HeadlessHostTest, TouchesGoToTheHitViewForTheirWholeLife) {
    auto target = TouchLoggingView::create(Rect::make(100, 100, 50, 50));
    window->addSubview(target);
    host->touchDown({110, 120});
    host->touchMove({200, 300});  // moving outside still reports to the view it began in
    host->touchUp({200, 300});
    host->tap({10, 10});  // the window, not the view
    EXPECT_EQ(target->touchLog,
              (std::vector<std::string>{"began 10,20", "moved 100,200", "ended 100,200"}));
}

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
    ASSERT_EQ(host->webViewLoads().size(), 3u);
    EXPECT_EQ(host->webViewLoads()[0].webView.lock(), web);

    // The event log sees what the application asked for: loads, not history moves.
    ASSERT_EQ(events.types(), (std::vector<std::string>{"open-url", "web-load", "web-load"}));
    EXPECT_EQ(events.events()[0].field("url")->asString(), "http://example.com/x");
    EXPECT_EQ(events.events()[2].field("url")->asString(), "http://b.test/");
}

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
    RunLoop::main().advance(0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].value.isNull());
    EXPECT_FALSE(results[1].error);
    EXPECT_EQ(headlessView->evaluatedScripts(), (std::vector<std::string>{"1 + 1"}));
    ASSERT_EQ(headlessView->functionCalls().size(), 1u);
    EXPECT_EQ(headlessView->functionCalls()[0].body, "return text;");
    EXPECT_EQ(headlessView->functionCalls()[0].arguments, arguments);

    web->evaluateJavaScript("2", record);
    web.reset();
    RunLoop::main().advance(0);
    EXPECT_EQ(results.size(), 2u) << "no completion after the web view is gone";
}

TEST_F(HeadlessHostTest, WritesAPNGOfTheWholeScreen) {
    auto red = View::create(Rect::make(300, 460, 20, 20));
    red->setBackgroundColor(kRed);
    window->addSubview(red);
    std::string path = ::testing::TempDir() + "/screen.png";
    ASSERT_TRUE(host->writePNG(path));
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_image_surface_get_width(read), 320);
    ASSERT_EQ(cairo_image_surface_get_height(read), 480);
    auto pixelAt = [&](int x, int y) {
        const unsigned char* row =
            cairo_image_surface_get_data(read) + y * cairo_image_surface_get_stride(read);
        return reinterpret_cast<const uint32_t*>(row)[x];
    };
    EXPECT_EQ(pixelAt(319, 479), 0xffff0000u);
    EXPECT_EQ(pixelAt(299, 479), 0xff000000u);
    cairo_surface_destroy(read);
}

TEST_F(HeadlessHostTest, NestedHostsPutTheOuterHooksBackAndWebViewsMayOutliveTheirHost) {
    std::shared_ptr<WebView> web;
    {
        headless::HeadlessHost inner;
        Application::shared().openURL("http://inner.test/");
        web = WebView::create(Rect::make(0, 0, 10, 10));
        web->loadRequest("http://a.test/");
        EXPECT_EQ(inner.openedURLs().size(), 1u);
        EXPECT_EQ(inner.webViewLoads().size(), 1u);
    }
    Application::shared().openURL("http://outer.test/");
    EXPECT_EQ(host->openedURLs(), std::vector<std::string>{"http://outer.test/"});
    web->loadRequest("http://b.test/");  // its host is gone: only its own list grows
    EXPECT_EQ(dynamic_cast<headless::HeadlessWebView&>(*web).requestedURLs().size(), 2u);
    EXPECT_TRUE(host->webViewLoads().empty());

    host.reset();
    EXPECT_FALSE(dynamic_cast<headless::HeadlessWebView*>(WebView::create({}).get()));
    EXPECT_FALSE(HostHooks::current().openURL);
}

}  // namespace
}  // namespace kit
