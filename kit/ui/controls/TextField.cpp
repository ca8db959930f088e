/*
 * Implements a one-line editable field over UTF-8 text, with a caret and an anchor held as byte
 * offsets; the selection is the span between them. Typing comes in through insertText,
 * deleteBackward and pressKey. Every edit goes through replaceSelection, which collapses both ends
 * after the new text and notifies the delegate. Focus is TextInput's single target: becoming first
 * responder resigns the previous field, takes the target and shows the shared keyboard, and
 * resigning clears the target and hides it.
 */
#include "kit/ui/controls/TextField.h"

#include <algorithm>

#include "kit/core/Text.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/controls/Keyboard.h"

namespace kit {

namespace {

const Color kPlaceholderColor = Color::colorWithWhite(0.7, 1);
const Color kSelectionColor = Color::colorWithRed(0.70, 0.82, 0.98, 1);
const Color kCaretColor = Color::colorWithRed(0.26, 0.42, 0.95, 1);
constexpr double kCaretWidth = 2;

// UTF-8 continuation bytes have the form 10xxxxxx; the boundary helpers skip them so the caret
// never stops inside a character.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Steps back to the lead byte of the previous character. From the end of "aé" (3 bytes) it returns
// 1.
size_t previousBoundary(std::string_view text, size_t position) {
    if (position == 0) {
        return 0;
    }
    do {
        --position;
    } while (position > 0 && isContinuationByte(text[position]));
    return position;
}

size_t nextBoundary(std::string_view text, size_t position) {
    if (position >= text.size()) {
        return text.size();
    }
    do {
        ++position;
    } while (position < text.size() && isContinuationByte(text[position]));
    return position;
}

// `text` with ill-formed sequences and control characters (a field holds one line) dropped.
std::string typeableText(std::string_view text) {
    std::string kept;
    while (!text.empty()) {
        size_t length = kit::utf8SequenceLength(text);
        // A length of zero drops a single byte, and the scan resumes at the next one.
        if (length == 0) {
            text.remove_prefix(1);
            continue;
        }
        // Control characters are taken as single bytes below 0x20, or DEL. Tab, CR and LF are
        // dropped as well.
        bool control =
            length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F);
        if (!control) {
            kept.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return kept;
}

}  // namespace

TextField::TextField(Rect frame) : View(frame) {}

// A first responder that goes away takes the keyboard with it.
TextField::~TextField() {
    // The keyboard is hidden only when TextInput has no target left. Destroying a field while
    // another field is focused leaves the keyboard up.
    if (!TextInput::target()) {
        Keyboard::shared().hide();
    }
}

std::shared_ptr<TextField> TextField::create(Rect frame) {
    return std::shared_ptr<TextField>(new TextField(frame));
}

void TextField::setText(std::string text) {
    // The text is filtered like typed text, so line breaks never enter the field. The caret goes
    // to the end with nothing selected.
    text_ = typeableText(text);
    caret_ = anchor_ = text_.size();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFontSize(double size) {
    fontSize_ = size;
    setNeedsDisplay();
}

std::string TextField::selectedText() const {
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

// A hidden or disabled field takes no typing, although it may still be the target.
void TextField::insertText(const std::string& text) {
    if (!canBecomeFirstResponder()) {
        return;
    }
    auto protect = shared_from_this();
    std::string_view rest = text;
    while (true) {
        // Each line is inserted, and each line end then acts as Return: "ab\ncd" inserts "ab",
        // presses Return, then inserts "cd".
        size_t lineEnd = rest.find_first_of("\r\n");
        insertLine(rest.substr(0, lineEnd));
        if (lineEnd == std::string_view::npos) {
            return;
        }
        // "\r\n" is one line end.
        size_t length = rest.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1;
        rest.remove_prefix(lineEnd + length);
        pressReturn();
    }
}

void TextField::insertLine(std::string_view text) {
    std::string typed = typeableText(text);
    // An empty line with no selection changes nothing and sends no change notice. An empty line
    // over a selection deletes the selection.
    if (!typed.empty() || selectionStart() != selectionEnd()) {
        replaceSelection(typed);
    }
}

void TextField::pressReturn() {
    if (auto delegate = delegate_.lock()) {
        delegate->textFieldShouldReturn(*this);
    }
}

void TextField::deleteBackward() {
    if (!canBecomeFirstResponder()) {
        return;
    }
    // With no selection, the anchor moves back one character so the replace below deletes that
    // character. At offset 0 both ends stay equal and nothing happens.
    if (selectionStart() == selectionEnd()) {
        anchor_ = previousBoundary(text_, caret_);
    }
    if (selectionStart() != selectionEnd()) {
        replaceSelection({});
    }
}

void TextField::pressKey(Key key, KeySelection selection) {
    if (!canBecomeFirstResponder()) {
        return;
    }
    auto protect = shared_from_this();
    switch (key) {
        // Escape goes to the delegate. The other keys move the caret by whole characters or to
        // either end; the anchor follows only for KeySelection::Move, so other modes extend the
        // selection.
        case Key::Escape:
            if (auto delegate = delegate_.lock()) {
                delegate->textFieldDidEscape(*this);
            }
            break;
        case Key::Left:
            moveCaret(previousBoundary(text_, caret_), selection);
            break;
        case Key::Right:
            moveCaret(nextBoundary(text_, caret_), selection);
            break;
        case Key::Home:
            moveCaret(0, selection);
            break;
        case Key::End:
            moveCaret(text_.size(), selection);
            break;
    }
}

void TextField::replaceSelection(std::string_view replacement) {
    size_t start = selectionStart();
    text_.replace(start, selectionEnd() - start, replacement);
    // Both ends land just after the inserted text. For example, replacing bytes 2 to 5 with "xy"
    // leaves the caret at 4.
    caret_ = anchor_ = start + replacement.size();
    textDidChange();
}

void TextField::moveCaret(size_t position, KeySelection selection) {
    caret_ = position;
    if (selection == KeySelection::Move) {
        anchor_ = position;
    }
    setNeedsDisplay();
}

void TextField::textDidChange() {
    setNeedsDisplay();
    if (auto delegate = delegate_.lock()) {
        delegate->textFieldDidChange(*this);
    }
}

bool TextField::canBecomeFirstResponder() const {
    // A field inside any hidden or non-interactive ancestor can neither take focus nor accept
    // edits.
    for (const View* view = this; view; view = view->superview().get()) {
        if (view->isHidden() || !view->isUserInteractionEnabled()) {
            return false;
        }
    }
    return true;
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) {
        return true;
    }
    if (!canBecomeFirstResponder()) {
        return false;
    }
    auto self = std::static_pointer_cast<TextField>(shared_from_this());
    // Only one field is focused at a time: the previous one resigns, and gets its end-editing
    // notice, before this one begins.
    if (auto previous = firstResponder()) {
        previous->resignFirstResponder();
    }
    TextInput::setTarget(self);
    setNeedsDisplay();
    Keyboard::shared().show();
    if (auto delegate = delegate_.lock()) {
        delegate->textFieldDidBeginEditing(*this);
    }
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) {
        return true;
    }
    auto protect = shared_from_this();
    TextInput::setTarget(nullptr);
    setNeedsDisplay();
    Keyboard::shared().hide();
    if (auto delegate = delegate_.lock()) {
        delegate->textFieldDidEndEditing(*this);
    }
    return true;
}

bool TextField::isFirstResponder() const {
    // Compares against this field's TextInputTarget base, because that is the type target() holds.
    return TextInput::target().get() == static_cast<const TextInputTarget*>(this);
}

std::shared_ptr<TextField> TextField::firstResponder() {
    return std::dynamic_pointer_cast<TextField>(TextInput::target());
}

void TextField::touchesEnded(const std::vector<Touch>&) {
    becomeFirstResponder();
}

AccessibilityContent TextField::accessibilityContent() {
    auto self = std::static_pointer_cast<TextField>(shared_from_this());
    auto entry = AccessibilityElement::make(
        AccessibilityRole::Entry, placeholder_, bounds(),
        bindWeak(self, [](TextField& field) { field.becomeFirstResponder(); }));
    entry.description = text_;
    entry.enabled = canBecomeFirstResponder();
    return {{std::move(entry)}, false};
}

void TextField::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    Font font = Font::fontWithName("Helvetica", fontSize_);
    bool showsPlaceholder = text_.empty();
    const std::string& shown = showsPlaceholder ? placeholder_ : text_;
    // An empty string is measured as "X", so the line keeps a text-height box even when nothing is
    // shown.
    double textHeight = sizeWithFont(shown.empty() ? std::string_view("X") : shown, font).height;
    Rect line = Rect::make(b.x(), b.midY() - textHeight / 2, b.width(), textHeight);
    // The x of a byte position is the width of the text before it, measured in this font.
    auto offsetOf = [&](size_t position) {
        return b.x() + sizeWithFont(std::string_view(text_).substr(0, position), font).width;
    };
    context.saveGState();
    context.clipToRect(b);
    bool focused = isFirstResponder();
    if (focused && selectionStart() != selectionEnd()) {
        double left = offsetOf(selectionStart());
        context.setFillColor(kSelectionColor);
        context.fillRect(
            Rect::make(left, line.y(), offsetOf(selectionEnd()) - left, line.height()));
    }
    context.setFillColor(showsPlaceholder ? kPlaceholderColor : Color::black());
    drawInRect(context, shown, line, font, LineBreakMode::Clip);
    if (focused) {
        // While the placeholder shows, the caret sits at the left edge. Otherwise it is kept
        // within the right edge, so text wider than the field still shows the caret.
        double x = showsPlaceholder ? b.x() : offsetOf(caret_);
        context.setFillColor(kCaretColor);
        context.fillRect(
            Rect::make(std::min(x, b.maxX() - kCaretWidth), line.y(), kCaretWidth, line.height()));
    }
    context.restoreGState();
}

}  // namespace kit
