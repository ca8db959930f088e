/*
 * Gives the toolbar and navigation bar their shared behaviour: style and tint setters that redraw,
 * background and item drawing through the BarDrawing functions, and pressing over the items a
 * subclass reports from placedItems. The first touch point picks the pressed item when the touch
 * begins. The action fires at the end only if that same enabled item is still under the touch. To
 * accessibility, each placed item is a button bound weakly to its sendAction.
 */
#include "kit/ui/controls/Bar.h"

#include <utility>

#include "kit/ui/controls/BarButtonItem.h"

namespace kit {

void Bar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
}

void Bar::setTintColor(std::optional<Color> tint) {
    tintColor_ = tint;
    setNeedsDisplay();
}

void Bar::drawBackground(GraphicsContext& context) const {
    drawBarBackground(context, bounds(), barStyle_, tintColor_);
}

void Bar::drawItem(GraphicsContext& context, const BarButtonItem& item, Rect rect,
                   bool pressed) const {
    drawBarButtonItem(context, item, rect, barStyle_, tintColor_, pressed);
}

void Bar::setPressed(std::shared_ptr<BarButtonItem> item) {
    // A redraw happens only when the pressed item actually changes.
    if (item != pressed_) {
        pressed_ = std::move(item);
        setNeedsDisplay();
    }
}

std::shared_ptr<BarButtonItem> Bar::buttonAt(Point point) const {
    // Disabled items never match; when rects overlap, the first in placedItems order wins.
    for (const auto& [item, rect] : placedItems()) {
        if (item->isEnabled() && rect.contains(point)) {
            return item;
        }
    }
    return nullptr;
}

AccessibilityContent Bar::accessibilityContent() {
    auto elements = accessibilityTexts();
    for (const auto& [item, rect] : placedItems()) {
        auto button =
            AccessibilityElement::make(AccessibilityRole::Button, item->accessibilityName(), rect,
                                       bindWeak(item, &BarButtonItem::sendAction));
        button.enabled = item->isEnabled();
        elements.push_back(std::move(button));
    }
    return {std::move(elements), true};
}

bool Bar::accessibilityPerformEscape() {
    for (const auto& [item, rect] : placedItems()) {
        auto system = item->systemItem();
        // Only the first enabled Done or Cancel item in placement order is pressed.
        bool closes = system == BarButtonSystemItem::Done || system == BarButtonSystemItem::Cancel;
        if (closes && item->isEnabled()) {
            // Holds the bar so it outlives the action, even if the action drops its other owners.
            auto protect = shared_from_this();
            item->sendAction();
            return true;
        }
    }
    return false;
}

void Bar::touchesBegan(const std::vector<Touch>& touches) {
    setPressed(touches.empty() ? nullptr : buttonAt(touches.front().locationInView(*this)));
}

void Bar::touchesEnded(const std::vector<Touch>& touches) {
    // The item is copied before the press is cleared, so the lit state is dropped even when no
    // action follows.
    auto pressed = pressed_;
    setPressed(nullptr);
    // There is no action when the list is empty, nothing was pressed, or the touch ends over
    // another item or over no item.
    if (touches.empty() || !pressed || buttonAt(touches.front().locationInView(*this)) != pressed) {
        return;
    }
    auto protect = shared_from_this();
    pressed->sendAction();
}

void Bar::touchesCancelled(const std::vector<Touch>&) {
    setPressed(nullptr);
}

}  // namespace kit
