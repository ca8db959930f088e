// Real input in the real window: a click made by the X server on the banner reaches the ad as a
// touch and posts its click report to the local ad network; key commands switch tabs, move the
// focus and activate the banner; typed keys, composed through the input method, reach the focused
// text input; the wheel scrolls a table. Runs under Xvfb.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "MainInterface.h"
#include "adclient/core/VelmoView.h"
#include "hosts/desktop/DesktopHost.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/TableView.h"
#include "kit/ui/controls/TableViewCell.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/TemporaryDocuments.h"
#include "tests/support/XTestInput.h"

namespace desktop {
namespace {

class DesktopInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
        host = std::make_unique<DesktopHost>();
    }
    void TearDown() override {
        host.reset();
        kit::Application::shared().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // Turns the loops (GLib's, which drives kit's) until `done()`, at most 20 seconds.
    bool waitFor(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil(done, 20);
    }
    // Waits until the window shows the screen as it is now.
    bool waitUntilPainted() {
        bool painted = false;
        host->captureScreen([&](kit::CairoSurface) { painted = true; });
        return waitFor([&] { return painted; });
    }

    std::unique_ptr<DesktopHost> host;
};

class ClickReports : public DesktopInputTest {
  protected:
    void SetUp() override {
        DesktopInputTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(adnet.started());
        velmo::VelmoView::setAdServerEndpoint(adnet.adEndpoint());
        velmo::VelmoView::setStaticContentBase(adnet.baseURL());
    }
    void TearDown() override {
        interface.reset();
        velmo::VelmoView::setAdServerEndpoint("");
        velmo::VelmoView::setStaticContentBase("");
        DesktopInputTest::TearDown();
    }

    // Launches the application with a text ad and waits until the window shows it.
    void launchWithTextAd() {
        ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
        kit::LogCapture log;
        interface = torvane::MainInterface::launch();
        ASSERT_TRUE(waitFor([&] { return log.contains("Velmo: Did receive ad"); }));
        ASSERT_TRUE(waitUntilPainted());
    }

    velmo::test::AdnetProcess adnet;
    kit::EventCapture events;
    std::optional<torvane::MainInterface> interface;
};

TEST_F(ClickReports, AClickOnTheBannerInTheWindowPostsTheClickReport) {
    ASSERT_NO_FATAL_FAILURE(launchWithTextAd());

    kit::Rect banner = torvane::MainInterface::kAdHostFrameInWindow;
    ASSERT_TRUE(
        velmo::test::clickWidget(host->window().screenWidget(), banner.midX(), banner.midY()))
        << "the display is not X11";
    ASSERT_TRUE(waitFor([&] { return !adnet.requestsTo("/click/").empty(); }));
    auto clicks = adnet.requestsTo("/click/");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].get("method")->asString(), "POST");
    ASSERT_EQ(events.ofType("click").size(), 1u);
    EXPECT_NE(std::string(clicks[0].get("body")->asString()).find("1,160,"), std::string::npos)
        << "the touch history holds the click's end at the banner's middle";
}

TEST_F(ClickReports, KeyCommandsSwitchTabsAndActivateTheFocusedBanner) {
    ASSERT_NO_FATAL_FAILURE(launchWithTextAd());
    GtkWidget* screen = host->window().screenWidget();
    // The click puts the pointer (and with it the X keyboard focus) on the window.
    ASSERT_TRUE(velmo::test::clickWidget(screen, 160, 200)) << "the display is not X11";

    ASSERT_TRUE(velmo::test::pressKey(screen, {GDK_KEY_Alt_L}, GDK_KEY_3));
    ASSERT_TRUE(velmo::test::pressKey(screen, {GDK_KEY_Control_L}, GDK_KEY_Page_Up));
    ASSERT_TRUE(velmo::test::pressKey(screen, {GDK_KEY_Control_L}, GDK_KEY_Page_Up));
    ASSERT_TRUE(velmo::test::pressKey(screen, GDK_KEY_Tab));
    ASSERT_TRUE(waitFor([&] { return events.ofType("focus").size() == 1; }));
    std::vector<double> tabs;
    for (const auto& tab : events.ofType("tab")) {
        tabs.push_back(tab.field("index")->asNumber());
    }
    EXPECT_EQ(tabs, (std::vector<double>{2, 1, 0}));
    auto focus = events.ofType("focus")[0];
    EXPECT_EQ(focus.field("role")->asString(), "button");
    EXPECT_EQ(std::string(focus.field("name")->asString()).rfind("Advertisement: ", 0), 0u);

    ASSERT_TRUE(velmo::test::pressKey(screen, GDK_KEY_Return));
    ASSERT_TRUE(waitFor([&] { return !adnet.requestsTo("/click/").empty(); }));
    EXPECT_EQ(events.ofType("click").size(), 1u);
    EXPECT_EQ(std::string(adnet.requestsTo("/click/")[0].get("body")->asString()),
              R"({"interactions":[]})")
        << "a click from the keyboard has no touches";

    ASSERT_TRUE(velmo::test::pressKey(screen, {GDK_KEY_Control_L}, GDK_KEY_q));
    EXPECT_TRUE(waitFor([] { return kit::RunLoop::main().isStopped(); }));
}

// A text field stand-in that takes the focus and keeps what is typed.
class TypedText : public kit::TextInputTarget {
  public:
    void insertText(const std::string& text) override { typed += text; }
    void deleteBackward() override {
        if (!typed.empty()) {
            typed.pop_back();
        }
    }
    void pressKey(kit::Key key, kit::KeySelection) override { keys.push_back(key); }
    std::string typed;
    std::vector<kit::Key> keys;
};

// A window on screen with the keyboard focus, and a text input that takes what is typed.
class Typing : public DesktopInputTest {
  protected:
    void SetUp() override {
        DesktopInputTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        window = kit::Window::create(kit::Screen::main().bounds());
        window->makeKeyAndVisible();
        ASSERT_TRUE(waitUntilPainted());
        screen = host->window().screenWidget();
        // The click puts the pointer (and with it the X keyboard focus) on the window.
        ASSERT_TRUE(velmo::test::clickWidget(screen, 10, 10)) << "the display is not X11";
        kit::TextInput::setTarget(field);
    }

    std::shared_ptr<kit::Window> window;
    GtkWidget* screen = nullptr;
    std::shared_ptr<TypedText> field = std::make_shared<TypedText>();
};

TEST_F(Typing, KeysTypeAndEditInTheFocusedTextInput) {
    for (guint key :
         {GDK_KEY_h, GDK_KEY_i, GDK_KEY_x, GDK_KEY_BackSpace, GDK_KEY_space, GDK_KEY_period}) {
        ASSERT_TRUE(velmo::test::pressKey(screen, key));
    }
    EXPECT_TRUE(waitFor([&] { return field->typed == "hi ."; })) << field->typed;

    for (guint key : {GDK_KEY_Left, GDK_KEY_Home, GDK_KEY_End, GDK_KEY_Right, GDK_KEY_Escape}) {
        ASSERT_TRUE(velmo::test::pressKey(screen, key));
    }
    using kit::Key;
    std::vector<Key> expected{Key::Left, Key::Home, Key::End, Key::Right, Key::Escape};
    EXPECT_TRUE(waitFor([&] { return field->keys.size() == expected.size(); }));
    EXPECT_EQ(field->keys, expected);
}

TEST_F(Typing, TheInputMethodComposesTextForTheFocusedTextInput) {
    // The input method's code point entry: Ctrl+Shift+U, the hexadecimal digits, space.
    ASSERT_TRUE(velmo::test::pressKey(screen, {GDK_KEY_Control_L, GDK_KEY_Shift_L}, GDK_KEY_u));
    for (guint key : {GDK_KEY_e, GDK_KEY_9, GDK_KEY_space, GDK_KEY_a}) {
        ASSERT_TRUE(velmo::test::pressKey(screen, key));
    }
    EXPECT_TRUE(waitFor([&] {
        return field->typed ==
               "\xC3\xA9"
               "a";
    })) << field->typed;
}

// Ten rows of text.
struct Rows : kit::TableViewDataSource {
    int tableViewNumberOfRowsInSection(kit::TableView&, int) override { return 10; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&,
                                                                       kit::IndexPath) override {
        return kit::TableViewCell::create(kit::Rect::make(0, 0, 320, kit::TableView::kRowHeight),
                                          "row");
    }
};

TEST_F(DesktopInputTest, TheWheelScrollsTheTableUnderThePointer) {
    auto window = kit::Window::create(kit::Screen::main().bounds());
    auto table = kit::TableView::create(kit::Rect::make(0, 100, 320, 88));
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    window->addSubview(table);
    table->reloadData();
    window->makeKeyAndVisible();
    ASSERT_TRUE(waitUntilPainted());
    ASSERT_TRUE(velmo::test::turnWheel(host->window().screenWidget(), 160, 150, 20))
        << "the display is not X11";
    double end = 10 * kit::TableView::kRowHeight - 88;
    EXPECT_TRUE(waitFor([&] { return table->contentOffset() == end; })) << table->contentOffset();
    ASSERT_TRUE(velmo::test::turnWheel(host->window().screenWidget(), 160, 150, -1));
    EXPECT_TRUE(waitFor([&] { return table->contentOffset() < end; }));
}

}  // namespace
}  // namespace desktop
