#pragma once

// The common part of alerts and action sheets: a title, buttons (one of them may be the cancel
// button) and a modal presentation in a window of its own above every other window, over a dimmed
// screen. While shown, a panel is owned by the process-wide list of panels on screen; it gives
// the key window back when a button dismisses it. A touch that ends on the button it began on
// clicks that button. Showing one records an "alert" event (title, message, buttons). Panels are
// drawn by kit in a window of the alert level, so a host needs no hook for them: one that shows
// web views natively already keeps covered ones hidden. To a screen reader a panel is an alert
// dialog with its message and buttons. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

class Window;

class ModalPanel : public View {
  public:
    ~ModalPanel() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // Adds a button and returns its index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return int(buttons_.size()); }
    // The title of button `index`, empty when there is none.
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(int index) { cancelButtonIndex_ = index; }

    // Puts the panel on screen, above everything, and makes its window key.
    void show();
    bool isVisible() const { return window_ != nullptr; }
    // Takes the panel off screen and tells the delegate which button was clicked. Nothing when
    // the panel is not shown.
    void dismissWithClickedButtonIndex(int index);
    // Where button `index` lies, in bounds coordinates (empty when there is none).
    virtual Rect buttonRect(int index) const = 0;
    // The message for alerts; empty otherwise.
    virtual std::string message() const { return {}; }

    // The panel shown last that is still on screen, or nullptr.
    static std::shared_ptr<ModalPanel> topmost();

    AccessibilityContent accessibilityContent() override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

  protected:
    explicit ModalPanel(Rect frame) : View(frame) {}

    // The panel's frame on a screen of `screenBounds`, with its buttons laid out.
    virtual Rect frameOnScreen(Rect screenBounds) = 0;
    // Reports the clicked button to the panel's delegate.
    virtual void didClickButtonAtIndex(int index) = 0;
    int pressedIndex() const { return pressedIndex_; }

  private:
    int buttonAt(Point point) const;
    void setPressedIndex(int index);

    std::string title_;
    std::vector<std::string> buttons_;
    int cancelButtonIndex_ = -1;
    int pressedIndex_ = -1;
    std::shared_ptr<Window> window_;
    std::weak_ptr<Window> previousKeyWindow_;
};

}  // namespace kit
