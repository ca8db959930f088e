#pragma once

// A modal choice that rises from the bottom of the screen: an optional title and one wide button
// per choice, the cancel button last and set apart. The delegate (held weakly) hears which button
// dismissed the sheet. Shown sheets own themselves (see ModalPanel). Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/controls/ModalPanel.h"

namespace kit {

class ActionSheet;
class Toolbar;

class ActionSheetDelegate {
  public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) = 0;
};

class ActionSheet : public ModalPanel {
  public:
    // The other buttons come first (indexes from 0), the cancel button last.
    static std::shared_ptr<ActionSheet> create(std::string title,
                                               std::weak_ptr<ActionSheetDelegate> delegate,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::vector<std::string> otherButtonTitles);

    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    // Shows the sheet over the toolbar at the bottom of the screen.
    void showFromToolbar(const Toolbar& toolbar);

    Rect buttonRect(int index) const override;
    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    ActionSheet() : ModalPanel({}) {}
    Rect frameOnScreen(Rect screenBounds) override;
    void didClickButtonAtIndex(int index) override;

  private:
    static constexpr double kButtonWidth = 280;
    static constexpr double kButtonHeight = 46;
    static constexpr double kSpacing = 8;
    double titleHeight() const;

    std::weak_ptr<ActionSheetDelegate> delegate_;
};

}  // namespace kit
