#pragma once

// Drawing shared by the toolbar and the navigation bar: the bar's glossy background for a bar
// style or tint colour, and bar button items (images, system glyphs, bordered title buttons).
// Free functions; main thread only.

#include <optional>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

namespace kit {

class BarButtonItem;
class GraphicsContext;

// The platform's bar styles and their values.
enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

// The colour bar items are drawn on: the tint, or the style's base colour.
Color barBaseColor(BarStyle style, const std::optional<Color>& tint);
void drawBarBackground(GraphicsContext& context, Rect rect, BarStyle style,
                       const std::optional<Color>& tint);
// The width an item takes on a bar when it does not set one; 0 for a flexible space.
double naturalWidthOfItem(const BarButtonItem& item);
// Draws `item` centred in `rect`; a pressed item is drawn lit, a disabled one faded.
void drawBarButtonItem(GraphicsContext& context, const BarButtonItem& item, Rect rect,
                       BarStyle style, const std::optional<Color>& tint, bool pressed);

}  // namespace kit
