/*
 * Drives the desktop web view against a loopback HTTP server whose routes serve small titled
 * pages, a link to a refused custom scheme, a page with an iframe, a script that navigates by
 * itself, and a response held back until the server is released. A recording delegate keeps every
 * callback as a line and every navigation it was asked about; the fixture waits for a load by
 * counting "finish" plus "fail" lines, and for a script call by spinning GLib until its completion
 * arrives. The tests cover history, errors, time-outs, cache headers, script values and an ended
 * page process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/desktop/DesktopWebView.h"
#include "kit/core/EventLog.h"
#include "kit/net/URLConnection.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/LoopbackServer.h"

namespace desktop {
namespace {

using velmo::test::spinGLibUntil;

// Records every delegate call as a line, and refuses URLs of one scheme.
class RecordingDelegate : public kit::WebViewDelegate {
  public:
    std::optional<bool> webViewShouldStartLoadWithRequest(
        kit::WebView&, const kit::WebViewNavigation& navigation) override {
        asked.push_back(navigation);
        return !navigation.url.starts_with(refusedScheme);
    }
    void webViewDidStartLoad(kit::WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(kit::WebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(kit::WebView&, const kit::WebViewError& error) override {
        events.push_back("fail");
        errors.push_back(error);
    }
    // The reason is kept inside the line, so a test can wait for the exact text, such as "ended:
    // terminated".
    void webViewWebProcessDidTerminate(kit::WebView&, const std::string& reason) override {
        events.push_back("ended: " + reason);
    }

    // Counts exact line matches, so "ended: terminated" never counts as "finish" or "fail".
    size_t count(const std::string& event) const {
        return size_t(std::count(events.begin(), events.end(), event));
    }

    std::string refusedScheme = "velmo:";
    std::vector<kit::WebViewNavigation> asked;
    std::vector<std::string> events;
    std::vector<kit::WebViewError> errors;
};

// A loopback port that nothing listens on.
int closedPort() {
    // Binding to port 0 lets the kernel choose a free loopback port; `getsockname` reads the
    // chosen number, and closing the socket leaves that port with no listener.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Builds a whole document with a title, so a test can read the engine's title to learn which page
// is shown.
std::string page(const std::string& title, const std::string& body = "") {
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body +
           "</body></html>";
}

class DesktopWebViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        // Each handler keeps its own copy of the HTML, so the string built in this call can go out
        // of scope once the route is registered.
        auto serve = [](std::string html) {
            return [html](const httplib::Request&, httplib::Response& response) {
                response.set_content(html, "text/html");
            };
        };
        server.server().Get("/a", serve(page("Page A", "<a id='next' href='/b'>next</a>")));
        server.server().Get("/b", serve(page("Page B")));
        server.server().Get(
            "/scheme",
            serve(page("Bridge", "<a id='bridge' href='velmo://launch?x=1'>launch</a>")));
        server.server().Get("/frames",
                            serve(page("Frames",
                                       "<a id='call' href='velmo://main'>main</a>"
                                       "<iframe srcdoc=\"<a id='call' href='velmo://sub'>sub</a>\">"
                                       "</iframe>")));
        server.server().Get("/auto", serve(page("Auto",
                                                "<script>setTimeout(() => { location.href = "
                                                "'velmo://auto'; }, 0);</script>")));
        // The handler blocks in the server thread until released, so the load stays started and
        // never ends on its own; the stop and time-out tests use that.
        server.server().Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
            server.waitUntilReleased();
            response.set_content(page("Late"), "text/html");
        });
        // The server starts only after every route is registered, and the web view is created
        // after it, with the delegate in place before any load.
        server.start();
        webView = DesktopWebView::create(kit::Rect::make(0, 0, 320, 411));
        webView->setDelegate(delegate);
    }

    // Loads `path` from the loopback server and waits until the load ended.
    bool load(const std::string& path) {
        // Counting ends from now on makes the wait independent of earlier loads; it returns false
        // if no new end arrives before the spin gives up.
        size_t ended = loadsEnded();
        webView->loadRequest(server.url(path));
        return waitForLoadsEnded(ended + 1);
    }
    size_t loadsEnded() const { return delegate->count("finish") + delegate->count("fail"); }
    bool waitForLoadsEnded(size_t count) {
        return spinGLibUntil([&] { return loadsEnded() >= count; });
    }
    // Hands `call` a completion that stores the answer, then spins GLib until it has been stored;
    // if it never is, the test has already failed and a default result comes back.
    kit::WebViewScriptResult run(const std::function<void(kit::WebView::ScriptCompletion)>& call) {
        std::optional<kit::WebViewScriptResult> result;
        call([&](const kit::WebViewScriptResult& answer) { result = answer; });
        EXPECT_TRUE(spinGLibUntil([&] { return result.has_value(); }));
        return result.value_or(kit::WebViewScriptResult{});
    }

    LoopbackServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<DesktopWebView> webView;
};

// The first load must give exactly one "start" then one "finish", and the synchronous evaluation
// answers only string results, so "1 + 1" gives an empty string.
TEST_F(DesktopWebViewTest, LoadsPagesWithTitlesAndGoesBackAndForward) {
    ASSERT_TRUE(load("/a"));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(webView->title(), "Page A");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "Page A");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("1 + 1"), "");
    EXPECT_EQ(webView->currentURL(), server.url("/a"));
    EXPECT_FALSE(webView->canGoBack());

    // The click is made by a script in the page; the navigation it causes is asked about as a link
    // click.
    size_t ended = loadsEnded();
    run([&](auto done) {
        webView->evaluateJavaScript("document.getElementById('next').click()", done);
    });
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    EXPECT_EQ(webView->title(), "Page B");
    ASSERT_FALSE(delegate->asked.empty());
    EXPECT_EQ(delegate->asked.back().url, server.url("/b"));
    EXPECT_EQ(delegate->asked.back().type, kit::WebViewNavigationType::LinkClicked);
    EXPECT_TRUE(webView->canGoBack());

    ended = loadsEnded();
    // Going back reloads Page A from history, asked about as a back-forward navigation, and leaves
    // a forward entry for the next step.
    webView->goBack();
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    EXPECT_EQ(webView->currentURL(), server.url("/a"));
    EXPECT_EQ(webView->title(), "Page A");
    EXPECT_EQ(delegate->asked.back().type, kit::WebViewNavigationType::BackForward);
    EXPECT_TRUE(webView->canGoForward());

    ended = loadsEnded();
    webView->goForward();
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    EXPECT_EQ(webView->title(), "Page B");

    ended = loadsEnded();
    webView->reload();
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    EXPECT_EQ(delegate->asked.back().type, kit::WebViewNavigationType::Reload);
    EXPECT_EQ(delegate->count("fail"), 0u);
}

TEST_F(DesktopWebViewTest, LoadsHTMLWithItsBaseURL) {
    size_t ended = loadsEnded();
    // The relative href "b" resolves against the base URL given here, so it reads back as the
    // server's "/b".
    webView->loadHTMLString(page("Inline", "<a id='next' href='b'>b</a>"), server.url("/"));
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    EXPECT_EQ(webView->title(), "Inline");
    auto href = run([&](auto done) {
        webView->evaluateJavaScript("document.getElementById('next').href", done);
    });
    ASSERT_TRUE(href.value.isString());
    EXPECT_EQ(href.value.asString(), server.url("/b"));
}

TEST_F(DesktopWebViewTest, ACustomSchemeLinkIsAskedAboutAndRefusedWithoutAFailure) {
    ASSERT_TRUE(load("/scheme"));
    size_t askedBefore = delegate->asked.size();
    // The delegate refuses this link, so no load starts; the test waits for the question itself,
    // since no load end will come.
    run([&](auto done) {
        webView->evaluateJavaScript("document.getElementById('bridge').click()", done);
    });
    ASSERT_TRUE(spinGLibUntil([&] { return delegate->asked.size() > askedBefore; }));
    EXPECT_EQ(delegate->asked.back().url, "velmo://launch?x=1");
    EXPECT_EQ(delegate->asked.back().type, kit::WebViewNavigationType::LinkClicked);
    // A page load afterwards proves the engine is done with the refused one.
    ASSERT_TRUE(load("/b"));
    EXPECT_EQ(delegate->count("fail"), 0u);
    EXPECT_EQ(delegate->events.back(), "finish");
}

TEST_F(DesktopWebViewTest, AFailedLoadIsReportedOnceWithItsURLLoadingCode) {
    size_t ended = loadsEnded();
    // The closed port makes the connection fail at once, reported as a URL loading code with no
    // "finish".
    webView->loadRequest("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].domain, kit::kURLErrorDomain);
    EXPECT_EQ(delegate->errors[0].code, kit::URLErrorCannotConnectToHost);
    EXPECT_EQ(delegate->count("finish"), 0u);

    ended = loadsEnded();
    size_t started = delegate->count("start");
    webView->loadRequest(server.url("/hang"));
    // Waiting for "start" makes the stop hit a load the engine has begun; it then ends as a
    // cancelled load, the second error recorded.
    ASSERT_TRUE(spinGLibUntil([&] { return delegate->count("start") > started; }));
    webView->stopLoading();
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    ASSERT_EQ(delegate->errors.size(), 2u);
    EXPECT_EQ(delegate->errors[1].domain, kit::kURLErrorDomain);
    EXPECT_EQ(delegate->errors[1].code, kit::URLErrorCancelled);
}

TEST_F(DesktopWebViewTest, ANavigationCarriesItsUserGestureAndWhetherASubframeStartedIt) {
    // Spins until a navigation with that URL was asked about, then points at the first such
    // record; null means it never came.
    auto askedFor = [&](const std::string& url) -> const kit::WebViewNavigation* {
        spinGLibUntil([&] {
            return std::any_of(delegate->asked.begin(), delegate->asked.end(),
                               [&](const auto& navigation) { return navigation.url == url; });
        });
        for (const auto& navigation : delegate->asked) {
            if (navigation.url == url) {
                return &navigation;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(load("/auto"));
    const kit::WebViewNavigation* byScript = askedFor("velmo://auto");
    ASSERT_TRUE(byScript);
    // The auto page's timer navigates with no user action, so the navigation carries no gesture.
    EXPECT_FALSE(byScript->userGesture) << "the page's own script, untouched";

    ASSERT_TRUE(load("/frames"));
    run([&](auto done) {
        webView->evaluateJavaScript("document.getElementById('call').click()", done);
    });
    const kit::WebViewNavigation* main = askedFor("velmo://main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->userGesture);
    EXPECT_TRUE(main->mainFrame);

    // A press in the frame, then its link.
    run([&](auto done) {
        webView->evaluateJavaScript(
            "const d = frames[0].document;"
            "d.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));"
            "d.getElementById('call').click()",
            done);
    });
    const kit::WebViewNavigation* sub = askedFor("velmo://sub");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->userGesture);
    EXPECT_FALSE(sub->mainFrame);
    EXPECT_GT(*sub->userGesture, *main->userGesture) << "another gesture";
}

TEST_F(DesktopWebViewTest, ARequestsTimeOutStopsTheLoadAndItsCachePolicyReachesTheServer) {
    size_t ended = loadsEnded();
    // This cache policy must reach the server as "no-cache" in both headers checked below; the
    // long time-out is there only to show that a quick load is not cut short.
    webView->loadRequest(kit::WebViewRequest{
        .url = server.url("/a"),
        .cachePolicy = kit::WebViewCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
        .timeoutInterval = 600});
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    auto requests = server.requestsTo("/a");
    ASSERT_EQ(requests.size(), 1u);
    auto header = [&](const char* name) {
        auto found = requests[0].headers.find(name);
        return found == requests[0].headers.end() ? std::string() : found->second;
    };
    EXPECT_EQ(header("Cache-Control"), "no-cache");
    EXPECT_EQ(header("Pragma"), "no-cache");
    EXPECT_EQ(delegate->count("fail"), 0u) << "finished long before its time-out";

    ended = loadsEnded();
    // The 0.3-second time-out ends the held load: one error with the timed-out code and the held
    // URL, and the view no longer loading.
    webView->loadRequest(kit::WebViewRequest{.url = server.url("/hang"), .timeoutInterval = 0.3});
    // The time-out is a timer of kit's run loop.
    ASSERT_TRUE(velmo::test::spinBothLoopsUntil([&] { return loadsEnded() >= ended + 1; }));
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].domain, kit::kURLErrorDomain);
    EXPECT_EQ(delegate->errors[0].code, kit::URLErrorTimedOut);
    EXPECT_EQ(delegate->errors[0].failingURL, server.url("/hang"));
    EXPECT_FALSE(webView->isLoading());
}

TEST_F(DesktopWebViewTest, AnEndedPageProcessIsReportedAndRecordedAndAReloadShowsThePageAgain) {
    ASSERT_TRUE(load("/a"));
    kit::EventCapture events;
    // Ending the engine's page process directly must give one delegate call with the reason and
    // one "web-crashed" event carrying the page's URL and that reason.
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(webView->widget()));
    ASSERT_TRUE(spinGLibUntil([&] { return delegate->count("ended: terminated") == 1; }));
    ASSERT_EQ(events.ofType("web-crashed").size(), 1u);
    EXPECT_EQ(events.ofType("web-crashed")[0].field("url")->asString(), server.url("/a"));
    EXPECT_EQ(events.ofType("web-crashed")[0].field("reason")->asString(), "terminated");

    size_t ended = loadsEnded();
    // A reload after the process ended must start a new one and finish Page A again.
    webView->reload();
    ASSERT_TRUE(waitForLoadsEnded(ended + 1));
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_EQ(webView->title(), "Page A");
}

// Network-type engine errors become URL loading codes, each row giving its expected code; any
// other error keeps its own domain, named by its quark string, and its own code.
TEST(DesktopWebViewErrors, EngineErrorsMapToURLLoadingCodesOrKeepTheirDomain) {
    static const struct {
        GQuark domain;
        int code;
        const char* expectedDomain;
        long expectedCode;
    } cases[] = {
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, kit::kURLErrorDomain, kit::URLErrorTimedOut},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, kit::kURLErrorDomain,
         kit::URLErrorCannotFindHost},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, kit::kURLErrorDomain, kit::URLErrorCannotFindHost},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, kit::kURLErrorDomain,
         kit::URLErrorCannotConnectToHost},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, kit::kURLErrorDomain,
         kit::URLErrorCannotConnectToHost},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, kit::kURLErrorDomain, kit::URLErrorCancelled},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, kit::kURLErrorDomain,
         kit::URLErrorCancelled},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "WebKitNetworkError",
         WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "WebKitPolicyError",
         WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI},
        {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "g-io-error-quark",
         G_IO_ERROR_PERMISSION_DENIED},
    };
    // Each case builds a real engine error, maps it, and frees it; the description must carry the
    // error's message unchanged.
    for (const auto& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "what happened");
        SCOPED_TRACE(std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code));
        kit::WebViewError mapped = DesktopWebView::errorFromEngine(*error);
        EXPECT_EQ(mapped.domain, c.expectedDomain);
        EXPECT_EQ(mapped.code, c.expectedCode);
        EXPECT_EQ(mapped.description, "what happened");
        g_error_free(error);
    }
}

// Values passed to `callFunction` appear as named variables in the function body; the string holds
// quotes, a backslash, a line separator and script tags, so any pasting of the text into source
// would change the result or the page.
TEST_F(DesktopWebViewTest, FunctionArgumentsArriveAsTheSameValues) {
    ASSERT_TRUE(load("/a"));
    const std::string awkward = "it's \"quoted\" \\ back\u2028line </script><script>x()</script>";
    kit::Value arguments = kit::Value::dictionary({
        {"text", awkward},
        {"list", kit::Value::array({1, true, "two"})},
        {"nested", kit::Value::dictionary({{"n", 2.5}})},
    });
    auto echoed = run(
        [&](auto done) { webView->callFunction("return {text, list, nested};", arguments, done); });
    ASSERT_FALSE(echoed.error) << echoed.error->description;
    EXPECT_EQ(echoed.value, arguments);

    auto length =
        run([&](auto done) { webView->callFunction("return text.length;", arguments, done); });
    // JavaScript counts the length in UTF-16 units and GLib in code points; every character in
    // this string is a single UTF-16 unit, so both counts agree.
    EXPECT_EQ(length.value, kit::Value(double(g_utf8_strlen(awkward.c_str(), -1))));
    EXPECT_EQ(webView->title(), "Page A") << "nothing was pasted into the page";
}

TEST_F(DesktopWebViewTest, ScriptResultsAndFailuresComeBackAsynchronously) {
    ASSERT_TRUE(load("/a"));
    bool called = false;
    // The completion must not run inside the call, even when the answer could be known at once.
    webView->evaluateJavaScript("6 * 7", [&](const kit::WebViewScriptResult&) { called = true; });
    EXPECT_FALSE(called) << "never inside the call";
    auto answer = run([&](auto done) { webView->evaluateJavaScript("6 * 7", done); });
    EXPECT_EQ(answer.value, kit::Value(42));
    // An awaited promise inside the function body is resolved before the completion gets its
    // value.
    auto awaited = run([&](auto done) {
        webView->callFunction("return await Promise.resolve(document.title);", kit::Value(), done);
    });
    EXPECT_EQ(awaited.value, kit::Value("Page A"));
    // A thrown error comes back as an error in the engine's script domain with a null value.
    auto failure =
        run([&](auto done) { webView->evaluateJavaScript("throw new Error('no')", done); });
    ASSERT_TRUE(failure.error);
    EXPECT_EQ(failure.error->domain, "WebKitJavascriptError");
    EXPECT_TRUE(failure.value.isNull());
}

TEST_F(DesktopWebViewTest, ACompletionIsDroppedWhenTheWebViewIsGone) {
    ASSERT_TRUE(load("/a"));
    bool called = false;
    webView->evaluateJavaScript("1", [&](const kit::WebViewScriptResult&) { called = true; });
    // Dropping the only reference to the web view must drop its pending completion; the second
    // view's answer shows that the loop has turned far enough for the first to have arrived.
    webView.reset();
    bool other = false;
    auto second = DesktopWebView::create(kit::Rect::make(0, 0, 10, 10));
    second->loadHTMLString(page("x"), "");
    second->evaluateJavaScript("1", [&](const kit::WebViewScriptResult&) { other = true; });
    ASSERT_TRUE(spinGLibUntil([&] { return other; }));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace desktop
