// The keyboard: key chords, the focus chain and its ring, activation, Escape, the application's
// key commands, the accessibility elements the focus walks, and wheel scrolling.

#include "kit/ui/KeyboardFocus.h"

#include <gtest/gtest.h>

#include "kit/core/EventLog.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TouchRouter.h"
#include "kit/ui/controls/AlertView.h"
#include "kit/ui/controls/BarButtonItem.h"
#include "kit/ui/controls/ScrollView.h"
#include "kit/ui/controls/TabBar.h"
#include "kit/ui/controls/TableView.h"
#include "kit/ui/controls/TableViewCell.h"
#include "kit/ui/controls/TextField.h"
#include "kit/ui/controls/Toolbar.h"
#include "tests/support/HeadlessWindowFixture.h"

namespace kit {
namespace {

// Fails the test on a chord that does not parse and returns an empty KeyChord, so the caller can
// go on.
KeyChord chord(const char* text) {
    auto parsed = KeyChord::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(KeyChord{});
}

TEST(KeyChordTest, ParsesModifiersAndKeys) {
    static const struct {
        // The text given to KeyChord::parse; an empty optional below means parsing must fail.
        const char* text;
        std::optional<KeyChord> chord;
    } cases[] = {
        {"Return", KeyChord{KeyName::Return}},
        {"Shift+Tab", KeyChord{KeyName::Tab, 0, ShiftModifier}},
        {"Ctrl+Shift+Tab", KeyChord{KeyName::Tab, 0, ControlModifier | ShiftModifier}},
        {"Ctrl+Q", KeyChord{KeyName::Character, U'q', ControlModifier}},
        {"Alt+3", KeyChord{KeyName::Character, U'3', AltModifier}},
        {"Ctrl+Page_Down", KeyChord{KeyName::PageDown, 0, ControlModifier}},
        {"Ctrl++", KeyChord{KeyName::Character, U'+', ControlModifier}},
        {"\xC3\xA9", KeyChord{KeyName::Character, U'\u00E9'}},
        {"space", KeyChord{KeyName::Space}},
        {"return", std::nullopt},
        {"Hyper+Tab", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"", std::nullopt},
    };
    // Covers a case-sensitive key name, an unknown modifier, "+" used as a key after a modifier,
    // and a trailing "+" with no key.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(KeyChord::parse(test.text), test.chord);
    }
}

// Records each tap-like action it is asked for.
struct Taps : TableViewDataSource, TableViewDelegate, AlertViewDelegate {
    std::vector<std::string> log;
    // Three rows, which the focus tests step through with Up and Down.
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                  IndexPath path) override {
        auto cell = TableViewCell::create(Rect::make(0, 0, 320, TableView::kRowHeight), "row");
        cell->setText("row " + std::to_string(path.row));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath path) override {
        log.push_back("row " + std::to_string(path.row));
    }
    void alertViewClickedButtonAtIndex(AlertView&, int index) override {
        log.push_back("alert " + std::to_string(index));
    }
};

// A tab bar controller with four tabs; the first shows a toolbar (Done, Refresh) at the top and
// a table of three rows below it.
class KeyboardFocusTest : public HeadlessWindowFixture {
  protected:
    void SetUp() override {
        HeadlessWindowFixture::SetUp();
        taps = std::make_shared<Taps>();
        tabs = TabBarController::create();
        std::vector<std::shared_ptr<ViewController>> children;
        // Four tabs, so the tab indices used by the tests run from 0 to 3.
        for (const char* title : {"Torvane", "Site", "Twitter", "YouTube"}) {
            children.push_back(ViewController::create());
            children.back()->setTitle(title);
        }
        tabs->setViewControllers(children);
        window->addSubview(tabs->view());
        auto content = children[0]->view();
        auto toolbar = Toolbar::create(Rect::make(0, 0, 320, 44));
        // Each toolbar button logs its name, so activating it by key can be checked against
        // taps->log.
        toolbar->setItems({
            BarButtonItem::createWithSystemItem(BarButtonSystemItem::Done,
                                                [this] { taps->log.push_back("Done"); }),
            BarButtonItem::createWithSystemItem(BarButtonSystemItem::Refresh,
                                                [this] { taps->log.push_back("Refresh"); }),
        });
        content->addSubview(toolbar);
        // The table is 132 high; the wheel test later shrinks it so that it can scroll.
        table = TableView::create(Rect::make(0, 100, 320, 132));
        table->setDataSource(taps);
        table->setDelegate(taps);
        content->addSubview(table);
        table->reloadData();
    }
    void TearDown() override {
        KeyboardFocus::clear();
        if (auto field = TextField::firstResponder()) {
            field->resignFirstResponder();
        }
        HeadlessWindowFixture::TearDown();
    }

    // Splits the string on single spaces and presses each chord in turn. An empty piece from a
    // doubled space would fail to parse.
    void press(const char* chords) {
        std::string all = chords;
        for (size_t start = 0; start < all.size();) {
            size_t end = all.find(' ', start);
            end = end == std::string::npos ? all.size() : end;
            KeyboardFocus::pressKey(chord(all.substr(start, end - start).c_str()));
            start = end + 1;
        }
    }
    // Returns the focused element's name, or "" when nothing has focus.
    std::string focusedName() {
        auto focused = KeyboardFocus::focusedElement();
        return focused ? focused->name : "";
    }
    // Formats each event as space-separated name=value pairs, with numbers cut to int, so logs
    // compare as plain strings.
    std::vector<std::string> eventsOfType(std::string_view type) {
        std::vector<std::string> found;
        for (const auto& event : events.ofType(type)) {
            std::string fields;
            for (const auto& [name, value] : event.fields) {
                fields += std::string(fields.empty() ? "" : " ") + name + "=" +
                          (value.isString() ? std::string(value.asString())
                                            : std::to_string(int(value.asNumber())));
            }
            found.push_back(fields);
        }
        return found;
    }

    std::shared_ptr<Taps> taps;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<TableView> table;
    EventCapture events;
};

TEST_F(KeyboardFocusTest, KeyChordsMoveTheFocusSwitchTabsAndActivate) {
    static const struct {
        const char* keys;
        std::string focused;
        size_t tab;
        std::vector<std::string> taps;
    } cases[] = {
        {"Tab", "Done", 0, {}},
        {"Tab Tab Tab", "row 0", 0, {}},
        {"Shift+Tab", "YouTube", 0, {}},
        {"Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab", "Done", 0, {}},
        {"Tab Return", "Done", 0, {"Done"}},
        {"Tab Tab space", "Refresh", 0, {"Refresh"}},
        {"Tab Tab Tab Down Down Down Return", "row 2", 0, {"row 2"}},
        {"Tab Tab Tab Down Up Return", "row 0", 0, {"row 0"}},
        {"Shift+Tab Shift+Tab Left Return", "Site", 1, {}},
        {"Alt+3", "", 2, {}},
        {"Alt+9", "", 0, {}},
        {"Ctrl+Page_Down Ctrl+Page_Down", "", 2, {}},
        {"Ctrl+Page_Up", "", 3, {}},
        {"Ctrl+Tab Ctrl+Tab Ctrl+Shift+Tab", "", 1, {}},
        {"Return space Down", "", 0, {}},
    };
    // Every case starts on tab 0 with no focus and an empty log, so it depends only on its own
    // keys.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.keys);
        tabs->setSelectedIndex(0);
        KeyboardFocus::clear();
        taps->log.clear();
        press(test.keys);
        // Ten Tabs come back to Done, so the chain wraps; Shift+Tab from no focus goes to the last
        // tab.
        EXPECT_EQ(focusedName(), test.focused);
        EXPECT_EQ(tabs->selectedIndex(), test.tab);
        // Down three times from row 0 stops at row 2. Alt+9 names a tab that does not exist and
        // leaves tab 0. Ctrl+Page_Up from tab 0 wraps to tab 3. Return, space and Down with no
        // focus do nothing.
        EXPECT_EQ(taps->log, test.taps);
    }
}

TEST_F(KeyboardFocusTest, TabAndFocusChangesAreLogged) {
    press("Tab Tab Alt+2 Alt+2 Ctrl+Page_Up");
    // Only the two Tab presses log a focus event; switching tabs by key moves no focus.
    EXPECT_EQ(eventsOfType("focus"),
              (std::vector<std::string>{"role=button name=Done", "role=button name=Refresh"}));
    // The second Alt+2 selects the tab already shown and logs nothing; Ctrl+Page_Up logs the move
    // back to 0.
    EXPECT_EQ(eventsOfType("tab"), (std::vector<std::string>{"index=1", "index=0"}));
}

TEST_F(KeyboardFocusTest, CtrlQStopsTheRunLoop) {
    EXPECT_TRUE(KeyboardFocus::pressKey(chord("Ctrl+Q")));
    EXPECT_TRUE(RunLoop::main().isStopped());
}

TEST_F(KeyboardFocusTest, TheRingIsDrawnAroundTheFocusAndATouchHidesIt) {
    press("Tab");
    // The frame of Done, read while it has focus; the focus is cleared again so the unfocused
    // colour can be sampled.
    Rect done = KeyboardFocus::focusedElement()->frame;
    KeyboardFocus::clear();
    // Samples one pixel in from the element's left edge, halfway down, where the ring is drawn.
    auto ringColor = [&] { return host->colorAt(int(done.x()) + 1, int(done.midY())); };
    Color before = ringColor();
    press("Tab");
    EXPECT_NE(ringColor(), before);
    EXPECT_GT(ringColor().blue, 0.9);
    // A touch anywhere clears the keyboard focus and removes the ring.
    TouchRouter touches;
    touches.touchDown({160, 300});
    touches.touchUp({160, 300});
    EXPECT_EQ(focusedName(), "");
    EXPECT_EQ(ringColor(), before);
}

TEST_F(KeyboardFocusTest, AnAlertTakesTheFocusAndAnswersEscapeWithItsCancelButton) {
    static const struct {
        const char* keys;
        std::vector<std::string> taps;
    } cases[] = {
        {"Escape", {"alert 0"}},
        {"Down Return", {"alert 0"}},
        {"Right Right Return", {"alert 1"}},
        {"Down Down Down Down space", {"alert 2"}},
        {"Up Return", {"alert 2"}},
        {"Tab Tab Return", {"alert 1"}},
        {"Shift+Tab Return", {"alert 2"}},
        {"Tab Tab Tab Tab Return", {"alert 0"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.keys);
        KeyboardFocus::clear();
        taps->log.clear();
        // Buttons are Cancel, Add and Call, at indices 0, 1 and 2; Escape answers with 0, the
        // cancel button.
        auto alert = AlertView::create("Add contact?", "Acme", taps, "Cancel", {"Add", "Call"});
        alert->show();
        press(test.keys);
        // Tab Tab gives 1 and four Tabs give 0, so Tab starts at button 0 and wraps after the
        // three buttons; Shift+Tab goes to the last button.
        EXPECT_EQ(taps->log, test.taps);
        // Any button press, by whatever key, dismisses the alert.
        EXPECT_FALSE(alert->isVisible());
    }
}

TEST_F(KeyboardFocusTest, EscapeWithoutAnAlertPressesTheBarsDoneButton) {
    press("Escape");
    EXPECT_EQ(taps->log, (std::vector<std::string>{"Done"}));
}

TEST_F(KeyboardFocusTest, KeysTypeIntoTheFieldUnlessTheFocusIsElsewhere) {
    auto field = TextField::create(Rect::make(10, 60, 200, 30));
    field->setPlaceholder("Search");
    tabs->selectedViewController()->view()->addSubview(field);
    // The field sits in the chain after Done and Refresh, so the third Tab gives it focus and
    // makes it first responder.
    press("Tab Tab Tab");
    EXPECT_EQ(focusedName(), "Search");
    EXPECT_TRUE(field->isFirstResponder());
    // The third chord is typed and then erased by Backspace, so the text is "a b"; Shift+Left then
    // selects the b.
    press("a space \xC3\xA9 Backspace b Shift+Left Ctrl+x");
    EXPECT_EQ(field->text(), "a b");
    EXPECT_EQ(field->selectedText(), "b");
    // While the field has focus, space is typed as text, but Tab stays a focus command.
    EXPECT_TRUE(KeyboardFocus::isCommand(chord("Tab")));
    EXPECT_FALSE(KeyboardFocus::isCommand(chord("space")));
    // Tab moves focus from the field to the table. Down then goes to row 1, and after that space
    // is a command again.
    press("Tab Down Return");
    EXPECT_EQ(taps->log, (std::vector<std::string>{"row 1"}));
    EXPECT_TRUE(KeyboardFocus::isCommand(chord("space")));
    EXPECT_EQ(field->text(), "a b");
}

TEST_F(KeyboardFocusTest, TheTreeDescribesTabsRowsAndButtonsWithTheirStates) {
    auto elements = AccessibilityTree::ofWindow(window);
    std::vector<std::string> described;
    // Recurses into the children, adding two spaces of indent per level so the nesting shows in
    // the strings.
    std::function<void(const std::vector<AccessibilityElement>&, std::string)> walk =
        [&](const auto& list, std::string indent) {
            for (const auto& element : list) {
                described.push_back(indent + std::string(accessibilityRoleName(element.role)) +
                                    " " + element.name + (element.selected ? " (selected)" : ""));
                walk(element.children, indent + "  ");
            }
        };
    walk(elements, "");
    EXPECT_EQ(described, (std::vector<std::string>{
                             "button Done",
                             "button Refresh",
                             "list ",
                             "  list-item row 0",
                             "  list-item row 1",
                             "  list-item row 2",
                             "tab-list Tabs",
                             "  tab Torvane (selected)",
                             "  tab Site",
                             "  tab Twitter",
                             "  tab YouTube",
                         }));
    // The last element is the tab list; four tabs share 320 points at 80 each, and 431+49 puts the
    // bar's bottom at 480.
    EXPECT_EQ(elements.back().children[1].frame, Rect::make(80, 431, 80, 49));
}

struct ScrollEvents : ScrollViewDelegate {
    std::vector<std::string> log;
    // Logs the offset and whether deceleration follows, so the wheel's ending can be compared with
    // a drag's ending.
    void scrollViewDidEndDragging(ScrollView& view, bool decelerate) override {
        log.push_back("end dragging at " + std::to_string(int(view.contentOffset().x)) +
                      (decelerate ? " decelerating" : ""));
    }
};

TEST_F(KeyboardFocusTest, TheWheelScrollsTablesAndTurnsPagesAsADragWould) {
    TouchRouter pointer;
    // At 88 high, the table shows less than its rows, so it can scroll.
    table->setFrame(Rect::make(0, 100, 320, 88));
    pointer.scroll({160, 150}, {0, 30});
    EXPECT_EQ(table->contentOffset(), 30);
    pointer.scroll({160, 150}, {0, 500});
    // A 500-point wheel stops at 44, the furthest this table scrolls in an 88-high frame.
    EXPECT_EQ(table->contentOffset(), 44);

    auto pages = ScrollView::create(Rect::make(0, 300, 320, 100));
    // Content three times the 320 width: pages at offsets 0, 320 and 640.
    pages->setContentSize({960, 100});
    pages->setPagingEnabled(true);
    auto scrollEvents = std::make_shared<ScrollEvents>();
    pages->setDelegate(scrollEvents);
    window->addSubview(pages);
    pointer.scroll({160, 350}, {0, 40});  // a vertical wheel turns a sideways scroller
    pointer.scroll({160, 350}, {0, 40});
    // Two 40-point ticks move the sideways scroller 80.
    EXPECT_EQ(pages->contentOffset().x, 80);
    RunLoop::main().advance(ScrollView::kWheelSettleDelay);
    // After the settle delay, the wheel gesture ends the way a drag would, with deceleration to
    // come.
    EXPECT_EQ(scrollEvents->log, (std::vector<std::string>{"end dragging at 80 decelerating"}));
    RunLoop::main().advance(1);
    // From 80, less than half a page, the scroller settles forward to the next page at 320.
    EXPECT_EQ(pages->contentOffset().x, 320);
    // A small leftward wheel turns back to the first page.
    pointer.scroll({160, 350}, {-10, 0});
    RunLoop::main().advance(1);
    EXPECT_EQ(pages->contentOffset().x, 0);
}

}  // namespace
}  // namespace kit
