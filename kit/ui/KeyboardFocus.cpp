/*
 * Routes a host's key chords. `pressKey` tries application commands (quit, tab selection), then
 * Tab focus moves, Escape, activating the focused element, arrow moves within a group, and finally
 * text input. The focus is process-wide state: a focused flag, a weak view and a part. Each lookup
 * matches it against accessibility elements built afresh from the key window, so a focus whose
 * view is gone matches nothing. `focus` stores it, asks for a render, logs a move and runs an
 * entry's action; `drawRing` strokes a ring around the focused element's frame.
 */
#include "kit/ui/KeyboardFocus.h"

#include <algorithm>
#include <functional>

#include "kit/core/EventLog.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/ModalPanel.h"
#include "kit/ui/controls/TabBar.h"

namespace kit {

namespace {

struct FocusState {
    bool focused = false;
    std::weak_ptr<View> view;
    int part = 0;
};

FocusState& focusState() {
    // Allocated and never freed, so it outlives static destruction.
    static auto* state = new FocusState;
    return *state;
}

bool isFocused(const AccessibilityElement& element) {
    const auto& state = focusState();
    auto view = state.view.lock();
    // An expired view never matches; both the view and the part must be equal.
    return state.focused && view && view == element.view.lock() && state.part == element.part;
}

std::vector<AccessibilityElement> keyWindowElements() {
    return AccessibilityTree::ofWindow(Application::shared().keyWindow());
}

// The focused element in `elements` (searched depth first), with the element that holds it.
const AccessibilityElement* findFocused(const std::vector<AccessibilityElement>& elements,
                                        const AccessibilityElement*& holder) {
    // `holder` is set by the level just above the match and kept on the way out, so it is the
    // focused element's direct parent. It stays null when the match is at the top level.
    for (const auto& element : elements) {
        if (isFocused(element)) {
            return &element;
        }
        if (auto* found = findFocused(element.children, holder)) {
            if (!holder) {
                holder = &element;
            }
            return found;
        }
    }
    return nullptr;
}

bool isGroup(AccessibilityRole role) {
    return role == AccessibilityRole::AlertDialog || role == AccessibilityRole::List ||
           role == AccessibilityRole::TabList;
}

// The element after (step 1) or before (step -1) `current` in `chain`, wrapping around; the
// first or the last one when `current` is not in it.
const AccessibilityElement& stepThrough(const std::vector<AccessibilityElement>& chain, int step) {
    // `chain` must not be empty (`moveFocus` checks). With 3 elements, focus at 0 and step -1: (0
    // - 1 + 3) % 3 = 2, the last one.
    auto at = std::find_if(chain.begin(), chain.end(), isFocused);
    auto count = std::ptrdiff_t(chain.size());
    if (at == chain.end()) {
        return step > 0 ? chain.front() : chain.back();
    }
    return chain[size_t(((at - chain.begin()) + step + count) % count)];
}

void moveFocus(int step) {
    auto chain = AccessibilityTree::actionableInReadingOrder(keyWindowElements());
    if (!chain.empty()) {
        KeyboardFocus::focus(stepThrough(chain, step));
    }
}

// Moves the focus within its alert, action sheet, list or tab bar; without a focus, into the
// alert or action sheet on screen.
bool moveWithinGroup(int step) {
    auto elements = keyWindowElements();
    const AccessibilityElement* holder = nullptr;
    const AccessibilityElement* focused = findFocused(elements, holder);
    // Without a focus, only a top-level alert dialog can take arrow keys.
    if (!focused) {
        auto dialog = std::find_if(elements.begin(), elements.end(), [](const auto& element) {
            return element.role == AccessibilityRole::AlertDialog;
        });
        holder = dialog == elements.end() ? nullptr : &*dialog;
    }
    // Any holder outside these group roles returns false, so the arrow goes on to `type`.
    if (!holder || !isGroup(holder->role)) {
        return false;
    }
    auto members = AccessibilityTree::actionableInReadingOrder(holder->children);
    if (members.empty()) {
        return false;
    }
    auto at = std::find_if(members.begin(), members.end(), isFocused);
    if (at == members.end()) {
        KeyboardFocus::focus(step > 0 ? members.front() : members.back());
    } else {
        // Clamped rather than wrapped: step 1 on the last member keeps the focus there.
        auto index = std::clamp<std::ptrdiff_t>((at - members.begin()) + step, 0,
                                                std::ptrdiff_t(members.size()) - 1);
        KeyboardFocus::focus(members[size_t(index)]);
    }
    return true;
}

bool activateFocused() {
    auto focused = KeyboardFocus::focusedElement();
    // Entries are left out so that Return and Space reach `type` and go into the text.
    if (!focused || focused->role == AccessibilityRole::Entry || !focused->isActionable()) {
        return false;
    }
    auto action = focused->action;
    action();
    return true;
}

// Depth first; hidden views and their subtrees are skipped, and the first bar found wins.
std::shared_ptr<TabBar> findTabBar(const std::shared_ptr<View>& view) {
    if (!view || view->isHidden()) {
        return nullptr;
    }
    if (auto bar = std::dynamic_pointer_cast<TabBar>(view)) {
        return bar;
    }
    for (const auto& subview : view->subviews()) {
        if (auto bar = findTabBar(subview)) {
            return bar;
        }
    }
    return nullptr;
}

// Selects the tab that `choose` picks from the selected index and the number of tabs (an index
// out of range selects nothing); false when the key window has no tab bar.
bool selectTab(const std::function<size_t(size_t selected, size_t count)>& choose) {
    auto bar = findTabBar(Application::shared().keyWindow());
    if (!bar || bar->titles().empty()) {
        return false;
    }
    size_t index = choose(bar->selectedIndex(), bar->titles().size());
    // An index out of range, such as Alt+9 with 3 tabs, selects nothing but still consumes the
    // key.
    if (index < bar->titles().size()) {
        bar->selectItem(index);
    }
    return true;
}

bool selectNeighbourTab(int step) {
    return selectTab([step](size_t selected, size_t count) {
        // With 4 tabs, selected 0 and step -1: 0 + 3 = 3 mod 4 gives the last tab.
        return (selected + size_t(int(count) + step)) % count;
    });
}

bool runApplicationCommand(const KeyChord& chord) {
    bool control = chord.has(ControlModifier);
    bool shift = chord.has(ShiftModifier);
    // Extra modifiers don't matter: Ctrl+Shift+q also stops the run loop.
    if (control && chord.name == KeyName::Character && chord.character == U'q') {
        RunLoop::main().stop();
        return true;
    }
    // Alt+1 selects index 0. Control must not be held.
    if (chord.has(AltModifier) && !control && chord.name == KeyName::Character &&
        chord.character >= U'1' && chord.character <= U'9') {
        return selectTab(
            [digit = size_t(chord.character - U'1')](size_t, size_t) { return digit; });
    }
    if (control && (chord.name == KeyName::PageDown || (chord.name == KeyName::Tab && !shift))) {
        return selectNeighbourTab(1);
    }
    if (control && (chord.name == KeyName::PageUp || (chord.name == KeyName::Tab && shift))) {
        return selectNeighbourTab(-1);
    }
    return false;
}

// Frontmost first: the deepest views before those they lie in.
bool offerEscape(const std::shared_ptr<View>& view) {
    // Subviews are tried last to first, each subtree before its parent, and the first view that
    // handles Escape stops the search.
    if (!view || view->isHidden()) {
        return false;
    }
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (offerEscape(*it)) {
            return true;
        }
    }
    return view->accessibilityPerformEscape();
}

bool escape() {
    // A modal panel takes Escape even without a cancel button, so nothing beneath it sees the key.
    if (auto panel = ModalPanel::topmost()) {
        if (panel->cancelButtonIndex() >= 0) {
            panel->dismissWithClickedButtonIndex(panel->cancelButtonIndex());
        }
        return true;
    }
    // The text input gets Escape before the key window's views.
    return TextInput::pressKey(Key::Escape) || offerEscape(Application::shared().keyWindow());
}

std::optional<Key> editingKey(KeyName name) {
    switch (name) {
        case KeyName::Left:
            return Key::Left;
        case KeyName::Right:
            return Key::Right;
        case KeyName::Home:
            return Key::Home;
        case KeyName::End:
            return Key::End;
        default:
            return std::nullopt;
    }
}

// Returns false for keys with no text or editing meaning (Up, Down, Tab and the like). Shift
// extends the selection for editing keys.
bool type(const KeyChord& chord) {
    switch (chord.name) {
        case KeyName::Character:
            return TextInput::insertText(chord.text());
        case KeyName::Space:
            return TextInput::insertText(" ");
        case KeyName::Return:
            return TextInput::insertText("\n");
        case KeyName::Backspace:
            return TextInput::deleteBackward();
        default:
            break;
    }
    auto key = editingKey(chord.name);
    return key && TextInput::pressKey(
                      *key, chord.has(ShiftModifier) ? KeySelection::Extend : KeySelection::Move);
}

// Only called for arrows: Up and Left step back, Down and Right step forward.
int arrowStep(KeyName name) {
    return name == KeyName::Up || name == KeyName::Left ? -1 : 1;
}

bool isArrow(KeyName name) {
    return name == KeyName::Up || name == KeyName::Down || name == KeyName::Left ||
           name == KeyName::Right;
}

}  // namespace

bool KeyboardFocus::pressKey(const KeyChord& chord) {
    // Application commands come first, so Ctrl+Tab switches tabs before the command-chord check
    // below drops it.
    if (runApplicationCommand(chord)) {
        return true;
    }
    if (chord.isCommandChord()) {
        return false;
    }
    if (chord.name == KeyName::Tab) {
        // Tab is consumed even when the key window has nothing to focus.
        moveFocus(chord.has(ShiftModifier) ? -1 : 1);
        return true;
    }
    if (chord.name == KeyName::Escape) {
        return escape();
    }
    // With no focus, or an entry focused, Return and Space fall through to typing.
    if ((chord.name == KeyName::Return || chord.name == KeyName::Space) && activateFocused()) {
        return true;
    }
    if (isArrow(chord.name) && moveWithinGroup(arrowStep(chord.name))) {
        return true;
    }
    return type(chord);
}

bool KeyboardFocus::isCommand(const KeyChord& chord) {
    // These checks match what `pressKey` does: Return, Space and arrows are commands only while a
    // non-entry element has the focus.
    if (chord.isCommandChord() || chord.name == KeyName::Tab || chord.name == KeyName::Escape) {
        return true;
    }
    if (chord.name != KeyName::Return && chord.name != KeyName::Space && !isArrow(chord.name)) {
        return false;
    }
    auto focused = focusedElement();
    return focused && focused->role != AccessibilityRole::Entry;
}

std::optional<AccessibilityElement> KeyboardFocus::focusedElement() {
    if (!focusState().focused) {
        return std::nullopt;
    }
    auto elements = keyWindowElements();
    const AccessibilityElement* holder = nullptr;
    if (const auto* focused = findFocused(elements, holder)) {
        return *focused;
    }
    return std::nullopt;
}

void KeyboardFocus::focus(const AccessibilityElement& element) {
    // Computed before the state is overwritten; refocusing the same element is not logged.
    bool moved = !isFocused(element);
    auto& state = focusState();
    state = {true, element.view, element.part};
    // A render is requested even when the focus did not move.
    Screen::main().setNeedsRender();
    if (moved) {
        EventLog::record(EventType::Focus, [&] {
            return Event::Fields{{"role", std::string(accessibilityRoleName(element.role))},
                                 {"name", element.name}};
        });
    }
    // Focusing an actionable entry runs its action.
    if (element.role == AccessibilityRole::Entry && element.isActionable()) {
        auto action = element.action;
        action();
    }
}

void KeyboardFocus::clear() {
    auto& state = focusState();
    // A render is requested only when something was focused.
    if (std::exchange(state.focused, false)) {
        state.view.reset();
        Screen::main().setNeedsRender();
    }
}

void KeyboardFocus::drawRing(cairo_t* cr) {
    auto focused = focusedElement();
    if (!focused) {
        return;
    }
    // The stroke is centred on the path, so insetting by half the width keeps the ring inside the
    // element's frame.
    Rect ring = focused->frame.insetBy(kRingWidth / 2, kRingWidth / 2);
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0.23, 0.56, 1.0, 0.9);
    cairo_set_line_width(cr, kRingWidth);
    cairo_rectangle(cr, ring.x(), ring.y(), ring.width(), ring.height());
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace kit
