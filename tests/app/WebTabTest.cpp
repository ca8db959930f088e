// The web tabs when a page cannot be shown: our offline page (localized title and reason, Retry)
// instead of the engine's, a new load when the tab is shown again or on Retry, and a page whose
// process ended loaded again when its tab is shown.

#include <gtest/gtest.h>

#include "Classes/OfflinePageText.h"
#include "Classes/WebTabView.h"
#include "MainInterface.h"
#include "hosts/headless/HeadlessHost.h"
#include "hosts/headless/HeadlessWebView.h"
#include "kit/core/EventLog.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/controls/Label.h"
#include "kit/ui/controls/Toolbar.h"
#include "tests/support/FakeAd.h"

namespace torvane {

namespace {

constexpr size_t kSiteTab = 1;
constexpr size_t kVideoTab = 3;

class WebTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        interface = MainInterface::launch();
    }
    void TearDown() override {
        kit::UserDefaults::standardUserDefaults().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    kit::TabBarController& tabs() { return *interface.appDelegate->tabBarController; }
    std::shared_ptr<WebTabView> tab(size_t index) {
        return std::dynamic_pointer_cast<WebTabView>(tabs().viewControllers()[index]->view());
    }
    headless::HeadlessWebView& page(size_t index) {
        return static_cast<headless::HeadlessWebView&>(*tab(index)->webView());
    }
    size_t loads(size_t index) { return page(index).requestedURLs().size(); }
    void tapRetry(size_t index) {
        auto bar = tab(index)->retryBar();
        screen.tap(bar->convertPointToView(bar->itemRect(1).center(), nullptr));
    }

    headless::HeadlessHost screen;
    velmo::FakeAdFactory factory;
    MainInterface interface;
    kit::EventCapture events;
};

TEST_F(WebTabTest, AFailedPageShowsOursAndLoadsAgainWhenItsTabIsShownOrOnRetry) {
    ASSERT_TRUE(tab(kSiteTab));
    ASSERT_EQ(loads(kSiteTab), 1u);
    // The site tab is not selected here, so the failure only swaps in the offline page and hides
    // the web view. The load count stays at 1 until the tab is shown.
    page(kSiteTab).simulateLoadFailure(-1004);
    ASSERT_EQ(events.ofType("web-failed").size(), 1u);
    EXPECT_EQ(events.ofType("web-failed")[0].field("url")->asString(),
              TorvaneAppDelegate::kSitePage);
    EXPECT_EQ(events.ofType("web-failed")[0].field("code")->asNumber(), -1004);
    EXPECT_TRUE(tab(kSiteTab)->showsOfflinePage());
    EXPECT_TRUE(tab(kSiteTab)->webView()->isHidden());
    EXPECT_EQ(tab(kSiteTab)->offlineTitle()->text(), "You are offline");
    EXPECT_EQ(tab(kSiteTab)->offlineReason()->text(), "Could not connect to the server.");
    EXPECT_EQ(loads(kSiteTab), 1u) << "not shown: nothing loads yet";

    // Selecting the tab that shows the offline page starts exactly one new load of the same site
    // page, taking the count from 1 to 2.
    tabs().setSelectedIndex(kSiteTab);
    EXPECT_EQ(loads(kSiteTab), 2u);
    EXPECT_EQ(page(kSiteTab).requestedURLs().back(), TorvaneAppDelegate::kSitePage);
    EXPECT_FALSE(tab(kSiteTab)->showsOfflinePage());

    // Now the tab is shown, so a second failure leaves the offline page up and waits for Retry
    // instead of loading again by itself.
    page(kSiteTab).simulateLoadFailure(-1001);
    EXPECT_TRUE(tab(kSiteTab)->showsOfflinePage());
    EXPECT_EQ(tab(kSiteTab)->offlineReason()->text(), "The server took too long to answer.");
    EXPECT_EQ(loads(kSiteTab), 2u) << "a shown tab waits for Retry, it does not loop";
    // The Retry button is taken to be the retry bar's item at index 1. Tapping it starts load 3
    // and hides the offline page.
    tapRetry(kSiteTab);
    EXPECT_EQ(loads(kSiteTab), 3u);
    EXPECT_FALSE(tab(kSiteTab)->showsOfflinePage());
    page(kSiteTab).simulateLoadFinished();

    // Once simulateLoadFinished has run, leaving the tab and coming back does not load the page
    // again.
    tabs().setSelectedIndex(0);
    tabs().setSelectedIndex(kSiteTab);
    EXPECT_EQ(loads(kSiteTab), 3u) << "a page that loaded is not loaded again";
    // A cancelled load shows no offline page and logs no event. The two web-failed events counted
    // below are the earlier -1004 and -1001 failures.
    page(kSiteTab).simulateLoadFailure(kit::WebView::kCancelledErrorCode);
    EXPECT_FALSE(tab(kSiteTab)->showsOfflinePage()) << "a cancelled load is no failure";
    EXPECT_EQ(events.ofType("web-failed").size(), 2u);
}

TEST_F(WebTabTest, APageWhoseProcessEndedLoadsAgainWhenItsTabIsShownOrAtOnceIfShown) {
    // The video tab is not shown, so the ended process is logged with its page's URL but the
    // reload waits until the tab is selected.
    page(kVideoTab).simulateWebProcessTermination("crashed");
    ASSERT_EQ(events.ofType("web-crashed").size(), 1u);
    EXPECT_EQ(events.ofType("web-crashed")[0].field("url")->asString(),
              TorvaneAppDelegate::kVideoPage);
    EXPECT_EQ(loads(kVideoTab), 1u);
    tabs().setSelectedIndex(kVideoTab);
    EXPECT_EQ(loads(kVideoTab), 2u);
    EXPECT_FALSE(tab(kVideoTab)->showsOfflinePage());

    // While the tab is shown, an ended process reloads the page at once. That makes three loads:
    // launch, selection, and this one.
    page(kVideoTab).simulateWebProcessTermination("exceeded-memory-limit");
    EXPECT_EQ(loads(kVideoTab), 3u) << "shown: loaded again at once";
    EXPECT_EQ(page(kVideoTab).requestedURLs().back(), TorvaneAppDelegate::kVideoPage);
}

TEST_F(WebTabTest, TheOfflinePageSpeaksTheFirstOfTheUsersLanguagesItKnows) {
    // There is no text for "xx", so the offline page uses French, the next language the list
    // knows, and never reaches "de".
    kit::UserDefaults::standardUserDefaults().setStringArray({"xx", "fr", "de"}, "AppleLanguages");
    page(kSiteTab).simulateLoadFailure(-1003);
    EXPECT_EQ(tab(kSiteTab)->offlineTitle()->text(), "Vous êtes hors ligne");
    EXPECT_EQ(tab(kSiteTab)->offlineReason()->text(), "Le serveur est introuvable.");

    // Each case passes OfflinePageText::forFailure an optional code and a language list. With no
    // code it gives the stopped-working reason, an unlisted code gives the generic reason, and an
    // empty or unknown language list falls back to English.
    static const struct {
        std::optional<long> code;
        std::vector<std::string> languages;
        const char* reason;
    } cases[] = {
        {-1004, {"de"}, "Der Server ist nicht erreichbar."},
        {-1009, {"es"}, "No se pudo conectar con el servidor."},
        {std::nullopt, {"en"}, "The page stopped working."},
        {-1, {"xx"}, "The page could not be loaded."},
        {-1001, {}, "The server took too long to answer."},
    };
    for (const auto& c : cases) {
        // Labels any failed expectation in the loop with the reason that case expected.
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(OfflinePageText::forFailure(c.code, c.languages).reason, c.reason);
    }
}

}  // namespace

}  // namespace torvane
