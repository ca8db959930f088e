#pragma once

// A one-line editable text: the text (or the placeholder in grey while it is empty), a caret and
// a selection moved by the arrow keys (with shift the selection grows). Typed text replaces the
// selection; Backspace deletes it or the character before the caret; Return (a typed line end)
// and Escape go to the delegate. The first responder is the text input's target: it receives
// what the host types and brings the on-screen keyboard up. Positions are byte offsets that
// always lie on UTF-8 character boundaries. The delegate is not owned. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "kit/graphics/Color.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/View.h"

namespace kit {

class TextField;

class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    // The text changed through editing (not through `setText`).
    virtual void textFieldDidChange(TextField&) {}
    virtual void textFieldShouldReturn(TextField&) {}
    virtual void textFieldDidEscape(TextField&) {}
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual void textFieldDidEndEditing(TextField&) {}
};

class TextField : public View, public TextInputTarget {
  public:
    static constexpr double kDefaultFontSize = 14;

    static std::shared_ptr<TextField> create(Rect frame);
    ~TextField() override;

    const std::string& text() const { return text_; }
    // Replaces the text and puts the caret at its end; the delegate is not told.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);

    // The selection as byte offsets; an empty selection is the caret.
    size_t selectionStart() const { return std::min(anchor_, caret_); }
    size_t selectionEnd() const { return std::max(anchor_, caret_); }
    size_t caret() const { return caret_; }
    std::string selectedText() const;

    // TextInputTarget: editing, as the keyboard does it. A line end in `text` is Return;
    // control characters and invalid UTF-8 are dropped.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void pressKey(Key key, KeySelection selection) override;

    // A field that is hidden or not interactive cannot become first responder.
    bool canBecomeFirstResponder() const;
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // The field that receives typed text, or nullptr.
    static std::shared_ptr<TextField> firstResponder();

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextFieldDelegate>& delegate) { delegate_ = delegate; }

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;
    // An entry named by the placeholder, with the text; its action makes it first responder.
    AccessibilityContent accessibilityContent() override;
    void touchesBegan(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override;

  protected:
    explicit TextField(Rect frame);

  private:
    void insertLine(std::string_view text);
    void pressReturn();
    void replaceSelection(std::string_view replacement);
    void moveCaret(size_t position, KeySelection selection);
    void textDidChange();

    std::string text_;
    std::string placeholder_;
    double fontSize_ = kDefaultFontSize;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace kit
