#include "kit/ui/controls/Label.h"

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
    numberOfLines_ = std::max(lines, 0);
    setNeedsDisplay();
}

void Label::drawRect(GraphicsContext& context, Rect) {
    if (text_.empty()) {
        return;
    }
    Rect b = bounds();
    double maxHeight = b.height();
    if (numberOfLines_ > 0) {
        maxHeight = std::min(maxHeight, font_.lineHeight() * numberOfLines_);
    }
    Size size = sizeWithFont(text_, font_, {b.width(), maxHeight}, LineBreakMode::WordWrap);
    Rect textRect =
        Rect::make(b.x(), b.y() + (b.height() - size.height) / 2, b.width(), size.height);
    context.setFillColor(textColor_);
    drawInRect(context, text_, textRect, font_, lineBreakMode_, alignment_);
}

}  // namespace kit
