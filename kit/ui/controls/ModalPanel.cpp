/*
 * Shows and dismisses a modal panel and handles its touches. show builds a dimmed window the size
 * of the screen at the alert level and sizes the panel through the subclass's frameOnScreen. It
 * then adds the panel to the list of panels on screen and makes its window key. Dismissal takes
 * the panel off the list and out of its window, hides the window, hands the key window back and
 * only then reports the button. Touches track a pressed button index.
 */
#include "kit/ui/controls/ModalPanel.h"

#include <algorithm>
#include <utility>

#include "kit/core/EventLog.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// The panels on screen, oldest first. They own their panels while shown.
std::vector<std::shared_ptr<ModalPanel>>& panelsOnScreen() {
    // Leaked, so the list outlives every panel and is never destroyed.
    static auto* panels = new std::vector<std::shared_ptr<ModalPanel>>;
    return *panels;
}

}  // namespace

ModalPanel::~ModalPanel() {
    if (window_) {
        window_->setHidden(true);
    }
}

void ModalPanel::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay();
}

int ModalPanel::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    setNeedsDisplay();
    return int(buttons_.size()) - 1;
}

std::string ModalPanel::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[size_t(index)] : std::string();
}

void ModalPanel::show() {
    if (window_) {
        return;
    }
    auto self = std::static_pointer_cast<ModalPanel>(shared_from_this());
    Rect screen = Screen::main().bounds();
    window_ = Window::create(screen);
    window_->setWindowLevel(WindowLevel::Alert);
    window_->setBackgroundColor(Color::colorWithWhite(0, 0.4));
    window_->setOpaque(false);
    setFrame(frameOnScreen(screen));
    setNeedsDisplay();
    window_->addSubview(self);
    // Read before makeKeyAndVisible, so it is the key window the panel covers.
    previousKeyWindow_ = Application::shared().keyWindow();
    panelsOnScreen().push_back(self);
    window_->makeKeyAndVisible();
    EventLog::record(EventType::Alert, [&] {
        return Event::Fields{
            {"title", Value(title_)},
            {"message", Value(message())},
            {"buttons", Value::array(std::vector<Value>(buttons_.begin(), buttons_.end()))}};
    });
}

void ModalPanel::dismissWithClickedButtonIndex(int index) {
    if (!window_) {
        return;
    }
    auto self = std::static_pointer_cast<ModalPanel>(shared_from_this());
    // window_ is cleared first, so isVisible is false and a second dismissal returns early. self
    // keeps the panel alive once the list lets go of it.
    auto window = std::exchange(window_, nullptr);
    std::erase(panelsOnScreen(), self);
    removeFromSuperview();
    window->setHidden(true);
    // The key window is handed back only if the panel's window still held it, and only to a
    // previous window that still exists and is not hidden.
    if (window->isKeyWindow()) {
        auto previous = previousKeyWindow_.lock();
        Application::shared().setKeyWindow(previous && !previous->isHidden() ? previous : nullptr);
    }
    Screen::main().setNeedsRender();
    // The delegate hears of the click last, when the panel is already off screen.
    didClickButtonAtIndex(index);
}

AccessibilityContent ModalPanel::accessibilityContent() {
    std::string text = message();
    auto dialog = AccessibilityElement::make(AccessibilityRole::AlertDialog,
                                             title_.empty() ? text : title_, bounds());
    dialog.description = text;
    if (!text.empty()) {
        dialog.children.push_back(
            AccessibilityElement::make(AccessibilityRole::Label, text, bounds()));
    }
    auto self = std::static_pointer_cast<ModalPanel>(shared_from_this());
    for (int index = 0; index < numberOfButtons(); ++index) {
        dialog.children.push_back(AccessibilityElement::make(
            AccessibilityRole::Button, buttonTitleAtIndex(index), buttonRect(index),
            bindWeak(self, &ModalPanel::dismissWithClickedButtonIndex, index)));
    }
    return {{std::move(dialog)}, false};
}

std::shared_ptr<ModalPanel> ModalPanel::topmost() {
    const auto& panels = panelsOnScreen();
    return panels.empty() ? nullptr : panels.back();
}

int ModalPanel::buttonAt(Point point) const {
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (buttonRect(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

void ModalPanel::setPressedIndex(int index) {
    if (index != pressedIndex_) {
        pressedIndex_ = index;
        setNeedsDisplay();
    }
}

void ModalPanel::touchesBegan(const std::vector<Touch>& touches) {
    setPressedIndex(touches.empty() ? -1 : buttonAt(touches.front().locationInView(*this)));
}

void ModalPanel::touchesEnded(const std::vector<Touch>& touches) {
    int pressed = pressedIndex_;
    setPressedIndex(-1);
    // A click needs a touch that ends on the button it began on. The press is cleared before the
    // check, so the button redraws unpressed either way.
    if (touches.empty() || pressed < 0 ||
        buttonAt(touches.front().locationInView(*this)) != pressed) {
        return;
    }
    // Holds the panel while dismissal takes it out of the list and its superview.
    auto protect = shared_from_this();
    dismissWithClickedButtonIndex(pressed);
}

void ModalPanel::touchesCancelled(const std::vector<Touch>&) {
    setPressedIndex(-1);
}

}  // namespace kit
