#pragma once

// A search field: a bar shaded in its tint colour with a rounded white field showing a magnifier
// and an editable text field (the text, or the placeholder in grey while there is no text), and
// an optional Cancel button at the right. Edits, the keyboard's Return (the search button) and
// Cancel (the button or Escape) go to the delegate, which is not owned. The bar owns its text
// field. Shared like every view; main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"
#include "kit/ui/controls/TextField.h"

namespace kit {

class SearchBar;

class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*text*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View, public TextFieldDelegate {
  public:
    static constexpr double kFieldHeight = 31;
    static constexpr double kFieldInset = 8;
    static constexpr double kCancelButtonWidth = 60;

    static std::shared_ptr<SearchBar> create(Rect frame);

    // Without a tint colour the bar has its default blue-grey.
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color);
    const std::string& placeholder() const;
    void setPlaceholder(std::string placeholder);
    const std::string& text() const { return textField_->text(); }
    void setText(std::string text);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows);
    const std::shared_ptr<TextField>& textField() const { return textField_; }

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SearchBarDelegate>& delegate) { delegate_ = delegate; }
    bool becomeFirstResponder() { return textField_->becomeFirstResponder(); }
    bool resignFirstResponder() { return textField_->resignFirstResponder(); }
    bool isFirstResponder() const { return textField_->isFirstResponder(); }

    // Where the rounded field lies in the bounds, and the Cancel button (empty when not shown).
    Rect fieldRect() const;
    Rect cancelButtonRect() const;

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;
    void layoutSubviews() override;
    // The Cancel button, when shown, and the field; Escape presses Cancel.
    AccessibilityContent accessibilityContent() override;
    bool accessibilityPerformEscape() override;
    void touchesBegan(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override;

    // TextFieldDelegate
    void textFieldDidChange(TextField&) override;
    void textFieldShouldReturn(TextField&) override;
    void textFieldDidEscape(TextField&) override;

  protected:
    explicit SearchBar(Rect frame);

  private:
    Color barColor() const;
    void drawBar(GraphicsContext& context) const;
    void drawField(GraphicsContext& context, Rect field) const;
    void drawCancelButton(GraphicsContext& context, Rect button) const;
    static void drawMagnifier(GraphicsContext& context, Point center);
    Rect textFieldFrame() const;
    void pressCancel();

    std::optional<Color> tintColor_;
    bool showsCancelButton_ = false;
    std::shared_ptr<TextField> textField_;
    std::weak_ptr<SearchBarDelegate> delegate_;
};

}  // namespace kit
