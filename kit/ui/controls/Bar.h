#pragma once

// What the toolbar and the navigation bar share: a view with a bar style and an optional tint
// colour, a change of either redrawing it, the drawing of its glossy background and of bar
// button items in that style and tint, and the pressing of its items: the item under a touch's
// start is lit, and sends its action when the touch ends still on it. To a screen reader its
// items are buttons; Escape presses its Done or Cancel item. Made only as one of those bars; main
// thread only.

#include <memory>
#include <optional>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"
#include "kit/ui/controls/BarDrawing.h"

namespace kit {

class BarButtonItem;

class Bar : public View {
  public:
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> tint);

    AccessibilityContent accessibilityContent() override;
    bool accessibilityPerformEscape() override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

  protected:
    explicit Bar(Rect frame) : View(frame) {}

    // Fills the bounds with the bar's background.
    void drawBackground(GraphicsContext& context) const;
    // Draws `item` centred in `rect`; a pressed item lit, a disabled one faded.
    void drawItem(GraphicsContext& context, const BarButtonItem& item, Rect rect,
                  bool pressed) const;
    struct PlacedItem {
        std::shared_ptr<BarButtonItem> item;
        Rect rect;
    };
    // The bar's items that are not spaces, where they lie (bounds coordinates).
    virtual std::vector<PlacedItem> placedItems() const = 0;
    // What a screen reader reads on the bar besides its items (a title).
    virtual std::vector<AccessibilityElement> accessibilityTexts() const { return {}; }
    // The enabled, pressable item under `point` (bounds coordinates), if any.
    std::shared_ptr<BarButtonItem> buttonAt(Point point) const;
    bool isPressed(const std::shared_ptr<BarButtonItem>& item) const {
        return item && item == pressed_;
    }
    // Ends any press without an action (the items changed).
    void releasePress() { pressed_ = nullptr; }

  private:
    void setPressed(std::shared_ptr<BarButtonItem> item);

    std::shared_ptr<BarButtonItem> pressed_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tintColor_;
};

}  // namespace kit
