// The canvas landing page against a scripted web view: the fixed page and its request, the
// probe and the callback (its texts passed as values), query parsing, the bridge commands (only
// from the main frame while on screen, "launch" once per gesture through the hand-off gate,
// closing once), an ended page process, and the darkened background.

#include <gtest/gtest.h>

#include "adclient/landing/VelmoCanvasController.h"
#include "adclient/landing/VelmoCanvasWebView.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/net/URL.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/controls/ActivityIndicator.h"
#include "kit/ui/controls/AlertView.h"
#include "tests/support/LandingPageFixture.h"

namespace velmo {

namespace {

using kit::Rect;
using kit::Value;

// A web view driven by the test: it records what it loads and the scripts it runs, answers
// every evaluated script with `scriptAnswer` on a later turn, and reports finished or failed
// loads and page navigations to its delegate when told.
class CanvasPageView final : public kit::WebView {
  public:
    // One recorded callFunction invocation: the script body and the argument dictionary. Tests
    // read it to check that the URL and title reach the page as argument values and are never
    // spliced into script text.
    struct Call {
        std::string body;
        Value arguments;
    };

    // The constructor is private, so instances exist only behind a shared_ptr made here.
    static std::shared_ptr<CanvasPageView> create(Rect frame) {
        return std::shared_ptr<CanvasPageView>(new CanvasPageView(frame));
    }

    // Both the URL and the whole request are kept, so tests can check the cache policy and timeout
    // as well as what was loaded. loadHTML below records only its base URL.
    void loadURL(const kit::WebViewRequest& request) override {
        loads.push_back(request.url);
        requests.push_back(request);
    }
    void loadHTML(const std::string&, const std::string& baseURL) override {
        loads.push_back(baseURL);
    }
    void reload() override {}
    void stopLoading() override {}
    void goBack() override {}
    void goForward() override {}
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    bool isLoading() const override { return false; }
    // Reports the most recent recorded load, or an empty string when nothing has been loaded yet.
    std::string currentURL() const override { return loads.empty() ? "" : loads.back(); }
    std::string title() const override { return {}; }
    // The answer never arrives synchronously, so callers must turn the run loop (finishLoading
    // advances 0.01 seconds) before the probe result reaches the canvas.
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override {
        scripts.push_back(script);
        completeLater(std::move(completion), {scriptAnswer, std::nullopt});
    }
    // The call is recorded and completed later with no value, which is all the canvas needs from
    // its callback.
    void callFunction(const std::string& body, const Value& arguments,
                      ScriptCompletion completion) override {
        calls.push_back({body, arguments});
        completeLater(std::move(completion));
    }

    // With no delegate attached, finish and fail do nothing.
    void finish() {
        if (auto delegate = this->delegate()) {
            delegate->webViewDidFinishLoad(*this);
        }
    }
    // Always reports the same fixed network error.
    void fail() {
        if (auto delegate = this->delegate()) {
            delegate->webViewDidFailLoadWithError(*this, {"NSURLErrorDomain", -1004, ""});
        }
    }
    // The page navigates to `url` (from its main frame or a subframe, started by user gesture
    // `gesture` or by none); returns whether the canvas let it load.
    bool navigate(const std::string& url, std::optional<uint64_t> gesture = std::nullopt,
                  bool mainFrame = true) {
        // With no delegate, or a delegate that gives no decision (nullopt), the load counts as
        // allowed. Every navigation is sent as a clicked link, so only the frame and gesture vary
        // between calls.
        auto delegate = this->delegate();
        return !delegate || delegate
                                ->webViewShouldStartLoadWithRequest(
                                    *this, {.url = url,
                                            .type = kit::WebViewNavigationType::LinkClicked,
                                            .mainFrame = mainFrame,
                                            .userGesture = gesture})
                                .value_or(true);
    }
    // The "crashed" reason is what the ended-process test later finds in the event's reason field.
    void endProcess() { reportWebProcessTermination("crashed"); }

    std::vector<std::string> loads;
    std::vector<kit::WebViewRequest> requests;
    std::vector<std::string> scripts;
    std::vector<Call> calls;
    // The default answer is the one a page defining its object gives to the "typeof(velmo)" probe.
    // Tests replace it to make the probe fail.
    Value scriptAnswer = Value("object");

  private:
    explicit CanvasPageView(Rect frame) : WebView(frame) {}
};

class CanvasTest : public LandingPageFixture {
  protected:
    // The fixture's helper is handed `page`. The tests then drive that same view as the canvas's
    // web view once a canvas is presented.
    void SetUp() override {
        LandingPageFixture::SetUp();
        showAdViewKeepingPages<CanvasPageView>(page, std::make_unique<headless::HeadlessHost>());
    }
    // The screen is released first and the controller dropped second. Five seconds of run loop
    // then let any pending fade or deferred release finish, so the check below can require that no
    // landing page leaks into the next test.
    void TearDown() override {
        if (auto onScreen = VelmoModalViewController::landingPageOnScreen()) {
            onScreen->relinquishScreen();
        }
        controller.reset();
        kit::RunLoop::main().advance(5);
        EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
        LandingPageFixture::TearDown();
    }

    // Presents a canvas and lets its transition finish.
    void present(const std::string& url = "http://ads.example/canvas/7",
                 const std::string& title = "Velmo Pizza") {
        // A fresh controller replaces any earlier one, so table-driven tests can present once per
        // case.
        controller = VelmoCanvasController::create();
        controller->presentCanvasFromView(adView, url, title);
        // One second outlasts the 0.8-second expand-and-fade measured in the background test, so
        // the canvas is fully on screen afterwards.
        kit::RunLoop::main().advance(1);
    }
    // The page finished loading and the probe answered.
    void finishLoading() {
        page->finish();
        // The probe answer is delivered on a later run-loop turn, so 0.01 seconds is enough for it
        // to arrive and for the callback to be made.
        kit::RunLoop::main().advance(0.01);
    }
    // A closed canvas is one whose modal window has been torn down.
    bool closed() const { return controller->modalWindow() == nullptr; }

    std::shared_ptr<VelmoCanvasController> controller;
    std::shared_ptr<CanvasPageView> page;
    // Captures logged events so tests can count "bridge", "dismiss" and "web-crashed" records.
    kit::EventCapture events;
};

TEST_F(CanvasTest, QueryStringsParseIntoTheirPairs) {
    static const struct {
        const char* name;
        const char* query;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        {.name = "skips pieces without a key or without =",
         .query = "url=http%3A%2F%2Fx&a=1&=z&b&c=",
         .pairs = {{"url", "http://x"}, {"a", "1"}, {"c", ""}}},
        {.name = "empty", .query = "", .pairs = {}},
        {.name = "no =", .query = "launch", .pairs = {}},
        {.name = "leading =", .query = "=value", .pairs = {}},
        {.name = "a later key wins", .query = "a=1&b=2&a=3", .pairs = {{"a", "3"}, {"b", "2"}}},
        {.name = "only the first = splits", .query = "a=b=c", .pairs = {{"a", "b=c"}}},
        {.name = "escapes in keys and values",
         .query = "k%20ey=v%26al%3Due+plus",
         .pairs = {{"k ey", "v&al=ue+plus"}}},
        {.name = "empty pieces", .query = "&&a=1&", .pairs = {{"a", "1"}}},
        {.name = "non-ASCII escapes are skipped",
         .query = "t=caf%C3%A9&u=ok",
         .pairs = {{"u", "ok"}}},
        {.name = "malformed escapes are skipped",
         .query = "a=%zz&b=%4&c=%41",
         .pairs = {{"c", "A"}}},
    };
    // Each case lists every pair it expects, and the size check rules out extra keys. Together
    // they show which pieces were dropped, such as "=z" and "b" in the first case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value parsed = VelmoCanvasWebView::dictionaryWithQueryString(c.query);
        ASSERT_TRUE(parsed.isDictionary());
        // A bare "+" survives as a literal plus rather than becoming a space, and "%41" decodes to
        // "A" while "%4" and "%zz" drop their whole piece.
        EXPECT_EQ(parsed.size(), c.pairs.size());
        for (const auto& [key, value] : c.pairs) {
            const Value* found = parsed.get(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->asString(), value);
        }
    }
}

TEST_F(CanvasTest, PresentingLoadsTheFixedPageWithASpinnerInTheMiddleOfTheScreen) {
    // The canvas is 295 points tall and spans the full 320-point width of this application frame.
    EXPECT_EQ(VelmoCanvasController::canvasFrameForApplicationFrame(Rect::make(0, 20, 320, 460)),
              Rect::make(0, 82.5, 320, 295));
    present("http://ads.example/canvas/7#top");
    auto canvas = controller->canvas();
    EXPECT_EQ(canvas->frame(), Rect::make(0, 82.5, 320, 295));
    // "#sdk" is appended even when the URL already has a fragment, which gives two "#" signs here.
    EXPECT_EQ(canvas->canvasUrl(), "http://ads.example/canvas/7#top#sdk");
    // Only the fixed canvas page is loaded, never the ad URL itself. That URL reaches the page
    // later as a callback argument.
    ASSERT_EQ(page->loads, (std::vector<std::string>{VelmoAdNetwork::canvasPageURL()}));
    EXPECT_TRUE(page->loads[0].ends_with("/static/iphone/canvas.html"));
    ASSERT_EQ(page->requests.size(), 1u);
    // The page is fetched ignoring every cache, with a 600-second timeout.
    EXPECT_EQ(page->requests[0].cachePolicy,
              kit::WebViewCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    EXPECT_EQ(page->requests[0].timeoutInterval, 600.0);
    auto spinner = std::dynamic_pointer_cast<kit::ActivityIndicator>(canvas->viewWithTag(1));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->style(), kit::ActivityIndicatorViewStyle::Gray);
    // The spinner is centred inside the canvas: x = (320 - 20) / 2 = 150 and y = (295 - 20) / 2 =
    // 137.5.
    EXPECT_EQ(spinner->frame(), Rect::make(150, 137.5, 20, 20));
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), controller);
    // Of the two orientation values checked, only 1 is accepted.
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(2));
}

TEST_F(CanvasTest, TheLoadedPageReceivesTheURLAndHostileTitleAsValuesOnce) {
    // The title mixes quotes, a backslash, raw non-ASCII bytes and script tags. It must come back
    // byte for byte, which is only possible if it travels as a value.
    const std::string title = "Joe's \"Pizza\" \\ \xE2\x80\xA8 </script><script>alert(1)</script>";
    present("http://ads.example/c?a=1&b='2'", title);
    finishLoading();
    auto canvas = controller->canvas();
    // The spinner (tag 1) is removed once the first load succeeds.
    EXPECT_EQ(canvas->viewWithTag(1), nullptr);
    // The probe is the only script ever evaluated. The URL and title go through callFunction
    // instead.
    EXPECT_EQ(page->scripts, (std::vector<std::string>{"typeof(velmo)"}));
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].body, "cb(url, title);");
    EXPECT_EQ(page->calls[0].arguments.get("url")->asString(),
              "http://ads.example/c?a=1&b='2'#sdk");
    EXPECT_EQ(page->calls[0].arguments.get("title")->asString(), title);
    // initialLoad turns false once the first load and the probe have succeeded. That is what stops
    // later finishes and failures from triggering the callback or a close.
    EXPECT_FALSE(canvas->initialLoad());

    // Later loads of the page are its own business; failures no longer close it.
    finishLoading();
    page->fail();
    EXPECT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->scripts.size(), 1u);
    EXPECT_FALSE(closed());
}

// Each case presents a new canvas and fails it a different way. The probe answers "undefined",
// gives an empty value, or the first load fails before any probe is run.
TEST_F(CanvasTest, APageThatCannotAnswerTheProbeOrFailsFirstClosesTheCanvas) {
    static const struct {
        const char* name;
        std::optional<Value> answer;  // nothing: the first load fails
    } cases[] = {
        {.name = "no velmo object", .answer = Value("undefined")},
        {.name = "no answer (a host that runs no scripts)", .answer = Value()},
        {.name = "a failed first load", .answer = std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        present();
        if (c.answer) {
            page->scriptAnswer = *c.answer;
            finishLoading();
        } else {
            page->fail();
        }
        EXPECT_TRUE(page->calls.empty());
        // The canvas is still in its initial load when it gives up. The close then takes effect
        // within two seconds and shows the ad view again.
        EXPECT_TRUE(controller->canvas()->initialLoad());
        kit::RunLoop::main().advance(2);
        EXPECT_TRUE(closed());
        EXPECT_FALSE(adView->isHidden());
    }
}

TEST_F(CanvasTest, LaunchOpensOnlySchemesAnAdMayOpen) {
    static const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"http://pizza.example/menu", true},
        {"https://pizza.example/", true},
        {"tel:5551234", true},
        {"mailto:orders@pizza.example", true},
        {"itms-apps://itunes.apple.com/app/id1", true},
        {"HTTPS://pizza.example/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"velmo://closecanvas", false},
        {"sms:5551234", false},
        {"http://bad host/", false},
        {"no scheme at all", false},
    };
    // Every case uses a new gesture number, because launch opens at most one link per gesture.
    present();
    finishLoading();
    uint64_t gesture = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        kit::LogCapture log;
        // The target is escaped as a query component so it arrives intact as the "url" parameter,
        // even with spaces, "&" or "#".
        std::string bridge = "velmo://launch?url=" + kit::addingQueryComponentEscapes(c.url);
        // A bridge URL is never loaded into the page, whether or not it opens anything.
        EXPECT_FALSE(page->navigate(bridge, ++gesture));
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        // Each refusal writes exactly one log line, and an accepted scheme writes none. Note that
        // the scheme check is case-insensitive ("HTTPS" opens) and a space in the host is refused.
        EXPECT_EQ(log.lines().size(), c.opens ? 0u : 1u);
    }
    kit::LogCapture log;
    // A launch with no "url" parameter is refused with a log line and leaves the canvas open.
    EXPECT_FALSE(page->navigate("velmo://launch", ++gesture));
    EXPECT_TRUE(log.contains("Velmo: Canvas launch without a URL refused"));
    EXPECT_FALSE(closed());
}

TEST_F(CanvasTest, BridgeCommandsAreRefusedLoadsAndOnlyCloseCanvasCloses) {
    present();
    finishLoading();
    // Ordinary pages and about:blank may load in the canvas. Anything with the velmo scheme, in
    // any letter case, is swallowed.
    EXPECT_TRUE(page->navigate("http://pizza.example/next"));
    EXPECT_TRUE(page->navigate("about:blank"));
    EXPECT_FALSE(page->navigate("velmo://unknown?url=http%3A%2F%2Fx"));
    EXPECT_FALSE(page->navigate("VELMO://nothing"));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(closed());
    // A fragment after the command does not stop it from closing the canvas.
    EXPECT_FALSE(page->navigate("velmo://closecanvas#now"));
    std::vector<std::string> commands;
    // Every velmo command is recorded, known or not, under the URL's host as its command name. The
    // query is parsed into "parameters", as the next check shows.
    for (const auto& event : events.ofType("bridge")) {
        commands.emplace_back(event.field("command")->asString());
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"unknown", "nothing", "closecanvas"}));
    EXPECT_EQ(events.ofType("bridge")[0].field("parameters")->get("url")->asString(), "http://x");
    // Closing runs through a fade, so the window is only gone after the run loop turns.
    kit::RunLoop::main().advance(1);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(adView->isHidden());
}

TEST_F(CanvasTest, EscapeClosesTheCanvasAsCloseCanvasDoes) {
    present();
    finishLoading();
    // The Escape key is consumed and closes the canvas in the same way.
    EXPECT_TRUE(kit::KeyboardFocus::pressKey({kit::KeyName::Escape}));
    kit::RunLoop::main().advance(1);
    EXPECT_TRUE(closed());
}

TEST_F(CanvasTest, ClosingFromInsideTheBridgeMayReleaseTheController) {
    present();
    finishLoading();
    std::weak_ptr<VelmoCanvasController> weak = controller;
    // The sink drops the test's only strong reference to the controller while the bridge event is
    // being logged. Closing must then finish with no controller kept alive by the test.
    auto previous = kit::EventLog::setSink([this](const kit::Event&) { controller.reset(); });
    EXPECT_FALSE(page->navigate("velmo://closecanvas"));
    kit::EventLog::setSink(previous);
    kit::RunLoop::main().advance(2);
    // The controller is eventually freed, and no landing page remains registered on screen.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
}

TEST_F(CanvasTest, TheBackgroundDarkensOnceThePageIsShown) {
    // present() is not used here because its one-second advance would skip past the 0.9 alpha seen
    // right after presenting.
    controller = VelmoCanvasController::create();
    controller->presentCanvasFromView(adView, "http://ads.example/c", "t");
    auto background = controller->background();
    ASSERT_NE(background, nullptr);
    EXPECT_DOUBLE_EQ(background->backgroundColor()->alpha, 0.9);
    kit::RunLoop::main().advance(0.8 + 0.01);  // expand, then fade in
    // After 0.81 seconds the expand and fade-in are done and no animation is running. The next 0.5
    // seconds bring the alpha to 1.0 with a red component of 0.2.
    EXPECT_EQ(controller->currentAnimationID(), "");
    kit::RunLoop::main().advance(0.5);
    EXPECT_DOUBLE_EQ(background->backgroundColor()->alpha, 1.0);
    EXPECT_NEAR(background->backgroundColor()->red, 0.2, 1e-9);
}

TEST_F(CanvasTest, CommandsCountOnlyFromTheMainFrameWhileTheCanvasIsOnScreen) {
    controller = VelmoCanvasController::create();
    controller->presentCanvasFromView(adView, "http://ads.example/c", "t");
    page->finish();
    kit::RunLoop::main().advance(0.01);
    kit::LogCapture log;
    const std::string launch = "velmo://launch?url=http%3A%2F%2Fpizza.example%2F";
    // Before the canvas has faded in: nothing counts, however many there are.
    for (uint64_t gesture = 1; gesture <= 300; ++gesture) {
        EXPECT_FALSE(page->navigate(launch, gesture));
    }
    EXPECT_FALSE(page->navigate("velmo://closecanvas"));
    // The close sent before fade-in was ignored, so after the transition the canvas is on screen
    // and still registered.
    kit::RunLoop::main().advance(1);
    ASSERT_EQ(VelmoModalViewController::landingPageOnScreen(), controller);
    // On screen, from a subframe: still nothing.
    EXPECT_FALSE(page->navigate(launch, 301, false));
    EXPECT_FALSE(page->navigate("velmo://closecanvas", std::nullopt, false));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(events.ofType("bridge").empty());
    EXPECT_FALSE(closed());
    // The more than 300 refusals above add up to a single log line.
    EXPECT_EQ(log.lines().size(), 1u) << "a refused command is logged once per canvas";
    // From the main frame: taken.
    EXPECT_FALSE(page->navigate(launch, 302));
    EXPECT_EQ(opened, std::vector<std::string>{"http://pizza.example/"});
    EXPECT_EQ(events.ofType("bridge").size(), 1u);
}

TEST_F(CanvasTest, LaunchOpensAtMostOneLinkPerUserGesture) {
    present();
    finishLoading();
    auto launch = [&](int n, std::optional<uint64_t> gesture) {
        page->navigate("velmo://launch?url=http%3A%2F%2Fpizza.example%2F" + std::to_string(n),
                       gesture);
    };
    // Launches with no gesture never open anything.
    for (int n = 0; n < 300; ++n) {
        launch(n, std::nullopt);
    }
    EXPECT_TRUE(opened.empty()) << "no gesture started them";
    // Of 300 launches sharing gesture 1, only the first (n = 0) opens. A new gesture opens one
    // more link.
    for (int n = 0; n < 300; ++n) {
        launch(n, 1);
    }
    launch(1000, 2);
    EXPECT_EQ(opened,
              (std::vector<std::string>{"http://pizza.example/0", "http://pizza.example/1000"}));
}

TEST_F(CanvasTest, ClosingAgainAndAgainClosesOnceWithOneRecordAndOneFade) {
    present();
    finishLoading();
    // Fifty close commands produce one bridge record, one fade-out and one dismiss record, because
    // later commands are ignored once closing has begun.
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(page->navigate("velmo://closecanvas"));
    }
    EXPECT_EQ(controller->currentAnimationID(), "LandingPageFadeOut");
    kit::RunLoop::main().advance(2);
    EXPECT_TRUE(closed());
    EXPECT_EQ(events.ofType("bridge").size(), 1u);
    EXPECT_EQ(events.ofType("dismiss").size(), 1u);
    EXPECT_FALSE(adView->isHidden());
}

TEST_F(CanvasTest, AnEndedPageProcessShowsAnAlertWhoseAnswerClosesTheCanvas) {
    present();
    finishLoading();
    // An ended page process is recorded as a "web-crashed" event carrying its reason, and an alert
    // is raised.
    page->endProcess();
    ASSERT_EQ(events.ofType("web-crashed").size(), 1u);
    EXPECT_EQ(events.ofType("web-crashed")[0].field("reason")->asString(), "crashed");
    auto alert = std::dynamic_pointer_cast<kit::AlertView>(kit::ModalPanel::topmost());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Whoops");
    EXPECT_EQ(alert->message(), "That page stopped working.");
    // The canvas stays open until the alert is answered. Answering it closes the canvas once, with
    // a single dismiss record.
    EXPECT_FALSE(closed());
    alert->dismissWithClickedButtonIndex(0);
    kit::RunLoop::main().advance(2);
    EXPECT_TRUE(closed());
    EXPECT_EQ(events.ofType("dismiss").size(), 1u);
}

}  // namespace

}  // namespace velmo
