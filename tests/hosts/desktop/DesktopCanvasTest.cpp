// The canvas bridge on the real web engine: the page receives the URL and a hostile title as
// values and runs none of it; "launch" reaches the platform only for allowed schemes;
// "closecanvas" and a page without the bridge object close the canvas.

#include <gtest/gtest.h>

#include <cstdlib>

#include "adclient/core/VelmoView.h"
#include "adclient/landing/VelmoCanvasController.h"
#include "adclient/landing/VelmoCanvasWebView.h"
#include "hosts/desktop/DesktopWebView.h"
#include "kit/core/RunLoop.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/LandingPageFixture.h"
#include "tests/support/LoopbackServer.h"

namespace {

// A canvas page with the bridge: `cb` keeps what it receives; nothing is written as markup.
constexpr const char* kBridgePage = R"(<!DOCTYPE html><html><head><script>
var velmo = {};
function cb(url, title) { window.received = {url: url, title: title}; }
</script></head><body>canvas</body></html>)";
// Served when a test sets `withBridge` to false: a page with no `velmo` object.
constexpr const char* kPlainPage = "<!DOCTYPE html><html><body>no bridge</body></html>";

class DesktopCanvasTest : public LandingPageFixture {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        LandingPageFixture::SetUp();
        // The handler reads `withBridge` on each request, so a test can change it before
        // presenting the canvas.
        server.server().Get("/static/iphone/canvas.html", [this](const httplib::Request&,
                                                                 httplib::Response& response) {
            response.set_content(withBridge ? kBridgePage : kPlainPage, "text/html");
        });
        server.start();
        // Points static content at the loopback server, which serves the canvas page under this
        // path; TearDown sets it back to "".
        velmo::VelmoView::setStaticContentBase(server.base());
        showAdView([](kit::Rect frame) { return desktop::DesktopWebView::create(frame); });
    }
    void TearDown() override {
        if (canvas) {
            // Kit's manual clock is advanced after relinquishing so the closing animation
            // completes before the controller is released.
            canvas->relinquishScreen();
            kit::RunLoop::main().advance(5);
            canvas.reset();
        }
        velmo::VelmoView::setStaticContentBase("");
        LandingPageFixture::TearDown();
    }

    // Opens the canvas and waits until the page has been answered.
    void present(const std::string& title) {
        canvas = velmo::VelmoCanvasController::create();
        canvas->presentCanvasFromView(adView, "http://content.example/c?a=1", title);
        // Kit's clock is advanced first; the real loops are then spun until the canvas reports
        // that its initial load has ended.
        kit::RunLoop::main().advance(1);
        ASSERT_TRUE(
            velmo::test::spinBothLoopsUntil([&] { return !canvas->canvas()->initialLoad(); }));
    }
    // The page's answer to `script`.
    kit::Value run(const std::string& script) {
        // Captured by reference and filled by the engine's callback; if no answer comes, the
        // failed expectation is recorded and an empty `kit::Value` is returned.
        std::optional<kit::Value> answer;
        canvas->canvas()->webView()->evaluateJavaScript(
            script, [&](const kit::WebViewScriptResult& result) { answer = result.value; });
        EXPECT_TRUE(velmo::test::spinBothLoopsUntil([&] { return answer.has_value(); }));
        return answer.value_or(kit::Value());
    }
    // The canvas counts as closed once it has no modal window.
    bool closed() const { return canvas->modalWindow() == nullptr; }

    LoopbackServer server;
    bool withBridge = true;
    std::shared_ptr<velmo::VelmoCanvasController> canvas;
};

TEST_F(DesktopCanvasTest, TheURLAndAHostileTitleArriveUnchangedAndRunNoScript) {
    // The title mixes quotes, a backslash, raw bytes, a script end tag and a quote-breaking
    // sequence; any of these would alter the page if written into markup or script text.
    const std::string title =
        "Joe's \"Pizza\" \\ \xE2\x80\xA8 </script><script>window.owned = 1</script>');owned=2;('";
    present(title);
    bool received = false;
    // The callback can run after the initial load ends, so the page is polled up to 200 times,
    // each poll spinning both loops.
    for (int tries = 0; tries < 200 && !received; ++tries) {
        kit::Value answer = run("window.received !== undefined");
        received = answer.isBool() && answer.asBool();
    }
    ASSERT_TRUE(received);
    // The URL reaches the page with "#sdk" appended.
    EXPECT_EQ(run("window.received.url").asString(), "http://content.example/c?a=1#sdk");
    EXPECT_EQ(run("window.received.title").asString(), title);
    // `window.owned` is still undefined only if neither script embedded in the title ran.
    EXPECT_EQ(run("typeof window.owned").asString(), "undefined");
}

TEST_F(DesktopCanvasTest, LaunchReachesThePlatformOnlyForAllowedSchemes) {
    present("t");
    // Three launch requests go out; only the http URL is expected to reach `opened`.
    for (const char* url :
         {"javascript:window.owned=1", "file:///etc/passwd", "http://pizza.example/menu"}) {
        run(std::string("location.href = 'velmo://launch?url=' + encodeURIComponent('") + url +
            "'); 1");
    }
    ASSERT_TRUE(velmo::test::spinBothLoopsUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"http://pizza.example/menu"});
    EXPECT_EQ(run("typeof window.owned").asString(), "undefined");
    // Launching leaves the canvas open; only closecanvas closes it.
    EXPECT_FALSE(closed());

    run("location.href = 'velmo://closecanvas'; 1");
    // The real loops are spun until the fade-out has begun, and then kit's clock is advanced 2
    // seconds so it can finish.
    ASSERT_TRUE(velmo::test::spinBothLoopsUntil(
        [&] { return closed() || canvas->currentAnimationID() == "LandingPageFadeOut"; }));
    kit::RunLoop::main().advance(2);
    EXPECT_TRUE(closed());
}

TEST_F(DesktopCanvasTest, APageWithoutTheBridgeObjectGetsNoCallbackAndCloses) {
    // Makes the server answer with the page that has no bridge object.
    withBridge = false;
    canvas = velmo::VelmoCanvasController::create();
    canvas->presentCanvasFromView(adView, "http://content.example/c", "t");
    kit::RunLoop::main().advance(1);
    // The probe's answer starts the fade-out; kit's clock then finishes it.
    ASSERT_TRUE(velmo::test::spinBothLoopsUntil(
        [&] { return closed() || canvas->currentAnimationID() == "LandingPageFadeOut"; }));
    kit::RunLoop::main().advance(2);
    EXPECT_TRUE(closed());
    // The initial load never ended, because the page never answered.
    EXPECT_TRUE(canvas->canvas()->initialLoad());
}

}  // namespace
