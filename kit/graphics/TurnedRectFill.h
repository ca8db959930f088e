#pragma once

// Fills a rectangle that the current transform turns by other than a right angle straight into an
// image target's pixels, each pixel covered by the exact share of its area the rectangle takes.
// cairo's general path filler costs several times more for the small turned rectangles of
// animated layers. Main thread only (one scratch buffer).

#include <cairo.h>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

namespace kit {

// Fills `rect` (user space of `cr`) with `color` over what is there, within the clip, and returns
// true; or draws nothing and returns false where cairo's fill should be used instead: a rectangle
// the transform keeps axis-aligned (cairo fills those fast and exactly), a target other than an
// ARGB32 image, an operator other than OVER, a clip that is not whole device pixels, or a
// rectangle over 4096 device pixels across.
bool fillTurnedRect(cairo_t* cr, const Rect& rect, const Color& color);

}  // namespace kit
