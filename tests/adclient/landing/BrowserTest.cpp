// The embedded browser against a scripted web view: its layout and bars, the load decisions, the
// failure alerts, the action sheet and mail link, and Done.

#include <gtest/gtest.h>

#include "adclient/core/VelmoView.h"
#include "adclient/landing/VelmoBrowserController.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/controls/ActivityIndicator.h"
#include "kit/ui/controls/AlertView.h"
#include "kit/ui/controls/NavigationBar.h"
#include "kit/ui/controls/NavigationItem.h"
#include "kit/ui/controls/Toolbar.h"
#include "kit/ui/controls/WebViewHistory.h"
#include "tests/support/LandingPageFixture.h"

namespace velmo {

namespace {

using Decision = VelmoBrowserController::LoadDecision;
using kit::Rect;

// A web view driven by the test: it asks its delegate about navigations the test makes, reports
// their start, end or failure when told, and has `pageTitle` as its page's title.
class ScriptedWebView final : public kit::WebView {
  public:
    // The constructor is private, so instances are made only here and each lives in a shared_ptr.
    static std::shared_ptr<ScriptedWebView> create(Rect frame) {
        return std::shared_ptr<ScriptedWebView>(new ScriptedWebView(frame));
    }

    // Reloads and stops are only counted, for the toolbar test to check.
    void reload() override { ++reloads; }
    void stopLoading() override { ++stops; }
    // Back and forward move only the scripted history; no delegate call or load follows.
    void goBack() override { history.goBack(); }
    void goForward() override { history.goForward(); }
    bool canGoBack() const override { return history.canGoBack(); }
    bool canGoForward() const override { return history.canGoForward(); }
    bool isLoading() const override { return loading; }
    std::string currentURL() const override { return history.current(); }
    std::string title() const override { return pageTitle; }
    // Scripts are never run; their completion goes to completeLater.
    void evaluateJavaScript(const std::string&, ScriptCompletion completion) override {
        completeLater(std::move(completion));
    }
    void callFunction(const std::string&, const kit::Value&, ScriptCompletion completion) override {
        completeLater(std::move(completion));
    }

    // A navigation of the main frame (or of a subframe), started by user gesture `gesture` or by
    // none: asked of the delegate, and started when allowed. Returns whether it started.
    bool navigate(const std::string& url, std::optional<uint64_t> gesture = std::nullopt,
                  bool mainFrame = true) {
        auto delegate = this->delegate();
        // With no delegate, or a delegate that returns nullopt, the navigation is allowed.
        bool allowed = !delegate || delegate
                                        ->webViewShouldStartLoadWithRequest(
                                            *this, {.url = url,
                                                    .type = kit::WebViewNavigationType::LinkClicked,
                                                    .mainFrame = mainFrame,
                                                    .userGesture = gesture})
                                        .value_or(true);
        // Only a main-frame navigation enters the history and starts loading. An allowed subframe
        // navigation is reported as allowed but changes nothing.
        if (allowed && mainFrame) {
            history.visit(url);
            loading = true;
            if (delegate) {
                delegate->webViewDidStartLoad(*this);
            }
        }
        return allowed;
    }
    void finish(std::string title) {
        // Ends the current load and sets the title the browser will show.
        loading = false;
        pageTitle = std::move(title);
        if (auto delegate = this->delegate()) {
            delegate->webViewDidFinishLoad(*this);
        }
    }
    // Reports through the base class that the page's process ended, with the reason "crashed".
    void endProcess() { reportWebProcessTermination("crashed"); }
    // Fails the current load with an NSURLErrorDomain error of the given code and an empty
    // description.
    void fail(long code) {
        loading = false;
        if (auto delegate = this->delegate()) {
            delegate->webViewDidFailLoadWithError(*this, {"NSURLErrorDomain", code, ""});
        }
    }

    kit::WebViewHistory history;
    bool loading = false;
    std::string pageTitle;
    int reloads = 0;
    int stops = 0;

  protected:
    // Loads the browser itself asks for go through navigate, so they too are put to the delegate;
    // an HTML load navigates to its base URL.
    void loadURL(const kit::WebViewRequest& request) override { navigate(request.url); }
    void loadHTML(const std::string&, const std::string& baseURL) override { navigate(baseURL); }

  private:
    explicit ScriptedWebView(Rect frame) : WebView(frame) {}
};

// Supplies a publisher id, a red tint and bar style 1, which the layout test expects to come out
// as the black bar style.
struct BarOptions : VelmoDelegate {
    std::optional<std::string> publisherId() override { return "p"; }
    std::optional<std::optional<kit::Color>> embeddedWebViewTintColor() override {
        return kit::Color::colorWithRed(1, 0, 0, 1);
    }
    std::optional<int> embeddedWebViewBarStyle() override { return 1; }
};

class BrowserTest : public LandingPageFixture {
  protected:
    void SetUp() override {
        LandingPageFixture::SetUp();
        // Shows the ad view on a headless host with ScriptedWebView as the web view type,
        // reachable through webView.
        showAdViewKeepingPages<ScriptedWebView>(webView,
                                                std::make_unique<headless::HeadlessHost>());
    }
    void TearDown() override {
        // Any alert or sheet still open is dismissed with index -1, so no panel outlives the test.
        while (auto panel = kit::ModalPanel::topmost()) {
            panel->dismissWithClickedButtonIndex(-1);
        }
        if (auto page = VelmoModalViewController::landingPageOnScreen()) {
            page->relinquishScreen();
        }
        // The browser is dropped and 20 seconds pass, so delayed releases such as the web view's
        // ten-second hold run before the landing-page check.
        browser.reset();
        kit::RunLoop::main().advance(20);
        EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
        LandingPageFixture::TearDown();
    }

    // Opens a browser on `url` and lets its transition finish.
    void open(std::optional<std::string> url = "http://pages.example/landing",
              std::shared_ptr<VelmoDelegate> delegate = nullptr) {
        browser = VelmoBrowserController::create();
        browser->setVelmoDelegate(delegate);
        browser->presentBrowserFromView(adView, url);
        // 0.8 seconds covers the presentation transition.
        kit::RunLoop::main().advance(0.8);
    }
    std::shared_ptr<ScriptedWebView> web() { return webView.lock(); }
    // Converts the centre of a rect in view's coordinates to window coordinates, where host taps
    // land.
    kit::Point onScreen(const kit::View& view, Rect rect) {
        return view.convertPointToView(rect.center(), nullptr);
    }
    void tapToolbarItem(size_t index) {
        // Taps the middle of the bottom toolbar item at index.
        host->tap(onScreen(*browser->bottomToolbar(), browser->bottomToolbar()->itemRect(index)));
    }

    std::weak_ptr<ScriptedWebView> webView;
    std::shared_ptr<VelmoBrowserController> browser;
};

TEST_F(BrowserTest, LoadDecisionTable) {
    static const struct {
        const char* url;
        Decision decision;
    } cases[] = {
        {"file:///etc/passwd", Decision::Refuse},
        {"FILE:///etc/passwd", Decision::Refuse},
        {"about:blank", Decision::Allow},
        {"tel:5551234", Decision::OpenElsewhere},
        {"mailto:someone@example.com", Decision::OpenElsewhere},
        {"itms://itunes.apple.com/app/id1", Decision::OpenElsewhere},
        {"javascript:alert(1)", Decision::OpenElsewhere},
        {"http://maps.google.com/?q=pizza", Decision::OpenElsewhereAndAllow},
        {"https://ditu.google.cn/anything", Decision::OpenElsewhereAndAllow},
        {"http://maps.example.com/", Decision::Allow},
        {"http://www.youtube.com/watch?v=1", Decision::OpenElsewhereAndAllow},
        {"http://youtube.com/v/abc", Decision::OpenElsewhereAndAllow},
        {"http://YouTube.com/watch", Decision::OpenElsewhereAndAllow},
        {"http://youtube.com/user/someone", Decision::Allow},
        {"http://m.youtube.com/watch?v=1", Decision::Allow},
        {"http://itunes.apple.com/app/id1", Decision::ResolveStoreLink},
        {"https://click.linksynergy.com/fs-bin/stat?id=1", Decision::ResolveStoreLink},
        {"http://pages.example/landing", Decision::Allow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(VelmoBrowserController::loadDecisionForURL(c.url), c.decision);
    }
}

TEST_F(BrowserTest, NavigationsAreLoadedHandedOutOrBothAsDecided) {
    open();
    static const struct {
        const char* url;
        bool loads;
        const char* opened;  // what the platform is asked to open, or nullptr
    } cases[] = {
        {"file:///etc/passwd", false, nullptr},
        {"about:blank", true, nullptr},
        {"tel:5551234", false, "tel:5551234"},
        {"mailto:a@b.example", false, "mailto:a@b.example"},
        {"http://maps.google.com/?q=pizza", true, "http://maps.google.com/?q=pizza"},
        {"http://youtube.com/watch?v=1", true, "http://youtube.com/watch?v=1"},
        {"http://youtube.com/about", true, nullptr},
        // A link on a store host is rewritten and opened at once, and the page loads here too.
        {"https://phobos.apple.com/app/id9?mt=8", true, "http://itunes.apple.com/app/id9?mt=8"},
    };
    // Each navigation gets a fresh gesture number, so every one counts as a new user action that
    // may be handed out.
    uint64_t gesture = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        // The result is the delegate's answer, so loads is whether the page also loads in the
        // browser.
        EXPECT_EQ(web()->navigate(c.url, ++gesture), c.loads);
        EXPECT_EQ(opened,
                  c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
        // Finishing clears loading before the next case.
        web()->finish("");
        EXPECT_EQ(kit::ModalPanel::topmost(), nullptr) << "a hand-off is no failure";
    }
}

TEST_F(BrowserTest, APageHandsOverOnlyWhatItsUserStartedInTheMainFrameOncePerGesture) {
    open();
    // Captures log lines so the warnings for refused schemes can be counted.
    kit::LogCapture log;
    // The flood: frames of a page that no one touched.
    for (int i = 0; i < 40; ++i) {
        for (const char* url :
             {"smb://h/s", "ssh://h", "data:,x", "mailto:a@b.example", "ghelp:x"}) {
            // Subframe navigations with no gesture: none loads and none is handed to the platform.
            EXPECT_FALSE(web()->navigate(url, std::nullopt, false));
        }
    }
    EXPECT_TRUE(opened.empty());
    // 200 refusals over five schemes log five lines, one per scheme.
    EXPECT_EQ(log.lines().size(), 5u) << "once per scheme";
    static const struct {
        const char* name;
        const char* url;
        std::optional<uint64_t> gesture;
        bool mainFrame;
        bool loads;
        const char* opened;  // nullptr: nothing
    } steps[] = {
        {"a script's call", "tel:1", std::nullopt, true, false, nullptr},
        {"a tap in a frame", "tel:1", 1, false, false, nullptr},
        {"a tap", "tel:1", 2, true, false, "tel:1"},
        {"the same tap again", "mailto:a@b.example", 2, true, false, nullptr},
        {"a script's map link", "http://maps.google.com/?q=1", std::nullopt, true, true, nullptr},
        {"a tapped map link", "http://maps.google.com/?q=1", 3, true, true,
         "http://maps.google.com/?q=1"},
        {"a script's store link", "https://phobos.apple.com/app/id9", std::nullopt, true, true,
         nullptr},
        {"a tapped store link", "https://phobos.apple.com/app/id9", 4, true, true,
         "http://itunes.apple.com/app/id9"},
        {"a tapped file", "file:///etc/passwd", 5, true, false, nullptr},
        {"a tap after it", "tel:2", 5, true, false, "tel:2"},
    };
    // A gesture is spent only by a hand-off. Gesture 2 opens tel:1 and then nothing more. The file
    // refused under gesture 5 leaves that gesture free for tel:2.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        opened.clear();
        EXPECT_EQ(web()->navigate(step.url, step.gesture, step.mainFrame), step.loads);
        EXPECT_EQ(opened,
                  step.opened ? std::vector<std::string>{step.opened} : std::vector<std::string>{});
        // The store-link cleaner, if one exists, is never left resolving after a step.
        EXPECT_TRUE(!browser->cleaner() || !browser->cleaner()->isResolving());
        web()->finish("");
    }
}

TEST_F(BrowserTest, AnEndedPageProcessShowsAnAlertAndDoneStillCloses) {
    open();
    web()->finish("Page");
    // Captures emitted events so the crash report can be counted.
    kit::EventCapture events;
    web()->endProcess();
    EXPECT_EQ(events.ofType("web-crashed").size(), 1u);
    auto alert = std::dynamic_pointer_cast<kit::AlertView>(kit::ModalPanel::topmost());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Whoops");
    EXPECT_EQ(alert->message(), "That page stopped working.");
    // After the alert's only button, tapping Done still closes the browser window within a second.
    alert->dismissWithClickedButtonIndex(0);
    host->tap(onScreen(*browser->topToolbar(), browser->topToolbar()->leftButtonRect()));
    kit::RunLoop::main().advance(1);
    EXPECT_FALSE(browser->modalWindow());
}

TEST_F(BrowserTest, FailureMessagesByErrorCode) {
    static const struct {
        long code;
        const char* message;  // nullptr: no alert
    } cases[] = {
        {-999, nullptr},
        {-1000, "That page is not supported."},
        {-1002, "That page is not supported."},
        {-1001, "Couldn't connect to that page."},
        {-1004, "Couldn't connect to that page."},
        {-1005, "Couldn't connect to that page."},
        {-1008, "Couldn't connect to that page."},
        {-1009, "Couldn't connect to that page."},
        {-2000, "Couldn't connect to that page."},
        {-1100, "That file can't be displayed."},
        {-1101, "That file can't be displayed."},
        {-3000, "That file can't be displayed."},
        {-3005, "That file can't be displayed."},
        {-1103, "That page is too large to load."},
        {-1200, "That page is not secure."},
        {-1204, "That page is not secure."},
        {-1003, "That page could not be loaded."},
        {-1205, "That page could not be loaded."},
        {-3006, "That page could not be loaded."},
        {-1, "That page could not be loaded."},
    };
    // -999 gives no alert. Each listed code gets its group's message. Any other code, such as
    // -1003 or -1, gets the general message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto message = VelmoBrowserController::messageForErrorCode(c.code);
        EXPECT_EQ(message.has_value(), c.message != nullptr);
        if (c.message) {
            EXPECT_EQ(*message, c.message);
        }
    }

    open();
    // A -999 failure shows nothing.
    web()->fail(-999);
    EXPECT_EQ(kit::ModalPanel::topmost(), nullptr);
    // A new load starts the spinner, so the last check shows the failure handling refreshed the
    // bars and removed it.
    web()->navigate("http://pages.example/slow");
    web()->fail(-1001);
    auto alert = std::dynamic_pointer_cast<kit::AlertView>(kit::ModalPanel::topmost());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Whoops");
    EXPECT_EQ(alert->message(), "Couldn't connect to that page.");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"Ok"});
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_FALSE(browser->spinner()) << "the bars were refreshed first";
}

TEST_F(BrowserTest, LayoutBarsAndWebViewFollowTheScreen) {
    open();
    auto page = browser->view();
    // The page sits below a 20-point status bar on a 320x480 screen. The web view fills the 372
    // points between the two 44-point bars.
    EXPECT_EQ(page->frame(), Rect::make(0, 20, 320, 460));
    EXPECT_EQ(browser->webView()->frame(), Rect::make(0, 44, 320, 372));
    EXPECT_EQ(browser->bottomToolbar()->frame(), Rect::make(0, 416, 320, 44));
    EXPECT_EQ(browser->bottomToolbar()->autoresizingMask(), 42u);
    EXPECT_EQ(browser->topToolbar()->frame(), Rect::make(0, 0, 320, 44));
    EXPECT_EQ(browser->topToolbar()->autoresizingMask(), 2u);
    EXPECT_EQ(browser->webView()->autoresizingMask(), 18u);
    EXPECT_TRUE(browser->webView()->scalesPageToFit());
    EXPECT_EQ(page->subviews(),
              (std::vector<std::shared_ptr<kit::View>>{browser->bottomToolbar(),
                                                       browser->topToolbar(), browser->webView()}));
    EXPECT_EQ(browser->webView()->currentURL(), "http://pages.example/landing");
    EXPECT_EQ(browser->topToolbar()->items(),
              std::vector<std::shared_ptr<kit::NavigationItem>>{browser->topNavItem()});
    // With no delegate the bars keep the default style and no tint.
    EXPECT_EQ(browser->topToolbar()->barStyle(), kit::BarStyle::Default);
    EXPECT_FALSE(browser->topToolbar()->tintColor());
    EXPECT_EQ(VelmoBrowserController::browserIcons(),
              (std::vector<std::string>{"back", "back_disable", "forward", "forward_disable"}));

    // The first browser is released and its close runs before a second one opens with no URL and
    // the BarOptions delegate.
    browser.reset();
    kit::RunLoop::main().advance(1);
    open(std::nullopt, std::make_shared<BarOptions>());
    EXPECT_EQ(browser->webView()->currentURL(), "") << "opened with no URL";
    // Both bars take the black style, and the red tint reaches the bottom bar.
    for (kit::BarStyle style :
         {browser->topToolbar()->barStyle(), browser->bottomToolbar()->barStyle()}) {
        EXPECT_EQ(style, kit::BarStyle::Black);
    }
    EXPECT_EQ(browser->bottomToolbar()->tintColor(), kit::Color::colorWithRed(1, 0, 0, 1));
}

TEST_F(BrowserTest, WhileLoadingASpinnerReplacesTheTitleAndStopReplacesReload) {
    open();
    using System = kit::BarButtonSystemItem;
    auto items = [&] { return browser->bottomToolbar()->items(); };
    // The bottom bar holds back, forward, stop-or-refresh and action at indices 0, 2, 4 and 6,
    // with flexible spaces between.
    ASSERT_EQ(items().size(), 7u);
    EXPECT_EQ(items()[4]->systemItem(), System::Stop);
    EXPECT_EQ(items()[6]->systemItem(), System::Action);
    for (size_t space : {1, 3, 5}) {
        EXPECT_TRUE(items()[space]->isFlexibleSpace());
    }
    // Back and forward start disabled, since the history holds one page.
    EXPECT_FALSE(items()[0]->isEnabled());
    EXPECT_FALSE(items()[2]->isEnabled());
    ASSERT_TRUE(browser->spinner());
    EXPECT_EQ(browser->spinner()->superview(), browser->topToolbar());
    // 20x20, centred in the 320-wide, 44-high top bar, where it stands in for the empty title.
    EXPECT_EQ(browser->spinner()->frame(), Rect::make(150, 12, 20, 20));
    EXPECT_EQ(browser->spinner()->style(), kit::ActivityIndicatorViewStyle::White);
    EXPECT_TRUE(browser->spinner()->isAnimating());
    EXPECT_EQ(browser->topNavItem()->title(), "");
    EXPECT_EQ(browser->topNavItem()->leftBarButtonItem()->systemItem(), System::Done);

    // While loading, item 4 is Stop, so the tap stops the page.
    tapToolbarItem(4);
    EXPECT_EQ(web()->stops, 1);
    // The line break in the title is shown as a space.
    web()->finish("Velmo\nPizza");
    EXPECT_EQ(items()[4]->systemItem(), System::Refresh);
    EXPECT_FALSE(browser->spinner());
    EXPECT_EQ(browser->topNavItem()->title(), "Velmo Pizza");

    web()->navigate("http://pages.example/second");
    web()->finish("Second");
    EXPECT_TRUE(items()[0]->isEnabled());
    // With two pages in history back is enabled and returns to the landing URL. Item 4 is now
    // Refresh, so the next tap reloads.
    tapToolbarItem(0);
    EXPECT_EQ(web()->currentURL(), "http://pages.example/landing");
    tapToolbarItem(4);
    EXPECT_EQ(web()->reloads, 1);
}

TEST_F(BrowserTest, TheActionSheetLaunchesTheSystemBrowserOrMailsAnEscapedLink) {
    open("http://pages.example/a?x=1&y=2");
    web()->finish("Fish & Chips #1");
    static const struct {
        int button;
        const char* opened;  // nullptr: nothing
    } cases[] = {
        {0, "http://pages.example/a?x=1&y=2"},
        {1, "mailto:?subject=Fish%20%26%20Chips%20%231&body=http://pages.example/a?x%3D1%26y%3D2"},
        {2, nullptr},
    };
    // Button 0 opens the page URL itself. Button 1 opens a mailto link with the title escaped as
    // subject and the URL's = and & escaped in the body. Cancel opens nothing. Every choice closes
    // the sheet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        opened.clear();
        tapToolbarItem(6);
        auto sheet = std::dynamic_pointer_cast<kit::ActionSheet>(kit::ModalPanel::topmost());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->buttonTitles(),
                  (std::vector<std::string>{"Launch Safari", "Email link", "Cancel"}));
        host->tap(onScreen(*sheet, sheet->buttonRect(c.button)));
        EXPECT_EQ(opened,
                  c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
        EXPECT_EQ(kit::ModalPanel::topmost(), nullptr);
    }
}

TEST_F(BrowserTest, AScreenReaderFindsTheBarsButtonsByNameAndTheTitle) {
    open();
    web()->finish("Pizza");
    std::vector<std::string> buttons;
    // Each accessible element of the browser window is written as role, name and a disabled mark,
    // in the tree's order.
    for (const auto& element : kit::AccessibilityTree::ofWindow(browser->modalWindow())) {
        buttons.push_back(std::string(kit::accessibilityRoleName(element.role)) + " " +
                          element.name + (element.enabled ? "" : " (disabled)"));
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{
                           "label Pizza", "button Done", "button Back (disabled)",
                           "button Forward (disabled)", "button Refresh", "button Action"}));
}

TEST_F(BrowserTest, EscapeClosesThePageAsDoneDoes) {
    open();
    web()->finish("Page");
    // Escape is handled: it closes the browser as Done does and gives key status back to the ad's
    // window.
    EXPECT_TRUE(kit::KeyboardFocus::pressKey({kit::KeyName::Escape}));
    kit::RunLoop::main().advance(0.8);
    EXPECT_FALSE(browser->modalWindow());
    EXPECT_EQ(kit::Application::shared().keyWindow(), window);
}

TEST_F(BrowserTest, DoneClosesThePageAndTheWebViewLivesTenSecondsMore) {
    open();
    web()->finish("Page");
    std::weak_ptr<VelmoBrowserController> weakBrowser = browser;
    auto done = browser->topToolbar()->leftButtonRect();
    host->tap(onScreen(*browser->topToolbar(), done));
    // Done starts the fade-out animation, and the window is gone once its 0.8 seconds pass.
    EXPECT_EQ(browser->currentAnimationID(), "LandingPageFadeOut");
    kit::RunLoop::main().advance(0.8);
    EXPECT_FALSE(browser->modalWindow());
    EXPECT_EQ(kit::Application::shared().keyWindow(), window);

    // Releasing the browser does not release the web view: it is held ten seconds more, alive at 9
    // s and gone after 10.1 s.
    browser.reset();
    EXPECT_TRUE(weakBrowser.expired());
    EXPECT_FALSE(webView.expired());
    kit::RunLoop::main().advance(9);
    EXPECT_FALSE(webView.expired());
    kit::RunLoop::main().advance(1.1);
    EXPECT_TRUE(webView.expired());
}

}  // namespace

}  // namespace velmo
