#pragma once

// The pixels of an ARGB image surface (cairo's premultiplied 32-bit words), copied row by row,
// for comparing what hosts show. An empty picture for a null surface. Header-only.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace velmo::test {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;

    explicit Pixels(cairo_surface_t* surface) {
        if (!surface) {
            return;
        }
        cairo_surface_flush(surface);
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
        for (int y = 0; y < height; ++y) {
            auto* row =
                reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                  y * cairo_image_surface_get_stride(surface));
            argb.insert(argb.end(), row, row + width);
        }
    }
    uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// How many pixels of two pictures of one size differ, leaving out those inside `excluded`
// (rectangles in pixels); -1 when the sizes differ.
inline long differingPixels(const Pixels& a, const Pixels& b,
                            const std::vector<kit::Rect>& excluded = {}) {
    if (a.width != b.width || a.height != b.height) {
        return -1;
    }
    long differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            kit::Point center{x + 0.5, y + 0.5};
            bool skipped = false;
            for (const auto& rect : excluded) {
                skipped = skipped || rect.contains(center);
            }
            differing += !skipped && a.at(x, y) != b.at(x, y);
        }
    }
    return differing;
}

}  // namespace velmo::test
