/*
 * Draws the tab bar and turns touches and screen-reader actions into selections. itemRect is the
 * one source of geometry for drawing, hit testing and accessibility frames, so all three agree.
 * Both a tap and a tab activated by a screen reader end in selectItem, which moves the highlight
 * and then runs the select callback.
 */
#include "kit/ui/controls/TabBar.h"

#include <utility>

#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"

namespace kit {

std::shared_ptr<TabBar> TabBar::create(Rect frame) {
    auto bar = std::shared_ptr<TabBar>(new TabBar(frame));
    bar->setBackgroundColor(Color::colorWithWhite(0.1, 1));
    return bar;
}

void TabBar::setTitles(std::vector<std::string> titles) {
    if (titles != titles_) {
        titles_ = std::move(titles);
        setNeedsDisplay();
    }
}

// There is no bounds check, so an index at or past the number of titles highlights no item, since
// no index in the draw loop equals it.
void TabBar::setSelectedIndex(size_t index) {
    if (index != selectedIndex_) {
        selectedIndex_ = index;
        setNeedsDisplay();
    }
}

// Items are equal slices of the width: with four titles in a 320-wide bar, item 2 starts 160 in
// and is 80 wide. With no titles, every item is zero-wide at the left edge.
Rect TabBar::itemRect(size_t index) const {
    Rect b = bounds();
    double width = titles_.empty() ? 0 : b.width() / double(titles_.size());
    return Rect::make(b.x() + width * double(index), b.y(), width, b.height());
}

// Returns kNone for a point outside every item, including every point when there are no titles.
// Where two items share an edge, the lower index wins.
size_t TabBar::itemAt(Point point) const {
    for (size_t i = 0; i < titles_.size(); ++i) {
        if (itemRect(i).contains(point)) {
            return i;
        }
    }
    return kNone;
}

void TabBar::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    // The gradient darkens from the top edge to the middle, and the end colour carries on to the
    // bottom.
    context.drawLinearGradient(
        Gradient{{Color::colorWithWhite(0.25, 1), Color::colorWithWhite(0.1, 1)}, {0, 0.5}},
        {b.midX(), b.minY()}, {b.midX(), b.maxY()}, GradientDrawsAfterEndLocation);
    context.setFillColor(Color::colorWithWhite(0.4, 1));
    context.fillRect(Rect::make(b.x(), b.y(), b.width(), 1));
    Font font = Font::boldSystemFontOfSize(12);
    for (size_t i = 0; i < titles_.size(); ++i) {
        Rect item = itemRect(i);
        bool selected = i == selectedIndex_;
        if (selected) {
            context.setFillColor(Color::colorWithWhite(1, 0.18));
            context.fillRect(item.insetBy(2, 3));
        }
        Size size = sizeWithFont(titles_[i], font, {item.width() - 4, item.height()});
        Rect textRect =
            Rect::make(item.x() + 2, item.midY() - size.height / 2, item.width() - 4, size.height);
        context.setFillColor(selected ? Color::white() : Color::colorWithWhite(0.6, 1));
        drawInRect(context, titles_[i], textRect, font, LineBreakMode::TailTruncation,
                   TextAlignment::Center);
    }
}

void TabBar::touchesBegan(const std::vector<Touch>& touches) {
    pressedIndex_ = touches.empty() ? kNone : itemAt(touches.front().locationInView(*this));
}

void TabBar::touchesEnded(const std::vector<Touch>& touches) {
    size_t pressed = std::exchange(pressedIndex_, kNone);
    // Nothing is selected if the press began outside every item or ends on a different item than
    // it began on.
    if (touches.empty() || pressed == kNone ||
        itemAt(touches.front().locationInView(*this)) != pressed) {
        return;
    }
    selectItem(pressed);
}

void TabBar::selectItem(size_t index) {
    auto protect = shared_from_this();
    setSelectedIndex(index);
    // The callback is copied before the call, so it stays valid even if it replaces onSelect_
    // while it runs.
    if (auto onSelect = onSelect_) {
        onSelect(index);
    }
}

AccessibilityContent TabBar::accessibilityContent() {
    auto list = AccessibilityElement::make(AccessibilityRole::TabList, "Tabs", bounds());
    auto self = std::static_pointer_cast<TabBar>(shared_from_this());
    for (size_t index = 0; index < titles_.size(); ++index) {
        auto tab =
            AccessibilityElement::make(AccessibilityRole::Tab, titles_[index], itemRect(index),
                                       bindWeak(self, &TabBar::selectItem, index));
        tab.selected = index == selectedIndex_;
        list.children.push_back(std::move(tab));
    }
    return {{std::move(list)}, false};
}

}  // namespace kit
