#pragma once

// Drawing shared by alerts and action sheets: the alert's translucent blue box, the sheet's dark
// background and their buttons. Free functions;
// main thread only.

#include <string_view>

#include "kit/graphics/Geometry.h"

namespace kit {

class GraphicsContext;

void drawAlertBox(GraphicsContext& context, Rect rect);
void drawAlertButton(GraphicsContext& context, Rect rect, std::string_view title, bool isCancel,
                     bool pressed);
void drawSheetBackground(GraphicsContext& context, Rect rect);
void drawSheetButton(GraphicsContext& context, Rect rect, std::string_view title, bool isCancel,
                     bool pressed);

}  // namespace kit
