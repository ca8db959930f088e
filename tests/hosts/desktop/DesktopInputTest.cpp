// Real input in the real window: a click made by the X server on the banner reaches the ad as a
// touch and posts its click report to the local ad network; typed keys reach the focused text
// input. Runs under Xvfb.

#include <gtest/gtest.h>
#include <stdlib.h>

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
        velmo::VelmoView::setAdServerEndpoint("");
        velmo::VelmoView::setStaticContentBase("");
        DesktopInputTest::TearDown();
    }

    velmo::test::AdnetProcess adnet;
};

TEST_F(ClickReports, AClickOnTheBannerInTheWindowPostsTheClickReport) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    kit::LogCapture log;
    kit::EventCapture events;
    auto interface = torvane::MainInterface::launch();
    ASSERT_TRUE(waitFor([&] { return log.contains("Velmo: Did receive ad"); }));
    ASSERT_TRUE(waitUntilPainted());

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

TEST_F(DesktopInputTest, KeysTypeAndEditInTheFocusedTextInput) {
    auto window = kit::Window::create(kit::Screen::main().bounds());
    window->makeKeyAndVisible();
    ASSERT_TRUE(waitUntilPainted());
    GtkWidget* screen = host->window().screenWidget();
    // The click puts the pointer (and with it the X keyboard focus) on the window.
    ASSERT_TRUE(velmo::test::clickWidget(screen, 10, 10)) << "the display is not X11";

    auto field = std::make_shared<TypedText>();
    kit::TextInput::setTarget(field);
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

}  // namespace
}  // namespace desktop
