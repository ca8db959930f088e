/*
 * Drives a tab bar controller through a headless host. Four titled child controllers are set in a
 * window. The tests check that the selected child is laid out above the bar, which touches select
 * a child, and that the selected item is drawn brighter. Only the selected child's view stays
 * inside the controller's view, while other loaded views are taken out.
 */
#include "kit/ui/TabBarController.h"

#include <gtest/gtest.h>

#include "hosts/headless/HeadlessHost.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/TabBar.h"

namespace kit {
namespace {

class TabBarControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::main().resetForTesting(std::make_shared<ManualClock>());
        Application::shared().resetForTesting();
        host = std::make_unique<headless::HeadlessHost>();
        window = Window::create(Screen::main().bounds());
        tabs = TabBarController::create();
        // These titles become the bar's item titles, in this order.
        for (const char* title : {"Torvane", "Site", "Twitter", "YouTube"}) {
            auto child = ViewController::create();
            child->setTitle(title);
            children.push_back(child);
        }
        tabs->setViewControllers(children);
        window->addSubview(tabs->view());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        host.reset();
        Application::shared().resetForTesting();
    }

    // The screen point in the middle of tab `index` (the bar spans y 431 to 480).
    static Point tabCenter(size_t index) { return {80.0 * double(index) + 40, 455}; }

    std::unique_ptr<headless::HeadlessHost> host;
    std::shared_ptr<Window> window;
    std::shared_ptr<TabBarController> tabs;
    std::vector<std::shared_ptr<ViewController>> children;
};

TEST_F(TabBarControllerTest, SelectedChildFillsTheAreaAboveTheBar) {
    // Below a 20-point strip, the 460-point view holds the bar at y 411, which is screen y 431 to
    // 480. In window coordinates, the selected child fills the 411 points above it.
    EXPECT_EQ(tabs->view()->frame(), Rect::make(0, 20, 320, 460));
    EXPECT_EQ(tabs->tabBar()->frame(), Rect::make(0, 411, 320, 49));
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    auto first = children[0]->view();
    EXPECT_EQ(first->superview(), tabs->view());
    EXPECT_EQ(first->convertRectToView(first->bounds(), nullptr), Rect::make(0, 20, 320, 411));
    EXPECT_EQ(tabs->tabBar()->titles(),
              (std::vector<std::string>{"Torvane", "Site", "Twitter", "YouTube"}));
    EXPECT_EQ(children[2]->tabBarController(), tabs);
}

TEST_F(TabBarControllerTest, TapOnABarItemSelectsItsChild) {
    // A touch selects only when it starts and ends on the same item. Sliding from item 1 to item
    // 2, or pressing at y 430 just above the bar's top at 431, leaves tab 0. (319, 479) is the
    // last item's bottom-right corner.
    static const struct {
        const char* name;
        Point down, up;
        size_t expected;
    } cases[] = {
        {.name = "tap on the third item", .down = tabCenter(2), .up = tabCenter(2), .expected = 2},
        {.name = "tap on the last item's right edge area",
         .down = {319, 479},
         .up = {319, 479},
         .expected = 3},
        {.name = "slide from one item to another",
         .down = tabCenter(1),
         .up = tabCenter(2),
         .expected = 0},
        {.name = "tap above the bar", .down = {160, 430}, .up = {160, 430}, .expected = 0},
    };
    // Each case starts from tab 0, so an expected 0 means the touch selected nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tabs->setSelectedIndex(0);
        host->touchDown(c.down);
        host->touchUp(c.up);
        EXPECT_EQ(tabs->selectedIndex(), c.expected);
        EXPECT_EQ(children[c.expected]->view()->superview(), tabs->view());
        for (size_t i = 0; i < children.size(); ++i) {
            // Children never shown may have no view, so only loaded ones are checked, without
            // loading the rest.
            if (i != c.expected && children[i]->isViewLoaded()) {
                EXPECT_EQ(children[i]->view()->superview(), nullptr);
            }
        }
    }
}

TEST_F(TabBarControllerTest, SelectedItemIsDrawnHighlighted) {
    auto brightness = [&](size_t index) {
        // Samples a pixel 8 points into each 80-wide item at y 470, inside the bar, and sums its
        // colour channels.
        Color c = host->colorAt(int(80 * index) + 8, 470);
        return c.red + c.green + c.blue;
    };
    EXPECT_GT(brightness(0), brightness(1) + 0.1);
    host->tap(tabCenter(3));
    EXPECT_GT(brightness(3), brightness(0) + 0.1);
}

}  // namespace
}  // namespace kit
