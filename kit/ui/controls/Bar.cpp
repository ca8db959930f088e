#include "kit/ui/controls/Bar.h"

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

}  // namespace kit
