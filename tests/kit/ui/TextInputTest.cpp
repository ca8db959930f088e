// Typing: the text field's editing and selection, the search bar around it, the on-screen
// keyboard's slides and notifications, and the table view's rows, reuse, taps and scrolling.

#include <gtest/gtest.h>

#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/controls/Keyboard.h"
#include "kit/ui/controls/SearchBar.h"
#include "kit/ui/controls/TableView.h"
#include "kit/ui/controls/TableViewCell.h"
#include "kit/ui/controls/TextField.h"
#include "tests/support/HeadlessWindowFixture.h"

namespace kit {
namespace {

// One listener serves both a text field and a search bar. Every edit either one reports lands in
// changes, and the other callbacks are counted.
struct FieldEvents : TextFieldDelegate, SearchBarDelegate {
    std::vector<std::string> changes;
    int returns = 0;
    int escapes = 0;
    int searches = 0;
    int cancels = 0;
    void textFieldDidChange(TextField& field) override { changes.push_back(field.text()); }
    void textFieldShouldReturn(TextField&) override { ++returns; }
    void textFieldDidEscape(TextField&) override { ++escapes; }
    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        changes.push_back(text);
    }
    void searchBarSearchButtonClicked(SearchBar&) override { ++searches; }
    void searchBarCancelButtonClicked(SearchBar&) override { ++cancels; }
};

class TextInputTest : public HeadlessWindowFixture {
  protected:
    void SetUp() override {
        HeadlessWindowFixture::SetUp();
        // The keyboard is shared across tests, so each test starts from its reset state.
        Keyboard::shared().resetForTesting();
        events = std::make_shared<FieldEvents>();
    }
    void TearDown() override {
        // Resigning the focused field and then running the clock for a second lets the keyboard's
        // slide down complete before the fixture's own teardown.
        if (auto field = TextField::firstResponder()) {
            field->resignFirstResponder();
        }
        RunLoop::main().advance(1);
        HeadlessWindowFixture::TearDown();
    }

    // Makes a field in the window that reports to events and holds the focus, so TextInput calls
    // go to it.
    std::shared_ptr<TextField> focusedField() {
        auto field = TextField::create(Rect::make(10, 10, 200, 30));
        window->addSubview(field);
        field->setDelegate(events);
        EXPECT_TRUE(field->becomeFirstResponder());
        return field;
    }

    std::shared_ptr<FieldEvents> events;
};

TEST_F(TextInputTest, TypingEditsAtTheCaretAndTheSelection) {
    // Typed text, Backspace, or a key press.
    static constexpr const char* kBackspace = "\b";
    // Implicit constructors let one brace list mix typed strings and keys. A text step leaves key
    // empty, a key step leaves typed empty, and Extend grows the selection instead of moving the
    // caret.
    struct Step {
        Step(const char* text) : typed(text) {}
        Step(std::string text) : typed(std::move(text)) {}
        Step(Key pressed, KeySelection how = KeySelection::Move) : key(pressed), selection(how) {}
        std::string typed;
        std::optional<Key> key;
        KeySelection selection = KeySelection::Move;
    };
    // Each case feeds its steps to a fresh field. Hex escapes are split into separate literals
    // where a hex digit such as c follows, because \x takes every hex digit after it, so "\x80c"
    // would be one escape. The h case shows the two bytes after h removed together. The four-byte
    // case shows Left stepping over all four bytes at once.
    static const struct {
        const char* name;
        std::vector<Step> steps;
        std::string text;
        std::string selected;
    } cases[] = {
        {.name = "typing appends", .steps = {{"ab"}, {"c"}}, .text = "abc", .selected = ""},
        {.name = "backspace removes a whole character",
         .steps = {{"h\xC3\xA9"}, {kBackspace}},
         .text = "h",
         .selected = ""},
        {.name = "typing at a moved caret",
         .steps = {{"ac"}, {Key::Left}, {"b"}},
         .text = "abc",
         .selected = ""},
        {.name = "left over a four-byte character",
         .steps = {{"x\xF0\x9F\x8D\x95"}, {Key::Left}, {"y"}},
         .text = "xy\xF0\x9F\x8D\x95",
         .selected = ""},
        {.name = "shift selects, typing replaces",
         .steps = {{"hello"}, {Key::Left, KeySelection::Extend}, {Key::Left, KeySelection::Extend}},
         .text = "hello",
         .selected = "lo"},
        {.name = "backspace deletes the selection",
         .steps = {{"hello"},
                   {Key::Home, KeySelection::Move},
                   {Key::End, KeySelection::Extend},
                   {kBackspace}},
         .text = "",
         .selected = ""},
        {.name = "control characters and broken UTF-8 are dropped",
         .steps = {{std::string("a\n\tb\xC3") + "\x80" + "c\xFF\xED\xA0\x80"}},
         .text = "ab\xC3\x80"
                 "c",
         .selected = ""},
        {.name = "backspace at the start does nothing",
         .steps = {{"a"}, {Key::Home}, {kBackspace}},
         .text = "a",
         .selected = ""},
    };
    // Every case gets its own focused field and removes it afterwards, so no text carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = focusedField();
        for (const Step& step : c.steps) {
            if (step.key) {
                EXPECT_TRUE(TextInput::pressKey(*step.key, step.selection));
            } else if (step.typed == kBackspace) {
                EXPECT_TRUE(TextInput::deleteBackward());
            } else {
                EXPECT_TRUE(TextInput::insertText(step.typed));
            }
        }
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->selectedText(), c.selected);
        field->removeFromSuperview();
    }
}

TEST_F(TextInputTest, DelegateHearsEditsReturnAndEscapeButNotSetText) {
    auto field = focusedField();
    // One insertText call reports one change, here "ab", however many characters it adds.
    TextInput::insertText("ab");
    TextInput::deleteBackward();
    TextInput::pressKey(Key::Left);  // a move is no change
    // setText changes the text to "zz" without telling the delegate, and "\n" counts as a Return
    // without editing.
    field->setText("zz");
    TextInput::insertText("\n");
    TextInput::pressKey(Key::Escape);
    EXPECT_EQ(events->changes, (std::vector<std::string>{"ab", "a"}));
    EXPECT_EQ(events->returns, 1);
    EXPECT_EQ(events->escapes, 1);

    // Line ends inside typed text are Returns between the lines; "\r\n" is one.
    events->changes.clear();
    // Three line ends, \r\n, \r and \n, give three Returns and take the count from 1 to 4. Each
    // line's text is reported as its own change.
    TextInput::insertText("1\r\n2\r3\n");
    EXPECT_EQ(events->changes, (std::vector<std::string>{"zz1", "zz12", "zz123"}));
    EXPECT_EQ(events->returns, 4);
}

TEST_F(TextInputTest, OnlyTheFirstResponderReceivesTypingAndOnlyAVisibleInteractiveField) {
    auto first = focusedField();
    auto second = TextField::create(Rect::make(10, 50, 200, 30));
    window->addSubview(second);
    // Focus moves to the second field, and the first loses it.
    EXPECT_TRUE(second->becomeFirstResponder());
    EXPECT_FALSE(first->isFirstResponder());
    TextInput::insertText("x");
    EXPECT_EQ(first->text(), "");
    EXPECT_EQ(second->text(), "x");

    // With user interaction off, typed text no longer reaches the field.
    second->setUserInteractionEnabled(false);
    TextInput::insertText("y");
    EXPECT_EQ(second->text(), "x");
    // While its window is hidden, a field cannot take focus.
    window->setHidden(true);
    EXPECT_FALSE(first->becomeFirstResponder());
    second->removeFromSuperview();
    second.reset();
    // Once the focused field is removed and released, no field holds focus, and insertText reports
    // failure.
    EXPECT_EQ(TextField::firstResponder(), nullptr);
    EXPECT_FALSE(TextInput::insertText("z"));
}

TEST_F(TextInputTest, KeyboardKeysTypeIntoTheFocusedField) {
    // Key centres on the screen with the keyboard up (its top at 264).
    const Point q{16, 297}, h{192, 351}, shift{22, 405}, erase{298, 405};
    const Point layer{40, 459}, space{160, 459}, search{280, 459};
    auto field = focusedField();
    // Waiting out the slide puts the keyboard in its final place, so the key centres above are
    // hit.
    RunLoop::main().advance(Keyboard::kSlideDuration + 0.01);
    // Shift changes only the next key: h after it types H, and the next h types h. Layer changes
    // what the keys type, so q's place types 1 until layer is pressed again. After the shift on
    // that layer, q is still lowercase once back. The search key types nothing but counts as a
    // Return.
    const struct {
        Point tapped;
        const char* text;
    } steps[] = {
        {q, "q"},        {shift, "q"},    {h, "qH"},      {h, "qHh"},
        {erase, "qH"},   {space, "qH "},  {layer, "qH "}, {q, "qH 1"},
        {shift, "qH 1"}, {layer, "qH 1"}, {q, "qH 1q"},   {search, "qH 1q"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after a tap at ") + std::to_string(step.tapped.x) + ", " +
                     std::to_string(step.tapped.y));
        host->tap(step.tapped);
        EXPECT_EQ(field->text(), step.text);
    }
    EXPECT_EQ(events->returns, 1);

    // A press that slides off its key types nothing.
    host->touchDown(q);
    host->touchMove(h);
    host->touchUp(h);
    EXPECT_EQ(field->text(), "qH 1q");
}

TEST_F(TextInputTest, PressesAboveTheKeyboardReachTheKeyWindow) {
    // Counts touches that end on it. It spans y 200 to 300, across the keyboard's top at 264.
    struct Counter : View {
        explicit Counter(Rect frame) : View(frame) {}
        void touchesEnded(const std::vector<Touch>&) override { ++taps; }
        int taps = 0;
    };
    auto counter = std::shared_ptr<Counter>(new Counter(Rect::make(0, 200, 320, 100)));
    window->addSubview(counter);
    auto field = focusedField();
    RunLoop::main().advance(Keyboard::kSlideDuration + 0.01);
    // The keyboard has its own window. A tap at y 250, above its top, reaches the counter in the
    // key window. The tap at y 290 is taken by a key and types y.
    host->tap({160, 250});  // above the keyboard
    host->tap({160, 290});  // on a key, over the counter
    EXPECT_EQ(counter->taps, 1);
    EXPECT_EQ(field->text(), "y");
}

TEST_F(TextInputTest, KeyboardSlidesUpAndDownPostingItsBounds) {
    // Observers are tied to this owner. The lambdas capture posted by reference, so they are
    // removed at the end, before posted goes out of scope.
    auto owner = std::make_shared<int>(0);
    std::vector<std::pair<std::string, Rect>> posted;
    for (const char* name : {Keyboard::kWillShowNotification, Keyboard::kDidShowNotification,
                             Keyboard::kWillHideNotification, Keyboard::kDidHideNotification}) {
        NotificationCenter::defaultCenter().addObserver(
            owner, name, [&](const Notification& notification) {
                // A notification without bounds is recorded with an empty Rect, so a missing value
                // still shows in the comparison.
                const Rect* bounds = notification.userInfoValue<Rect>(Keyboard::kBoundsUserInfoKey);
                posted.emplace_back(notification.name, bounds ? *bounds : Rect());
            });
    }
    Keyboard& keyboard = Keyboard::shared();
    auto field = focusedField();
    // Becoming first responder starts the slide, and the keyboard is Shown only after
    // kSlideDuration.
    EXPECT_EQ(keyboard.state(), Keyboard::State::Showing);
    RunLoop::main().advance(Keyboard::kSlideDuration + 0.01);
    EXPECT_EQ(keyboard.state(), Keyboard::State::Shown);
    // The 216-point keyboard sits at the bottom of the 480-point screen: 480 - 216 = 264.
    EXPECT_EQ(keyboard.frame(), Rect::make(0, 264, 320, 216));
    // A view counts as its own descendant.
    EXPECT_TRUE(keyboard.window()->isDescendantOfView(*keyboard.window()));

    field->resignFirstResponder();
    RunLoop::main().advance(Keyboard::kSlideDuration + 0.01);
    EXPECT_EQ(keyboard.state(), Keyboard::State::Hidden);
    EXPECT_TRUE(keyboard.window()->isHidden());
    Rect bounds = Rect::make(0, 0, 320, 216);
    // Every notification carries the keyboard's size at the origin, not its on-screen frame.
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, Rect>>{
                          {Keyboard::kWillShowNotification, bounds},
                          {Keyboard::kDidShowNotification, bounds},
                          {Keyboard::kWillHideNotification, bounds},
                          {Keyboard::kDidHideNotification, bounds}}));

    // A field that resigns while the keyboard is still rising sends it down without a did-show.
    posted.clear();
    field->becomeFirstResponder();
    // At 0.1 s the keyboard is still rising.
    RunLoop::main().advance(0.1);
    field->resignFirstResponder();
    RunLoop::main().advance(1);
    // ASSERT_EQ stops the test before posted[1] and posted[2] are read if fewer than three posts
    // arrived.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[1].first, Keyboard::kWillHideNotification);
    EXPECT_EQ(posted[2].first, Keyboard::kDidHideNotification);
    NotificationCenter::defaultCenter().removeObserver(owner.get());
}

TEST_F(TextInputTest, NotificationObserversEndWithTheirOwnerAndMayRemoveThemselves) {
    auto& center = NotificationCenter::defaultCenter();
    auto owner = std::make_shared<int>(0);
    auto other = std::make_shared<int>(0);
    int heard = 0;
    // Observers run in the order they were added, so owner's observer runs first and removes
    // other's before it is called.
    center.addObserver(owner, "n", [&](const Notification&) {
        ++heard;
        center.removeObserver(other.get());  // drops an observer not yet called
    });
    center.addObserver(other, "n", [&](const Notification&) { ++heard; });
    center.postNotification({"n", {}});
    EXPECT_EQ(heard, 1);
    // Releasing owner ends its observer, so the second post reaches no one and heard stays 1.
    owner.reset();
    center.postNotification({"n", {}});
    EXPECT_EQ(heard, 1);
}

TEST_F(TextInputTest, SearchBarPassesEditsSearchAndCancelToItsDelegate) {
    auto bar = SearchBar::create(Rect::make(0, 0, 320, 44));
    window->addSubview(bar);
    bar->setDelegate(events);
    bar->setPlaceholder("Search pizza");
    EXPECT_EQ(bar->textField()->placeholder(), "Search pizza");
    // A tap on the bar focuses its text field, which counts as the bar being first responder.
    host->tap({100, 22});
    EXPECT_TRUE(bar->isFirstResponder());
    TextInput::insertText("pi");
    // Return in the bar's field counts as a search click, not a change.
    TextInput::insertText("\n");
    TextInput::pressKey(Key::Escape);  // no cancel button: Escape does nothing
    EXPECT_EQ(events->changes, (std::vector<std::string>{"pi"}));
    EXPECT_EQ(events->searches, 1);
    EXPECT_EQ(events->cancels, 0);

    bar->setShowsCancelButton(true);
    // With the cancel button shown, the field ends before the button begins.
    EXPECT_LT(bar->textField()->frame().maxX(), bar->cancelButtonRect().minX());
    // cancelButtonRect is in the bar's coordinates, so its centre is converted to window
    // coordinates before the tap.
    host->tap(bar->convertPointToView(bar->cancelButtonRect().center(), nullptr));
    // With a cancel button, Escape cancels too, which gives the second cancel.
    TextInput::pressKey(Key::Escape);
    EXPECT_EQ(events->cancels, 2);
}

// A data source of `rows` texts that counts the cells it makes.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::string> rows;
    int made = 0;
    std::vector<int> selected;
    int tableViewNumberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  IndexPath path) override {
        // Each row's text is its reuse identifier. A pooled cell is reused only for a row with the
        // same text, and made counts every other cell.
        const std::string& text = rows[size_t(path.row)];
        if (auto cell = table.dequeueReusableCellWithIdentifier(text)) {
            return cell;
        }
        ++made;
        auto cell = TableViewCell::create({}, text);
        cell->setText(text);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath path) override {
        selected.push_back(path.row);
    }
};

TEST_F(TextInputTest, TableShowsVisibleRowsReusesCellsSelectsOnTapAndScrollsOnDrag) {
    auto rows = std::make_shared<Rows>();
    for (int i = 0; i < 20; ++i) {
        rows->rows.push_back("row " + std::to_string(i));
    }
    auto table = TableView::create(Rect::make(0, 100, 320, 200));
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 20);
    EXPECT_EQ(rows->made, 5);  // 200 points of 44-point rows
    // Row 4 spans 176 to 220 and is partly visible, so it has a cell; row 5 starts at 220, past
    // the 200-point height.
    ASSERT_NE(table->cellForRowAtIndexPath({0, 4}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5}), nullptr);

    // y 154 is 54 points into the table, inside row 1 (44 to 88).
    host->tap({50, 100 + 44 + 10});
    EXPECT_EQ(rows->selected, (std::vector<int>{1}));

    // A drag scrolls and selects nothing; the offset stays within the content.
    host->touchDown({50, 280});
    host->touchMove({50, 200});
    host->touchUp({50, 200});
    // The 80-point upward drag moves the offset by 80, and a drag is not counted as a tap.
    EXPECT_EQ(table->contentOffset(), 80);
    EXPECT_EQ(rows->selected.size(), 1u);
    host->tap({50, 100 + 10});  // row 1 is now at the top, 36 points of it above the table
    // At offset 80, y 110 is content y 90, inside row 2 (88 to 132).
    EXPECT_EQ(rows->selected.back(), 2);
    // Offsets past the end clamp to 20 rows of 44 minus the 200-point height, which is 680.
    table->setContentOffset(10000);
    EXPECT_EQ(table->contentOffset(), 20 * 44 - 200);
    ASSERT_NE(table->cellForRowAtIndexPath({0, 19}), nullptr);

    // Reloading shows the top again and reuses the pooled cells of the same texts.
    int made = rows->made;
    // Scrolling back to the top reuses pooled cells for rows 0 to 4, so no new cell is made.
    table->setContentOffset(0);
    EXPECT_EQ(rows->made, made);
    // Shrinking to two rows and reloading finds their cells in the pool as well.
    rows->rows.resize(2);
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->text(), "row 1");
    EXPECT_EQ(rows->made, made);
    // At offset 0 the two rows end at y 88, so content y 150 selects nothing.
    host->tap({50, 100 + 150});  // below the last row
    EXPECT_EQ(rows->selected.size(), 2u);
}

}  // namespace
}  // namespace kit
