/*
 * Lays out a toolbar's items in one row and draws them. itemRect works out every rectangle again
 * from bounds() and items_ on each call, so drawRect and placedItems always match the current
 * items with no stored layout. placedItems hands the base Bar only the items that are not spaces,
 * each with its rectangle. setItems links each item back to this bar through shared_from_this, so
 * the toolbar must be held by a shared_ptr, as create makes it.
 */
#include "kit/ui/controls/Toolbar.h"

#include <utility>

#include "kit/ui/controls/BarButtonItem.h"

namespace kit {

std::shared_ptr<Toolbar> Toolbar::create(Rect frame) {
    return std::shared_ptr<Toolbar>(new Toolbar(frame));
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    items_ = std::move(items);
    for (const auto& item : items_) {
        item->setOwningBar(shared_from_this());
    }
    releasePress();
    setNeedsDisplay();
}

Rect Toolbar::itemRect(size_t index) const {
    Rect b = bounds();
    double fixedWidth = 0;
    size_t flexibleCount = 0;
    for (const auto& item : items_) {
        fixedWidth += naturalWidthOfItem(*item);
        flexibleCount += item->isFlexibleSpace() && item->width() <= 0 ? 1 : 0;
    }
    // Example: a width of 320, fixed widths adding up to 100 and one flexible space give spare =
    // 320 − 12 − 100 = 208, all of it for that space; with no flexible space, x starts at 6 + 104
    // and the row is centred. Spare never goes below 0, so items that are too wide run past the
    // right margin.
    double spare = std::max(0.0, b.width() - 2 * kMargin - fixedWidth);
    double flexibleWidth = flexibleCount ? spare / double(flexibleCount) : 0;
    double x = b.minX() + kMargin + (flexibleCount ? 0 : spare / 2);
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = *items_[i];
        double width =
            item.isFlexibleSpace() && item.width() <= 0 ? flexibleWidth : naturalWidthOfItem(item);
        if (i == index) {
            return Rect::make(x, b.minY(), width, b.height());
        }
        x += width;
    }
    // An index past the last item gives an empty Rect.
    return {};
}

std::vector<Bar::PlacedItem> Toolbar::placedItems() const {
    std::vector<PlacedItem> placed;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i]->isSpace()) {
            placed.push_back({items_[i], itemRect(i)});
        }
    }
    return placed;
}

void Toolbar::drawRect(GraphicsContext& context, Rect) {
    drawBackground(context);
    for (size_t i = 0; i < items_.size(); ++i) {
        drawItem(context, *items_[i], itemRect(i), isPressed(items_[i]));
    }
}

}  // namespace kit
