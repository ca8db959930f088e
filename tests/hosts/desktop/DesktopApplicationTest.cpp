// The desktop host as an application of the desktop: its GTK application carries the bundle's
// identifier, its windows show the application's icon (from the source tree in a build tree),
// a separate run stays out of the way of a running one, and the window's first painted frame is
// in the event log.

#include <gtest/gtest.h>

#include "hosts/desktop/DesktopHost.h"
#include "kit/core/Bundle.h"
#include "kit/core/EventLog.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "tests/support/DesktopDisplay.h"

namespace desktop {
namespace {

class DesktopApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
    }
    void TearDown() override {
        kit::Application::shared().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    static std::string identifier() {
        return *kit::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier");
    }
};

TEST_F(DesktopApplicationTest, TheWindowBelongsToTheApplicationAndShowsItsIcon) {
    DesktopHost host;
    ASSERT_FALSE(host.joinedRunningInstance());
    GtkApplication* application = gtk_window_get_application(host.window().window());
    ASSERT_TRUE(application);
    EXPECT_EQ(g_application_get_application_id(G_APPLICATION(application)), identifier());
    EXPECT_EQ(identifier(), "com.torvane.Torvane");
    // A test is a separate run: it never joins, nor is joined by, the application.
    EXPECT_TRUE(g_application_get_flags(G_APPLICATION(application)) & G_APPLICATION_NON_UNIQUE);

    EXPECT_STREQ(gtk_window_get_default_icon_name(), identifier().c_str());
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, identifier().c_str()));
}

TEST_F(DesktopApplicationTest, TheFirstPaintedFrameIsRecordedOnce) {
    kit::EventCapture capture;
    DesktopHost host;
    EXPECT_TRUE(
        velmo::test::spinBothLoopsUntil([&] { return !capture.ofType("window-painted").empty(); }));
    // Another frame painted is not recorded.
    bool painted = false;
    host.captureScreen([&](kit::CairoSurface) { painted = true; });
    EXPECT_TRUE(velmo::test::spinBothLoopsUntil([&] { return painted; }));
    EXPECT_EQ(capture.ofType("window-painted").size(), 1u);
}

}  // namespace
}  // namespace desktop
