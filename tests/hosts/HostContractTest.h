#pragma once

// What every host promises, as one typed test suite: it shows kit's rendering of the screen as
// the headless host renders it (byte for byte, outside web pages), delivers taps to the view
// hit, installs its hooks while it lives (a host made inside another's lifetime is in charge
// until it ends), writes screenshots, and reports where web views are and which are covered
// (a host that shows pages natively hides those). A host's test program instantiates the suite
// with a traits type:
//
//   struct Traits {
//       using HostType = ...;                     // the host class
//       static constexpr bool kShowsWebViewsNatively;
//       static void setUp();                      // may skip or fail the test (no display)
//       static std::unique_ptr<HostType> create();  // running as `torvane` runs it
//       // Turns the loops until `done()` holds; false when it does not in time.
//       static bool waitUntil(const std::function<bool()>& done);
//       // The host's picture of the screen once it shows the screen as it is now.
//       static velmo::test::Pixels shownScreen(HostType&);
//       // Whether the host's web engine shows `webView`'s page now (false without one).
//       static bool showsNatively(HostType&, kit::WebView&);
//       static bool madeWebView(const kit::WebView&);  // one of this host's web views
//   };
//
// Header-only; included by one source per test program. Main thread.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MainInterface.h"
#include "adclient/core/VelmoView.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/WebView.h"
#include "tests/support/Pixels.h"
// The application writes into a temporary documents folder.
#include "tests/support/TemporaryDocuments.h"

namespace hosts::test {

// A view that logs its touches as "phase x,y" in its own coordinates.
class TouchLoggingView : public kit::View {
  public:
    static std::shared_ptr<TouchLoggingView> create(kit::Rect frame) {
        return std::shared_ptr<TouchLoggingView>(new TouchLoggingView(frame));
    }
    void touchesBegan(const std::vector<kit::Touch>& touches) override { note("began", touches); }
    void touchesMoved(const std::vector<kit::Touch>& touches) override { note("moved", touches); }
    void touchesEnded(const std::vector<kit::Touch>& touches) override { note("ended", touches); }
    std::vector<std::string> touchLog;

  private:
    explicit TouchLoggingView(kit::Rect frame) : View(frame) {}
    void note(const std::string& phase, const std::vector<kit::Touch>& touches) {
        kit::Point p = touches.front().locationInView(*this);
        touchLog.push_back(phase + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
};

template <typename Traits>
class HostContractTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Traits::setUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
        host = Traits::create();
    }
    void TearDown() override {
        host.reset();
        kit::Application::shared().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // A key window that covers the screen.
    std::shared_ptr<kit::Window> showKeyWindow() {
        auto window = kit::Window::create(kit::Screen::main().bounds());
        window->makeKeyAndVisible();
        return window;
    }

    std::unique_ptr<typename Traits::HostType> host;
};

TYPED_TEST_SUITE_P(HostContractTest);

TYPED_TEST_P(HostContractTest, ShowsTheHeadlessRenderingOutsideWebPages) {
    velmo::VelmoView::setAdServerEndpoint("http://127.0.0.1:9/ad_source.php");
    auto interface = torvane::MainInterface::launch();
    velmo::test::Pixels shown = TypeParam::shownScreen(*this->host);
    velmo::test::Pixels headless(kit::Screen::main().render().get());
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 480);
    EXPECT_EQ(velmo::test::differingPixels(shown, headless), 0)
        << "the host shows the screen otherwise than the headless rendering";

    auto page = kit::WebView::create(kit::Rect::make(20, 100, 200, 120));
    page->loadHTMLString("<html><body style='margin:0;background:#ff0000'></body></html>", "");
    interface.appDelegate->window->addSubview(page);
    shown = TypeParam::shownScreen(*this->host);
    velmo::test::Pixels headlessAround(kit::Screen::main().render().get());
    velmo::VelmoView::setAdServerEndpoint("");
    std::vector<kit::Rect> pages;
    for (const auto& placement : this->host->webViewPlacements()) {
        pages.push_back(placement.frame);
    }
    ASSERT_EQ(pages, std::vector<kit::Rect>{kit::Rect::make(20, 100, 200, 120)});
    EXPECT_EQ(velmo::test::differingPixels(shown, headlessAround, pages), 0)
        << "around the page, the host shows the screen otherwise than the headless rendering";
}

TYPED_TEST_P(HostContractTest, TouchesGoToTheHitViewForTheirWholeLife) {
    auto window = this->showKeyWindow();
    auto target = TouchLoggingView::create(kit::Rect::make(100, 100, 50, 50));
    window->addSubview(target);
    this->host->touchDown({110, 120});
    this->host->touchMove({200, 300});  // moving outside still reports to the view it began in
    this->host->touchUp({200, 300});
    this->host->tap({10, 10});  // the window, not the view
    EXPECT_EQ(target->touchLog,
              (std::vector<std::string>{"began 10,20", "moved 100,200", "ended 100,200"}));
}

TYPED_TEST_P(HostContractTest, ANestedHostIsInChargeUntilItEndsAndPutsTheOuterHooksBack) {
    auto window = this->showKeyWindow();
    {
        auto inner = TypeParam::create();
        kit::Application::shared().openURL("http://inner.test/");
        EXPECT_EQ(inner->openedURLs(), std::vector<std::string>{"http://inner.test/"});
        EXPECT_TRUE(this->host->openedURLs().empty());
        EXPECT_TRUE(TypeParam::madeWebView(*kit::WebView::create(kit::Rect::make(0, 0, 10, 10))));

        ASSERT_TRUE(TypeParam::waitUntil([] { return !kit::Screen::main().needsRender(); }));
        const size_t innerFrames = inner->framesRendered();
        window->setBackgroundColor(kit::Color::colorWithRed(0, 1, 0, 1));
        EXPECT_TRUE(TypeParam::waitUntil([&] { return inner->framesRendered() > innerFrames; }))
            << "a change of the screen asks the inner host for a frame";
    }
    kit::Application::shared().openURL("http://outer.test/");
    EXPECT_EQ(this->host->openedURLs(), std::vector<std::string>{"http://outer.test/"});
    EXPECT_TRUE(TypeParam::madeWebView(*kit::WebView::create(kit::Rect::make(0, 0, 10, 10))));

    this->host.reset();
    EXPECT_FALSE(kit::HostHooks::current().openURL);
    EXPECT_FALSE(kit::HostHooks::current().requestRender);
}

TYPED_TEST_P(HostContractTest, WritesAPNGOfTheWholeScreenAndFailsOnAnUnwritablePath) {
    auto window = this->showKeyWindow();
    auto red = kit::View::create(kit::Rect::make(300, 460, 20, 20));
    red->setBackgroundColor(kit::Color::colorWithRed(1, 0, 0, 1));
    window->addSubview(red);
    std::string path = ::testing::TempDir() + "/screen.png";
    ASSERT_TRUE(this->host->writePNG(path));
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    velmo::test::Pixels written(read);
    cairo_surface_destroy(read);
    ASSERT_EQ(written.width, 320);
    ASSERT_EQ(written.height, 480);
    EXPECT_EQ(written.at(319, 479), 0xffff0000u);
    EXPECT_EQ(written.at(299, 479), 0xff000000u);

    EXPECT_FALSE(this->host->writePNG(::testing::TempDir() + "/no-such-folder/screen.png"));
}

TYPED_TEST_P(HostContractTest, ReportsAWebViewUnderACoveringViewCoveredAndDoesNotShowIt) {
    auto window = this->showKeyWindow();
    auto page = kit::WebView::create(kit::Rect::make(10, 30, 200, 100));
    window->addSubview(page);
    auto placements = this->host->webViewPlacements();
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].webView, page);
    EXPECT_EQ(placements[0].frame, kit::Rect::make(10, 30, 200, 100));
    EXPECT_FALSE(placements[0].covered);
    EXPECT_EQ(TypeParam::showsNatively(*this->host, *page), TypeParam::kShowsWebViewsNatively);

    auto cover = kit::View::create(kit::Rect::make(50, 50, 10, 10));
    window->addSubview(cover);
    placements = this->host->webViewPlacements();
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_TRUE(placements[0].covered);
    EXPECT_FALSE(TypeParam::showsNatively(*this->host, *page));
}

REGISTER_TYPED_TEST_SUITE_P(HostContractTest, ShowsTheHeadlessRenderingOutsideWebPages,
                            TouchesGoToTheHitViewForTheirWholeLife,
                            ANestedHostIsInChargeUntilItEndsAndPutsTheOuterHooksBack,
                            WritesAPNGOfTheWholeScreenAndFailsOnAnUnwritablePath,
                            ReportsAWebViewUnderACoveringViewCoveredAndDoesNotShowIt);

}  // namespace hosts::test
