#pragma once

// A set of whole pixels as a union of integer rectangles (over cairo's region), for the parts of
// a frame that changed. Move-only; main thread only.

#include <cairo.h>

#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    // The smallest pixel rectangle holding `rect`; empty for an empty or non-finite rectangle.
    static PixelRect enclosing(const Rect& rect);
    bool isEmpty() const { return width <= 0 || height <= 0; }
    PixelRect intersection(const PixelRect& other) const;
    // The smallest pixel rectangle holding both; an empty one does not count.
    PixelRect unionWith(const PixelRect& other) const;
    bool operator==(const PixelRect&) const = default;
};

class Region {
  public:
    Region();
    ~Region();
    Region(Region&& other) noexcept;
    Region& operator=(Region&& other) noexcept;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    void add(const PixelRect& rect);
    void clear();
    bool isEmpty() const;
    PixelRect extents() const;
    std::vector<PixelRect> rects() const;
    // True when every pixel of `rect` is in the region.
    bool contains(const PixelRect& rect) const;
    // Restricts `cr`'s drawing to the region's pixels, given in the target's device pixels.
    void clip(cairo_t* cr) const;

  private:
    cairo_region_t* region_;
};

}  // namespace kit
