#pragma once

// The bar at the top of a screen: the top navigation item's title in the middle and its left and
// right buttons at the ends, in a bar style or tint colour. A touch that ends on the enabled
// button it began on sends that button's action. Owns its items; main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"
#include "kit/ui/controls/BarDrawing.h"

namespace kit {

class BarButtonItem;
class NavigationItem;

class NavigationBar : public View {
  public:
    static std::shared_ptr<NavigationBar> create(Rect frame);

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const;
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> tint);

    // Where the top item's left or right button lies, in bounds coordinates (empty without one).
    Rect leftButtonRect() const;
    Rect rightButtonRect() const;

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

  protected:
    explicit NavigationBar(Rect frame) : View(frame) {}

  private:
    static constexpr double kMargin = 5;
    std::shared_ptr<BarButtonItem> buttonAt(Point point) const;
    void setPressed(std::shared_ptr<BarButtonItem> item);

    std::vector<std::shared_ptr<NavigationItem>> items_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tintColor_;
    std::shared_ptr<BarButtonItem> pressed_;
};

}  // namespace kit
