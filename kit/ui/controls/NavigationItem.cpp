/*
 * Holds a title and optional left and right bar buttons, and asks the bar it is shown on, held
 * weakly, to redraw after each change. The bar is handed down to both buttons so they follow
 * whichever bar shows this item.
 */
#include "kit/ui/controls/NavigationItem.h"

#include "kit/ui/View.h"
#include "kit/ui/controls/BarButtonItem.h"

namespace kit {

std::shared_ptr<NavigationItem> NavigationItem::create(std::string title) {
    return std::shared_ptr<NavigationItem>(new NavigationItem(std::move(title)));
}

void NavigationItem::setTitle(std::string title) {
    // An unchanged title skips the redraw.
    if (title != title_) {
        title_ = std::move(title);
        barNeedsDisplay();
    }
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    left_ = std::move(item);
    // Hands the current bar to the new button as well. Once the bar is gone, lock gives null and
    // that is what the buttons receive.
    setOwningBar(owningBar_.lock());
    barNeedsDisplay();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    right_ = std::move(item);
    setOwningBar(owningBar_.lock());
    barNeedsDisplay();
}

void NavigationItem::setOwningBar(const std::shared_ptr<View>& bar) {
    owningBar_ = bar;
    for (const auto& item : {left_, right_}) {
        if (item) {
            item->setOwningBar(bar);
        }
    }
}

void NavigationItem::barNeedsDisplay() const {
    if (auto bar = owningBar_.lock()) {
        bar->setNeedsDisplay();
    }
}

}  // namespace kit
