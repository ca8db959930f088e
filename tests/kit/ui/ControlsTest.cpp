// Toolbars, navigation bars, alerts and action sheets driven through the headless host's touches.

#include <gtest/gtest.h>

#include "kit/core/EventLog.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/controls/ActionSheet.h"
#include "kit/ui/controls/AlertView.h"
#include "kit/ui/controls/BarButtonItem.h"
#include "kit/ui/controls/NavigationBar.h"
#include "kit/ui/controls/NavigationItem.h"
#include "kit/ui/controls/Toolbar.h"
#include "tests/support/HeadlessWindowFixture.h"

namespace kit {
namespace {

// Counts the actions it receives.
struct Target {
    // Reset by each case before it runs, then compared with the number of presses that case
    // expects.
    int presses = 0;
    void press() { ++presses; }
};

struct RecordingDelegate : AlertViewDelegate, ActionSheetDelegate {
    // Button indices in the order delegate callbacks arrived, shared by alerts and action sheets.
    std::vector<int> clicked;
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { clicked.push_back(index); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override {
        clicked.push_back(index);
    }
};

class ControlsTest : public HeadlessWindowFixture {
  protected:
    void SetUp() override {
        HeadlessWindowFixture::SetUp();
        window->setBackgroundColor(Color::colorWithRed(0, 1, 0, 1));
    }
    void TearDown() override {
        // Dismisses every modal panel still showing, with index -1, so no panel outlives its test.
        // The loop ends once topmost returns null.
        while (auto panel = ModalPanel::topmost()) {
            panel->dismissWithClickedButtonIndex(-1);
        }
        HeadlessWindowFixture::TearDown();
    }

    // Converts the rect's centre from the view's coordinates into the coordinates the host's
    // touches take.
    static Point screenCenterOf(const View& view, Rect rect) {
        return view.convertPointToView(rect.center(), nullptr);
    }
    std::shared_ptr<BarButtonItem> system(BarButtonSystemItem kind) {
        // The action reaches Target::press through a weak binding, so it does nothing once target
        // is gone.
        return BarButtonItem::createWithSystemItem(kind, bindWeak(target, &Target::press));
    }

    std::shared_ptr<Target> target = std::make_shared<Target>();
};

TEST_F(ControlsTest, ToolbarSharesTheSpareWidthAmongFlexibleSpacesAndSendsActions) {
    auto toolbar = Toolbar::create(Rect::make(0, 436, 320, 44));
    window->addSubview(toolbar);
    auto back = system(BarButtonSystemItem::Refresh);
    auto forward = system(BarButtonSystemItem::Stop);
    auto action = system(BarButtonSystemItem::Action);
    // Disabling forward makes the middle case check that a disabled item ignores taps.
    forward->setEnabled(false);
    auto space = [&] { return system(BarButtonSystemItem::FlexibleSpace); };
    toolbar->setItems({back, space(), forward, space(), action});

    // Item 0 starts 6 in from the left. Item 4 ends at 270+44 = 314, 6 in from the right edge of
    // the 320-wide bar.
    EXPECT_EQ(toolbar->itemRect(0), Rect::make(6, 0, 44, 44));
    EXPECT_EQ(toolbar->itemRect(4), Rect::make(270, 0, 44, 44));
    // The two flexible spaces split the spare width equally, which puts the middle item's centre
    // at 160.
    EXPECT_DOUBLE_EQ(toolbar->itemRect(1).width(), toolbar->itemRect(3).width());
    EXPECT_DOUBLE_EQ(toolbar->itemRect(2).midX(), 160);

    static const struct {
        const char* name;
        size_t down;
        size_t up;
        int presses;
    } cases[] = {
        {"tap on an enabled item", 0, 0, 1},
        {"tap on a disabled item", 2, 2, 0},
        {"press one item, release on another", 0, 4, 0},
        {"tap on a flexible space", 1, 1, 0},
    };
    // Each case presses on the down item's centre and releases on the up item's. A press counts
    // only when both land on the same enabled, non-space item.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target->presses = 0;
        host->touchDown(screenCenterOf(*toolbar, toolbar->itemRect(c.down)));
        host->touchUp(screenCenterOf(*toolbar, toolbar->itemRect(c.up)));
        EXPECT_EQ(target->presses, c.presses);
    }

    target.reset();  // an action whose target is gone does nothing
    host->tap(screenCenterOf(*toolbar, toolbar->itemRect(0)));
}

TEST_F(ControlsTest, NavigationBarSendsItsLeftButtonsActionAndRedrawsOnTitleChange) {
    auto bar = NavigationBar::create(Rect::make(0, 0, 320, 44));
    window->addSubview(bar);
    // An empty title, so the title area holds no text at first.
    auto item = NavigationItem::create("");
    bar->setItems({item});
    item->setLeftBarButtonItem(system(BarButtonSystemItem::Done));
    EXPECT_EQ(bar->topItem(), item);
    EXPECT_EQ(item->leftBarButtonItem()->title(), "Done");
    Rect left = bar->leftButtonRect();
    EXPECT_DOUBLE_EQ(left.minX(), 5);
    // The Done button is sized to its title, so it is wider than a bare minimum.
    EXPECT_GT(left.width(), 30);

    // Renders first, so needsDisplay below reflects only the title change.
    host->renderFrame();
    item->setTitle("A page");
    EXPECT_TRUE(bar->needsDisplay());

    host->tap(screenCenterOf(*bar, left));
    EXPECT_EQ(target->presses, 1);
    // The bar's centre holds the title; tapping it must not fire the left button's action.
    host->tap({160, 22});  // the title is no button
    EXPECT_EQ(target->presses, 1);
}

TEST_F(ControlsTest, AlertPutsCancelFirstTakesTheKeyWindowAndGivesItBack) {
    EventCapture events;
    auto delegate = std::make_shared<RecordingDelegate>();
    std::weak_ptr<AlertView> weakAlert;
    {
        auto alert = AlertView::create("Call 5551234?", "", delegate, "Cancel", {"Call"});
        weakAlert = alert;
        EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Cancel", "Call"}));
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        alert->show();
    }
    auto alert = weakAlert.lock();
    // The lock must succeed after the block, so something besides the test keeps the shown alert
    // alive.
    ASSERT_TRUE(alert) << "a shown alert keeps itself";
    // Showing the alert records one "alert" event that carries its title, message and button
    // titles.
    auto shown = events.ofType("alert");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(*shown[0].field("title"), Value("Call 5551234?"));
    EXPECT_EQ(*shown[0].field("message"), Value(""));
    EXPECT_EQ(*shown[0].field("buttons"), Value::array({Value("Cancel"), Value("Call")}));
    EXPECT_EQ(ModalPanel::topmost(), alert);
    EXPECT_EQ(Application::shared().keyWindow(), alert->window());
    EXPECT_EQ(alert->window()->windowLevel(), WindowLevel::Alert);
    // Two buttons stand side by side, the cancel button on the left.
    EXPECT_LT(alert->buttonRect(0).maxX(), alert->buttonRect(1).minX());
    EXPECT_DOUBLE_EQ(alert->buttonRect(0).minY(), alert->buttonRect(1).minY());

    // The alert's box draws over the window below; the dimmed screen lets it show through.
    Point box = screenCenterOf(*alert, Rect::make(10, 10, 1, 1));
    // The window underneath is pure green. A dimmed screen lowers green at (5,5) to between 0.3
    // and 0.8, though it does not black it out.
    Color behind = host->colorAt(5, 5);
    EXPECT_LT(behind.green, 0.8);
    EXPECT_GT(behind.green, 0.3);
    // A point 10 in from the alert's corner lies inside the box, where blue is expected to
    // outweigh the green behind.
    EXPECT_GT(host->colorAt(int(box.x), int(box.y)).blue,
              host->colorAt(int(box.x), int(box.y)).green);

    // Tapping the second button reports index 1, hands the key window back and leaves no modal
    // panel.
    host->tap(screenCenterOf(*alert, alert->buttonRect(1)));
    EXPECT_EQ(delegate->clicked, (std::vector<int>{1}));
    EXPECT_EQ(Application::shared().keyWindow(), window);
    EXPECT_EQ(ModalPanel::topmost(), nullptr);
    alert.reset();
    // Once the test's last reference is dropped after dismissal, the alert is freed, so dismissing
    // released whatever kept it alive.
    EXPECT_TRUE(weakAlert.expired());
    // The dimming is gone, and the window's full green shows again.
    EXPECT_NEAR(host->colorAt(5, 5).green, 1, 0.01);
}

TEST_F(ControlsTest, AlertWithOneButtonAndALongMessageStaysOnScreen) {
    // The 20000-character message tests that the alert's height is bounded by the screen.
    auto alert = AlertView::create("Whoops", std::string(20000, 'x'), {}, "Ok", {});
    alert->show();
    EXPECT_EQ(alert->numberOfButtons(), 1);
    Rect frame = alert->frame();
    EXPECT_TRUE(Screen::main().bounds().containsRect(frame)) << frame.height();
    host->tap(screenCenterOf(*alert, alert->buttonRect(0)));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(ControlsTest, ActionSheetPutsCancelLastAndReportsTheButtonPressed) {
    auto toolbar = Toolbar::create(Rect::make(0, 436, 320, 44));
    window->addSubview(toolbar);
    auto delegate = std::make_shared<RecordingDelegate>();
    static const struct {
        const char* name;
        int button;
    } cases[] = {{"first", 0}, {"second", 1}, {"cancel", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sheet each iteration, since each tap dismisses the sheet that was shown.
        auto sheet = ActionSheet::create("", delegate, "Cancel", {"Launch Safari", "Email link"});
        EXPECT_EQ(sheet->buttonTitles(),
                  (std::vector<std::string>{"Launch Safari", "Email link", "Cancel"}));
        EXPECT_EQ(sheet->cancelButtonIndex(), 2);
        sheet->showFromToolbar(*toolbar);
        // Shown from the toolbar, the sheet's bottom edge sits at y 480.
        EXPECT_DOUBLE_EQ(sheet->frame().maxY(), 480);
        EXPECT_EQ(ModalPanel::topmost(), sheet);
        // Cleared after showing, so only this iteration's tap is compared.
        delegate->clicked.clear();
        host->tap(screenCenterOf(*sheet, sheet->buttonRect(c.button)));
        EXPECT_EQ(delegate->clicked, (std::vector<int>{c.button}));
        EXPECT_EQ(Application::shared().keyWindow(), window);
    }
}

TEST_F(ControlsTest, DelegateMayShowAnotherAlertFromTheClick) {
    struct Chaining : AlertViewDelegate {
        std::shared_ptr<AlertView> next;
        // Shows a second alert from inside the click callback, while the first is still being
        // dismissed.
        void alertViewClickedButtonAtIndex(AlertView&, int) override {
            next = AlertView::create("Second", "", {}, "Ok", {});
            next->show();
        }
    };
    auto chaining = std::make_shared<Chaining>();
    auto first = AlertView::create("First", "", chaining, "Ok", {});
    first->show();
    host->tap(screenCenterOf(*first, first->buttonRect(0)));
    ASSERT_TRUE(chaining->next);
    // The new alert must end up topmost and key, and must not be hidden by the first one finishing
    // its dismissal.
    EXPECT_EQ(ModalPanel::topmost(), chaining->next);
    EXPECT_EQ(Application::shared().keyWindow(), chaining->next->window());
    host->tap(screenCenterOf(*chaining->next, chaining->next->buttonRect(0)));
    // Dismissing the second alert returns the key window to the test's own window.
    EXPECT_EQ(Application::shared().keyWindow(), window);
}

}  // namespace
}  // namespace kit
