/*
 * A white view that takes no touches and draws its text; every setter stores its value and asks
 * for a redraw. Drawing takes the font from fittedFont and caps the height at numberOfLines lines.
 * It then measures the word-wrapped text and centres it vertically in the bounds.
 */
#include "kit/ui/controls/Label.h"

#include <cmath>

#include "kit/graphics/GraphicsContext.h"

namespace kit {

Label::Label(Rect frame) : View(frame) {
    setBackgroundColor(Color::white());
    setUserInteractionEnabled(false);
}

std::shared_ptr<Label> Label::create(Rect frame) {
    return std::shared_ptr<Label>(new Label(frame));
}

void Label::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // A negative count is stored as 0, which lifts the line limit.
    numberOfLines_ = std::max(lines, 0);
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSizeToFitWidth_ = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size) {
    minimumFontSize_ = size;
    setNeedsDisplay();
}

Font Label::fittedFont() const {
    if (!adjustsFontSizeToFitWidth_ || numberOfLines_ != 1 || text_.empty()) {
        return font_;
    }
    double width = bounds().width();
    double size = font_.pointSize();
    double natural = sizeWithFont(text_, font_).width;
    // Text that already fits keeps the font; the zero check keeps the division below defined.
    if (natural <= width || natural <= 0) {
        return font_;
    }
    // Text width grows with the point size, so one division finds the fitting size.
    double fitted = std::max(minimumFontSize_, std::floor(size * width / natural));
    return Font::fontWithName(font_.fontName(), std::min(size, fitted));
}

AccessibilityContent Label::accessibilityContent() {
    if (text_.empty()) {
        return {{}, false};
    }
    return {{AccessibilityElement::make(AccessibilityRole::Label, text_, bounds())}, false};
}

void Label::drawRect(GraphicsContext& context, Rect) {
    if (text_.empty()) {
        return;
    }
    Font font = fittedFont();
    Rect b = bounds();
    double maxHeight = b.height();
    if (numberOfLines_ > 0) {
        maxHeight = std::min(maxHeight, font.lineHeight() * numberOfLines_);
    }
    Size size = sizeWithFont(text_, font, {b.width(), maxHeight}, LineBreakMode::WordWrap);
    // Example: text 20 high in bounds 40 high starts 10 below the top.
    Rect textRect =
        Rect::make(b.x(), b.y() + (b.height() - size.height) / 2, b.width(), size.height);
    context.setFillColor(textColor_);
    drawInRect(context, text_, textRect, font, lineBreakMode_, alignment_);
}

}  // namespace kit
