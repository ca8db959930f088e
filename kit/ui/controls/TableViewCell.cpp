/*
 * Draws a table row: a full-cell selection fill while selected, one line of text inset 10 points
 * and centred vertically, and a 1-point separator along the bottom edge. Every setter schedules a
 * redraw, but setSelected does so only when the state actually changes.
 */
#include "kit/ui/controls/TableViewCell.h"

#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {

constexpr double kTextIndent = 10;
const Color kSeparator = Color::colorWithWhite(0.88, 1);
const Color kSelection = Color::colorWithRed(0.02, 0.45, 0.92, 1);

}  // namespace

TableViewCell::TableViewCell(Rect frame, std::string reuseIdentifier)
    : View(frame),
      reuseIdentifier_(std::move(reuseIdentifier)),
      font_(Font::boldSystemFontOfSize(20)) {
    setBackgroundColor(Color::white());
}

std::shared_ptr<TableViewCell> TableViewCell::create(Rect frame, std::string reuseIdentifier) {
    return std::shared_ptr<TableViewCell>(new TableViewCell(frame, std::move(reuseIdentifier)));
}

void TableViewCell::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void TableViewCell::setFont(Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        setNeedsDisplay();
    }
}

void TableViewCell::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    if (selected_) {
        context.setFillColor(kSelection);
        context.fillRect(b);
    }
    Size size = sizeWithFont(text_, font_);
    // The text is inset 10 points on each side, and its width never goes below zero: a 15-wide
    // cell gets width 0.
    Rect line = Rect::make(b.x() + kTextIndent, b.midY() - size.height / 2,
                           std::max(0.0, b.width() - 2 * kTextIndent), size.height);
    // The clip is saved and restored so the separator drawn afterwards is not cut by it.
    context.saveGState();
    context.clipToRect(line);
    context.setFillColor(selected_ ? Color::white() : Color::black());
    drawInRect(context, text_, line, font_, LineBreakMode::Clip);
    context.restoreGState();
    context.setFillColor(kSeparator);
    context.fillRect(Rect::make(b.x(), b.maxY() - 1, b.width(), 1));
}

}  // namespace kit
