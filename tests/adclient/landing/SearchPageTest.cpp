// The search landing page on the manual clock against a loopback suggestion server: the layout
// against the keyboard, one suggestion request per change, only the current text's answer shown,
// answers that show nothing, the help page, searching by Return or by a tapped suggestion, and
// Cancel.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "adclient/core/VelmoAd.h"
#include "adclient/landing/VelmoSearchBar.h"
#include "adclient/landing/VelmoSearchViewController.h"
#include "hosts/headless/HeadlessWebView.h"
#include "kit/core/EventLog.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/controls/ActivityIndicator.h"
#include "kit/ui/controls/AlertView.h"
#include "kit/ui/controls/Keyboard.h"
#include "kit/ui/controls/TableViewCell.h"
#include "kit/ui/controls/TextField.h"
#include "kit/ui/controls/WebView.h"
#include "tests/support/HeadlessWindowFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/VelmoAdTestAccess.h"

namespace velmo {

namespace {

using kit::Rect;

// A search ad with a suggestion address, recording the clicks it is asked to report.
class SearchAd : public VelmoAd {
  public:
    // The constructor is private, so a SearchAd exists only behind a shared_ptr made here; the
    // address goes into the ad's response through the test access, and nullopt gives an ad with no
    // suggestion address.
    static std::shared_ptr<SearchAd> create(std::optional<std::string> suggestionUrl) {
        auto ad = std::shared_ptr<SearchAd>(new SearchAd);
        VelmoAdTestAccess::response(*ad).suggestionUrl = std::move(suggestionUrl);
        return ad;
    }
    // Records each click instead of reporting it, so tests read the query as
    // clicks[0].get("query").
    void clickWithData(const kit::Value& data) override { clicks.push_back(data); }
    std::vector<kit::Value> clicks;

  private:
    SearchAd() : VelmoAd(0) {}
};

// Suggestion answers by query text; the text "slow" (and its answer) waits until released.
class SuggestionServer {
  public:
    // The handler is registered before start() so that no request can arrive unrouted; it runs on
    // the server's thread, which is why every touch of answers_ and queries_ takes mutex_.
    SuggestionServer() {
        server_.server().Get(
            "/suggest", [this](const httplib::Request& request, httplib::Response& response) {
                std::string query = request.get_param_value("query");
                std::string answer;
                {
                    std::lock_guard lock(mutex_);
                    queries_.push_back(query);
                    // A query with no registered answer gets an empty data array, so the page
                    // shows no rows rather than failing.
                    answer = answers_.count(query) ? answers_[query] : R"({"data": []})";
                }
                // The lock is released before waiting, so while "slow" is held the test thread can
                // still call answer() and queries() without blocking on mutex_.
                if (query == "slow") {
                    server_.waitUntilReleased();
                }
                response.set_content(answer, "application/json");
            });
        server_.start();
    }
    // The address already has a query part, so the page has to append its own parameter with
    // "&query=", as TheQueryIsEscapedAsOneValue expects.
    std::string url() const { return server_.url("/suggest?src=velmo"); }
    void answer(const std::string& query, std::string body) {
        std::lock_guard lock(mutex_);
        answers_[query] = std::move(body);
    }
    std::vector<std::string> queries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }
    // Unblocks a held "slow" request; TearDown calls it so that the server thread can finish even
    // when a test leaves one waiting.
    void release() { server_.release(); }

  private:
    LoopbackServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    std::vector<std::string> queries_;
};

class SearchPageTest : public HeadlessWindowFixture {
  protected:
    // The keyboard is shared across tests, so it is reset first; adView stands for the 320 by 48
    // banner at y 432 that the page is opened from.
    void SetUp() override {
        HeadlessWindowFixture::SetUp();
        kit::Keyboard::shared().resetForTesting();
        adView = kit::View::create(Rect::make(0, 432, 320, 48));
        window->addSubview(adView);
        ad = SearchAd::create(server.url());
    }
    // The order matters: the held request is released so its download can end, a page still on
    // screen is closed, the page is dropped, and five seconds of manual clock let the closing
    // animations run before checking that nothing is left on screen.
    void TearDown() override {
        server.release();
        if (auto onScreen = VelmoModalViewController::landingPageOnScreen()) {
            onScreen->relinquishScreen();
        }
        page.reset();
        kit::RunLoop::main().advance(5);
        EXPECT_EQ(VelmoModalViewController::landingPageOnScreen(), nullptr);
        EXPECT_FALSE(kit::Keyboard::shared().isVisible());
        HeadlessWindowFixture::TearDown();
    }

    // Opens the page and lets the slide, the fade-in and the keyboard finish.
    void open(std::optional<std::string> helpPage = std::nullopt) {
        // Every setting is made before presentFromView; the two seconds advanced afterwards are on
        // the manual clock, so the animations finish without real waiting.
        page = VelmoSearchViewController::create();
        page->setSearchBarHeight(48);
        page->setTintColor(kit::Color::colorWithRed(0.8, 0.1, 0.1, 1));
        page->setPlaceholderText("Search pizza");
        page->setWebpageURL(std::move(helpPage));
        page->presentFromView(adView, ad);
        kit::RunLoop::main().advance(2);
    }
    // Text goes to whatever is first responder, which is the search field after open(); the
    // expectation fails if nothing took the text.
    void type(const std::string& text) { EXPECT_TRUE(kit::TextInput::insertText(text)); }
    // Runs the loop until no suggestion download is left.
    void waitForAnswers() {
        // Gives up after 10 seconds, so a download that never ends fails the test instead of
        // hanging it.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return page->activeSuggestionDownloadCount() == 0; }, 10));
    }
    // No list and an empty list both become an empty vector here; tests that must tell them apart
    // call suggestionList() directly.
    std::vector<std::string> rows() const {
        return page->suggestionList().value_or(std::vector<std::string>{});
    }

    SuggestionServer server;
    std::shared_ptr<kit::View> adView;
    std::shared_ptr<SearchAd> ad;
    std::shared_ptr<VelmoSearchViewController> page;
    kit::EventCapture events;
};

TEST_F(SearchPageTest, TheFieldTakesTheBannersPlaceAndTheTableFitsAboveTheKeyboard) {
    open();
    auto field = page->searchBar();
    EXPECT_EQ(field->frame(), Rect::make(0, 0, 320, 48));
    EXPECT_EQ(field->placeholder(), "Search pizza");
    EXPECT_TRUE(field->searchBar()->isFirstResponder());
    EXPECT_TRUE(field->searchBar()->showsCancelButton());
    EXPECT_EQ(page->view()->backgroundColor(), kit::Color::darkGray());
    EXPECT_EQ(kit::Keyboard::shared().state(), kit::Keyboard::State::Shown);
    EXPECT_TRUE(page->suggestionTable()->isHidden());
    // The table starts under the 48-point field and is 196 tall, so it ends at y 244; it stays
    // hidden until there are rows to show.
    EXPECT_EQ(page->suggestionTable()->frame(), Rect::make(0, 48, 320, 196));
    EXPECT_EQ(page->webView(), nullptr);
}

TEST_F(SearchPageTest, EveryChangeAsksOnceAndOnlyTheCurrentTextsAnswerIsShown) {
    server.answer("slow", R"({"data": ["slow cooker"]})");
    server.answer("slowp", R"({"data": ["slow pizza", "slowpoke"]})");
    open();
    type("slow");
    // Waiting until the server has recorded "slow" fixes the order of the two requests before "p"
    // is typed.
    kit::RunLoop::main().runUntil([&] { return server.queries().size() == 1; }, 10);
    type("p");  // answered at once, while "slow" still waits
    // One download left means that only the held "slow" request is still open and "slowp" has
    // already been answered.
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return page->activeSuggestionDownloadCount() == 1; }, 10));
    EXPECT_EQ(rows(), (std::vector<std::string>{"slow pizza", "slowpoke"}));
    EXPECT_FALSE(page->suggestionTable()->isHidden());

    // The late answer for "slow" arrives after the text has become "slowp", so the rows must stay
    // those of "slowp".
    server.release();
    waitForAnswers();
    EXPECT_EQ(rows(), (std::vector<std::string>{"slow pizza", "slowpoke"}));
    EXPECT_EQ(server.queries(), (std::vector<std::string>{"slow", "slowp"}));
    // Index path {0, 1} is section 0, row 1, the second suggestion.
    ASSERT_NE(page->suggestionTable()->cellForRowAtIndexPath({0, 1}), nullptr);
    EXPECT_EQ(page->suggestionTable()->cellForRowAtIndexPath({0, 1})->text(), "slowpoke");

    // Clearing the field hides the table without asking.
    kit::TextInput::pressKey(kit::Key::Home, kit::KeySelection::Move);
    kit::TextInput::pressKey(kit::Key::End, kit::KeySelection::Extend);
    kit::TextInput::deleteBackward();
    EXPECT_TRUE(page->suggestionTable()->isHidden());
    EXPECT_FALSE(page->suggestionList());
    EXPECT_EQ(server.queries().size(), 2u);
}

TEST_F(SearchPageTest, TheQueryIsEscapedAsOneValue) {
    open();
    // Every character here would split or end a query value unless escaped: "&" becomes %26, "="
    // %3D, the space %20, "#" %23, "+" %2B, and each non-ASCII byte its own %XX.
    type("a&b=c #1+\xC3\xA9");
    waitForAnswers();
    EXPECT_EQ(server.queries(), (std::vector<std::string>{"a&b=c #1+\xC3\xA9"}));
    EXPECT_EQ(page->suggestionAddressForText("a&b=c #1+\xC3\xA9"),
              server.url() + "&query=a%26b%3Dc%20%231%2B%C3%A9");
}

TEST_F(SearchPageTest, AnswersWithoutADataArrayOfTextsShowNothing) {
    // Each case answers under its own name, which is also the text typed. Before each case "good"
    // brings back one row, so the test sees a bad answer clearing rows that were shown. The last
    // body is kMaximumSuggestionBytes of text plus the JSON around it, so it is larger than the
    // cap.
    static const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {.name = "empty body", .body = ""},
        {.name = "not JSON", .body = "<html>suggestions</html>"},
        {.name = "no data", .body = R"({"results": ["a"]})"},
        {.name = "data not an array", .body = R"({"data": "pizza"})"},
        {.name = "empty array", .body = R"({"data": []})"},
        {.name = "an element that is no text", .body = R"({"data": ["a", 7, null]})"},
        {.name = "nested arrays", .body = R"({"data": [["a"]]})"},
        {.name = "top-level array", .body = R"(["a", "b"])"},
        {.name = "truncated", .body = R"({"data": ["a", "b")"},
        {.name = "over the size cap",
         .body = R"({"data": [")" +
                 std::string(VelmoSearchViewController::kMaximumSuggestionBytes, 'x') + R"("]})"},
    };
    server.answer("good", R"({"data": ["good one"]})");
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        type("good");
        waitForAnswers();
        ASSERT_EQ(rows().size(), 1u);
        server.answer(c.name, c.body);
        page->searchBar()->setText("");
        type(c.name);
        waitForAnswers();
        EXPECT_FALSE(page->suggestionList());
        EXPECT_EQ(page->suggestionTable()->numberOfRows(), 0);
        page->searchBar()->setText("");
    }
    // The parser can also be called directly; a well-formed data array of texts comes back in
    // order.
    EXPECT_EQ(VelmoSearchViewController::suggestionsFromData(R"({"data": ["a", "b"]})"),
              (std::vector<std::string>{"a", "b"}));
}

TEST_F(SearchPageTest, TheHelpPageShowsUntilTheUserTypes) {
    open("http://help.example/search");
    auto help = page->webView();
    ASSERT_NE(help, nullptr);
    // The help page fills the space under the 48-point field, 412 tall.
    EXPECT_EQ(help->frame(), Rect::make(0, 48, 320, 412));
    EXPECT_EQ(help->currentURL(), "http://help.example/search");
    // A reference to the live list, so the later checks see the reordering. The back of the list
    // is drawn on top: typing sends the help page behind the table, and deleting the text brings
    // it to the top again.
    auto& subviews = page->view()->subviews();
    EXPECT_EQ(subviews.back(), help);
    type("x");
    EXPECT_EQ(subviews.front(), help);
    kit::TextInput::deleteBackward();
    EXPECT_EQ(subviews.back(), help);
    // A memory warning lets the web view go and takes it out of the view tree; the local help
    // pointer keeps it alive so that this can be checked.
    page->didReceiveMemoryWarning();
    EXPECT_EQ(page->webView(), nullptr);
    EXPECT_FALSE(help->superview());
}

TEST_F(SearchPageTest, ReturnReportsOneClickWithTheWordsAndShowsASpinner) {
    open("http://help.example/search");
    type("pizza");
    // A newline typed into the field acts as Return: one click and one "search" event carrying the
    // words, then the field is disabled and the table and help page are taken away.
    kit::TextInput::insertText("\n");
    ASSERT_EQ(ad->clicks.size(), 1u);
    EXPECT_EQ(ad->clicks[0].get("query")->asString(), "pizza");
    ASSERT_EQ(events.ofType("search").size(), 1u);
    EXPECT_EQ(events.ofType("search")[0].field("query")->asString(), "pizza");
    EXPECT_EQ(page->activeSuggestionDownloadCount(), 0u);
    EXPECT_FALSE(page->searchBar()->isUserInteractionEnabled());
    EXPECT_FALSE(page->searchBar()->searchBar()->showsCancelButton());
    EXPECT_FALSE(page->suggestionTable()->superview());
    EXPECT_FALSE(page->webView()->superview());
    auto spinner = page->spinner();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->style(), kit::ActivityIndicatorViewStyle::White);
    // The 25 by 25 spinner is centred at x 160, half of 320, and y 48 + 98 = 146, the middle of
    // the 196-point table area, which gives an origin of 147.5, 133.5.
    EXPECT_EQ(spinner->frame(), Rect::make(160 - 12.5, 48 + 98 - 12.5, 25, 25));
    EXPECT_TRUE(spinner->isAnimating());

    // The disabled field takes no more searches.
    kit::TextInput::insertText("\n");
    // Neither a second Return nor a direct performSearch while the field is disabled adds a click.
    page->performSearch(std::nullopt);
    EXPECT_EQ(ad->clicks.size(), 1u);
}

TEST_F(SearchPageTest, ATappedSuggestionIsTheSearch) {
    server.answer("piz", R"({"data": ["pizza near me", "pizza dough"]})");
    open();
    type("piz");
    waitForAnswers();
    // The tap lands at y 112: 48 for the field, 44 for the first row and 20 into the second, which
    // is "pizza dough".
    host->tap({100, 48 + 44 + 20});
    ASSERT_EQ(ad->clicks.size(), 1u);
    EXPECT_EQ(ad->clicks[0].get("query")->asString(), "pizza dough");
    EXPECT_EQ(page->searchBar()->text(), "pizza dough");
}

TEST_F(SearchPageTest, AnEndedHelpPageShowsAnAlertAndCancelStillCloses) {
    open("http://help.example/search");
    // The cast reaches the headless web view's simulateWebProcessTermination; the assertion checks
    // that the host really made that type.
    auto help = std::dynamic_pointer_cast<headless::HeadlessWebView>(page->webView());
    ASSERT_TRUE(help);
    help->simulateWebProcessTermination();
    EXPECT_EQ(events.ofType("web-crashed").size(), 1u);
    auto alert = std::dynamic_pointer_cast<kit::AlertView>(kit::ModalPanel::topmost());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "That page stopped working.");
    // The alert is dismissed first, so that the Cancel tap reaches the search bar and not the
    // alert.
    alert->dismissWithClickedButtonIndex(0);
    auto bar = page->searchBar()->searchBar();
    // cancelButtonRect is in the bar's own coordinates; converting to a null view gives window
    // coordinates, which host->tap expects.
    host->tap(bar->convertPointToView(bar->cancelButtonRect().center(), nullptr));
    kit::RunLoop::main().advance(2);
    EXPECT_EQ(page->modalWindow(), nullptr);
}

TEST_F(SearchPageTest, CancelClosesThePageAndTheKeyboard) {
    // Replaces the ad from SetUp with one that has no suggestion address, so typing must send
    // nothing and the table must stay hidden.
    ad = SearchAd::create(std::nullopt);
    open();
    type("no suggestions here");
    EXPECT_TRUE(server.queries().empty());
    EXPECT_TRUE(page->suggestionTable()->isHidden());
    auto bar = page->searchBar()->searchBar();
    host->tap(bar->convertPointToView(bar->cancelButtonRect().center(), nullptr));
    kit::RunLoop::main().advance(2);
    EXPECT_EQ(page->modalWindow(), nullptr);
    // Closing the page shows the banner again.
    EXPECT_FALSE(adView->isHidden());
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());
    EXPECT_TRUE(ad->clicks.empty());
}

TEST_F(SearchPageTest, EscapeClosesThePageAsCancelDoes) {
    ad = SearchAd::create(std::nullopt);
    open();
    type("piz");
    // pressKey reports true when some responder took the key.
    EXPECT_TRUE(kit::KeyboardFocus::pressKey({kit::KeyName::Escape}));
    kit::RunLoop::main().advance(2);
    EXPECT_EQ(page->modalWindow(), nullptr);
    EXPECT_TRUE(ad->clicks.empty());
}

}  // namespace

}  // namespace velmo
