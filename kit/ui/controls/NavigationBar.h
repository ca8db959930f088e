#pragma once

// The bar at the top of a screen: the top navigation item's title in the middle and its left and
// right buttons at the ends, in a bar style or tint colour. A touch that ends on the enabled
// button it began on sends that button's action. Owns its items; main thread only.

#include <memory>
#include <vector>

#include "kit/ui/controls/Bar.h"

namespace kit {

class BarButtonItem;
class NavigationItem;

class NavigationBar : public Bar {
  public:
    static std::shared_ptr<NavigationBar> create(Rect frame);

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const;

    // Where the top item's left or right button lies, in bounds coordinates (empty without one).
    Rect leftButtonRect() const;
    Rect rightButtonRect() const;

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    explicit NavigationBar(Rect frame) : Bar(frame) {}

  private:
    static constexpr double kMargin = 5;
    std::vector<PlacedItem> placedItems() const override;
    std::vector<AccessibilityElement> accessibilityTexts() const override;

    std::vector<std::shared_ptr<NavigationItem>> items_;
};

}  // namespace kit
