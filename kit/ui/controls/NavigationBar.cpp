/*
 * Lays out and draws the navigation bar from its top item. The left button sits at the margin and
 * the right one against the far margin, each at its natural width and the bar's full height, with
 * the title centred between them. placedItems hands the same button rects to Bar. The title is
 * drawn twice: a translucent dark copy one point higher, then the white title over it.
 */
#include "kit/ui/controls/NavigationBar.h"

#include <cmath>
#include <utility>

#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/controls/BarButtonItem.h"
#include "kit/ui/controls/NavigationItem.h"

namespace kit {

std::shared_ptr<NavigationBar> NavigationBar::create(Rect frame) {
    return std::shared_ptr<NavigationBar>(new NavigationBar(frame));
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
    items_ = std::move(items);
    for (const auto& item : items_) {
        // Each item is given this bar as its owner.
        item->setOwningBar(shared_from_this());
    }
    releasePress();
    setNeedsDisplay();
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

Rect NavigationBar::leftButtonRect() const {
    auto item = topItem();
    if (!item || !item->leftBarButtonItem()) {
        return {};
    }
    Rect b = bounds();
    return Rect::make(b.minX() + kMargin, b.minY(), naturalWidthOfItem(*item->leftBarButtonItem()),
                      b.height());
}

Rect NavigationBar::rightButtonRect() const {
    auto item = topItem();
    if (!item || !item->rightBarButtonItem()) {
        return {};
    }
    Rect b = bounds();
    double width = naturalWidthOfItem(*item->rightBarButtonItem());
    // Example: a 60-wide button on a 320-wide bar starts at 320 − 5 − 60 = 255.
    return Rect::make(b.maxX() - kMargin - width, b.minY(), width, b.height());
}

std::vector<Bar::PlacedItem> NavigationBar::placedItems() const {
    std::vector<PlacedItem> placed;
    if (auto item = topItem()) {
        // Left comes before right, and a missing button is skipped rather than placed with an
        // empty rect.
        for (auto [button, rect] : {std::pair{item->leftBarButtonItem(), leftButtonRect()},
                                    std::pair{item->rightBarButtonItem(), rightButtonRect()}}) {
            if (button) {
                placed.push_back({button, rect});
            }
        }
    }
    return placed;
}

std::vector<AccessibilityElement> NavigationBar::accessibilityTexts() const {
    auto item = topItem();
    if (!item || item->title().empty()) {
        return {};
    }
    return {AccessibilityElement::make(AccessibilityRole::Label, item->title(), bounds())};
}

void NavigationBar::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    drawBackground(context);
    auto item = topItem();
    if (!item) {
        return;
    }
    Rect left = leftButtonRect();
    Rect right = rightButtonRect();
    if (auto button = item->leftBarButtonItem()) {
        drawItem(context, *button, left, isPressed(button));
    }
    if (auto button = item->rightBarButtonItem()) {
        drawItem(context, *button, right, isPressed(button));
    }
    if (item->title().empty()) {
        return;
    }
    // The title is centred on the bar, kept clear of the buttons.
    double inset = std::max(left.isEmpty() ? 0 : left.maxX() - b.minX(),
                            right.isEmpty() ? 0 : b.maxX() - right.minX()) +
                   kMargin;
    Font font = Font::boldSystemFontOfSize(20);
    Size size = sizeWithFont(item->title(), font);
    // The vertical position is rounded to whole points, and the width never goes below zero.
    Rect text = Rect::make(b.minX() + inset, std::round(b.midY() - size.height / 2),
                           std::max(0.0, b.width() - 2 * inset), size.height);
    context.setFillColor(Color::colorWithWhite(0, 0.5));
    drawInRect(context, item->title(), text.offsetBy(0, -1), font, LineBreakMode::TailTruncation,
               TextAlignment::Center);
    context.setFillColor(Color::white());
    drawInRect(context, item->title(), text, font, LineBreakMode::TailTruncation,
               TextAlignment::Center);
}

}  // namespace kit
