// Where the key window's web views show: frames in screen points through superviews and the
// window's origin, alpha through ancestors, shown or not, and covered by views drawn above.

#include "kit/ui/WebViewPlacement.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/WebView.h"

namespace kit {
namespace {

class WebViewPlacementTest : public ::testing::Test {
  protected:
    // Both the run loop and the shared application are reset, so no key window from another test
    // is seen; TearDown clears the application again.
    void SetUp() override {
        RunLoop::main().resetForTesting(std::make_shared<ManualClock>());
        Application::shared().resetForTesting();
    }
    void TearDown() override { Application::shared().resetForTesting(); }
};

TEST_F(WebViewPlacementTest, FollowsFramesAlphaVisibilityAndViewsDrawnAbove) {
    // One entry per web view that onScreen is expected to list, compared in order.
    struct Expected {
        Rect frame;
        double alpha;
        bool covered;
    };
    // Each scene starts with a key window covering the screen and a web view at
    // (10, 30, 200, 100) in it.
    using Arrange = std::function<void(Window&, const std::shared_ptr<WebView>&)>;
    static const struct {
        const char* name;
        Arrange arrange;
        std::vector<Expected> expected;
    } cases[] = {
        {"alone", [](Window&, auto&) {}, {{Rect::make(10, 30, 200, 100), 1, false}}},
        {"in a faded superview",
         [](Window& window, auto& page) {
             // Frames add up through superviews: the page at (5,6) in a container at (0,100) shows
             // at (5,106), and its alpha is the product along its ancestors, 0.5.
             auto container = View::create(Rect::make(0, 100, 320, 300));
             container->setAlpha(0.5);
             window.addSubview(container);
             container->addSubview(page);
             page->setFrame(Rect::make(5, 6, 100, 50));
         },
         {{Rect::make(5, 106, 100, 50), 0.5, false}}},
        {"in a window below the status bar",
         [](Window& window, auto&) { window.setFrame(Rect::make(0, 20, 320, 460)); },
         {{Rect::make(10, 50, 200, 100), 1, false}}},
        {"under a view drawn above",
         [](Window& window, auto&) { window.addSubview(View::create(Rect::make(50, 50, 10, 10))); },
         {{Rect::make(10, 30, 200, 100), 1, true}}},
        {"beside a view drawn above",
         [](Window& window, auto&) {
             // The cover spans x 250..260, right of the page's 10..210, so there is no overlap.
             window.addSubview(View::create(Rect::make(250, 50, 10, 10)));
         },
         {{Rect::make(10, 30, 200, 100), 1, false}}},
        {"under a hidden view",
         [](Window& window, auto&) {
             // A hidden view above the page does not cover it.
             auto cover = View::create(Rect::make(50, 50, 10, 10));
             cover->setHidden(true);
             window.addSubview(cover);
         },
         {{Rect::make(10, 30, 200, 100), 1, false}}},
        {"over a view drawn below",
         [](Window& window, auto&) {
             // Index 0 puts the view behind the page in drawing order, so it cannot cover it.
             window.insertSubviewAt(View::create(Rect::make(50, 50, 10, 10)), 0);
         },
         {{Rect::make(10, 30, 200, 100), 1, false}}},
        {"with a subview of its own",
         [](Window&, auto& page) { page->addSubview(View::create(Rect::make(5, 5, 10, 10))); },
         {{Rect::make(10, 30, 200, 100), 1, false}}},
        {"hidden", [](Window&, auto& page) { page->setHidden(true); }, {}},
        {"faded out", [](Window&, auto& page) { page->setAlpha(0.005); }, {}},
        {"out of the window", [](Window&, auto& page) { page->removeFromSuperview(); }, {}},
    };
    // Each case starts with a fresh application and a new key window, so windows made key in
    // earlier cases do not count. Moving the window to (0,20) adds its origin, showing the page at
    // (10,50); a hidden, nearly transparent or detached page gives an empty list.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Application::shared().resetForTesting();
        auto window = Window::create(Rect::make(0, 0, 320, 480));
        window->makeKeyAndVisible();
        auto page = WebView::create(Rect::make(10, 30, 200, 100));
        window->addSubview(page);
        test.arrange(*window, page);

        auto placements = WebViewPlacement::onScreen();
        ASSERT_EQ(placements.size(), test.expected.size());
        for (size_t i = 0; i < placements.size(); ++i) {
            EXPECT_EQ(placements[i].webView, page);
            EXPECT_EQ(placements[i].frame, test.expected[i].frame);
            EXPECT_DOUBLE_EQ(placements[i].alpha, test.expected[i].alpha);
            EXPECT_EQ(placements[i].covered, test.expected[i].covered);
        }
    }
}

TEST_F(WebViewPlacementTest, ListsEveryWebViewOfTheKeyWindowOnlyInDrawingOrder) {
    auto other = Window::create(Rect::make(0, 0, 320, 480));
    // This window is never made key, so its web view is not listed.
    other->addSubview(WebView::create(Rect::make(0, 0, 50, 50)));
    EXPECT_TRUE(WebViewPlacement::onScreen().empty()) << "no key window";

    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto first = WebView::create(Rect::make(0, 0, 100, 100));
    auto second = WebView::create(Rect::make(50, 50, 100, 100));
    window->addSubview(first);
    window->addSubview(second);
    // Listed in subview order; second is drawn later and overlaps first over 50..100 on both axes,
    // so only first is covered.
    auto placements = WebViewPlacement::onScreen();
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].webView, first);
    EXPECT_TRUE(placements[0].covered) << "the second page overlaps the first";
    EXPECT_EQ(placements[1].webView, second);
    EXPECT_FALSE(placements[1].covered);
}

}  // namespace
}  // namespace kit
