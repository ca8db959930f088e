#pragma once

// What the toolbar and the navigation bar share: a view with a bar style and an optional tint
// colour, a change of either redrawing it, and the drawing of its glossy background and of bar
// button items in that style and tint. Made only as one of those bars; main thread only.

#include <optional>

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

  protected:
    explicit Bar(Rect frame) : View(frame) {}

    // Fills the bounds with the bar's background.
    void drawBackground(GraphicsContext& context) const;
    // Draws `item` centred in `rect`; a pressed item lit, a disabled one faded.
    void drawItem(GraphicsContext& context, const BarButtonItem& item, Rect rect,
                  bool pressed) const;

  private:
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tintColor_;
};

}  // namespace kit
