#pragma once

// A modal alert: a title, a message and its buttons in a rounded box in the middle of the screen.
// The cancel button, when there is one, is button 0 and the other buttons follow in order; two
// buttons stand side by side, more are stacked. The delegate (held weakly) hears which button
// dismissed the alert. Shown alerts own themselves (see ModalPanel). Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/controls/ModalPanel.h"

namespace kit {

class AlertView;

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) = 0;
};

class AlertView : public ModalPanel {
  public:
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles);

    std::string message() const override { return message_; }
    void setMessage(std::string message);
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    Rect buttonRect(int index) const override;
    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    AlertView() : ModalPanel({}) {}
    // Sets the texts and buttons (subclasses that are their own delegate call it from `create`).
    void initWithTitle(std::string title, std::string message,
                       std::weak_ptr<AlertViewDelegate> delegate,
                       std::optional<std::string> cancelButtonTitle,
                       std::vector<std::string> otherButtonTitles);
    Rect frameOnScreen(Rect screenBounds) override;
    void didClickButtonAtIndex(int index) override;

  private:
    static constexpr double kWidth = 284;
    static constexpr double kPadding = 12;
    static constexpr double kButtonHeight = 43;
    double textHeight() const;

    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
};

}  // namespace kit
