/*
 * Snaps point rectangles outward to whole pixels and collects them in a cairo region that can be
 * queried, listed or applied as a clip. `enclosing` clamps coordinates to kLimit so later edge
 * sums fit in an int. Region owns its cairo_region_t and hands it over on move.
 */
#include "kit/graphics/Region.h"

#include <limits>
#include <utility>

namespace kit {

namespace {

// Pixel coordinates cairo can hold, with room for a width added to them.
constexpr double kLimit = std::numeric_limits<int>::max() / 4;

int clampedPixel(double value) {
    return int(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

PixelRect PixelRect::enclosing(const Rect& rect) {
    // The sum is non-finite when any part is NaN or infinite, which floor and the int conversion
    // cannot take.
    if (rect.isEmpty() || !std::isfinite(rect.x() + rect.y() + rect.width() + rect.height())) {
        return {};
    }
    // Edges round outward: (0.5, 1.2, 2 × 3) becomes (0, 1, 3 × 4).
    int left = clampedPixel(std::floor(rect.minX())), top = clampedPixel(std::floor(rect.minY()));
    int right = clampedPixel(std::ceil(rect.maxX())), bottom = clampedPixel(std::ceil(rect.maxY()));
    return {left, top, right - left, bottom - top};
}

PixelRect PixelRect::intersection(const PixelRect& other) const {
    int left = std::max(x, other.x), top = std::max(y, other.y);
    int right = std::min(x + width, other.x + other.width);
    int bottom = std::min(y + height, other.y + other.height);
    // Rectangles that only touch share no pixels and give the default rectangle.
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

PixelRect PixelRect::unionWith(const PixelRect& other) const {
    if (isEmpty()) {
        return other;
    }
    if (other.isEmpty()) {
        return *this;
    }
    int left = std::min(x, other.x), top = std::min(y, other.y);
    int right = std::max(x + width, other.x + other.width);
    int bottom = std::max(y + height, other.y + other.height);
    return {left, top, right - left, bottom - top};
}

Region::Region() : region_(cairo_region_create()) {}

Region::~Region() {
    if (region_) {
        cairo_region_destroy(region_);
    }
}

Region::Region(Region&& other) noexcept : region_(std::exchange(other.region_, nullptr)) {}

// Swapping hands this region's old handle to `other`, whose destructor frees it.
Region& Region::operator=(Region&& other) noexcept {
    std::swap(region_, other.region_);
    return *this;
}

void Region::add(const PixelRect& rect) {
    if (rect.isEmpty()) {
        return;
    }
    cairo_rectangle_int_t r{rect.x, rect.y, rect.width, rect.height};
    // cairo merges the rectangle in, so overlaps and duplicates add no area twice.
    cairo_region_union_rectangle(region_, &r);
}

void Region::clear() {
    cairo_region_t* empty = cairo_region_create();
    cairo_region_destroy(region_);
    region_ = empty;
}

bool Region::isEmpty() const {
    return cairo_region_is_empty(region_);
}

PixelRect Region::extents() const {
    cairo_rectangle_int_t r;
    cairo_region_get_extents(region_, &r);
    return {r.x, r.y, r.width, r.height};
}

std::vector<PixelRect> Region::rects() const {
    std::vector<PixelRect> rects;
    // cairo keeps the region as non-overlapping bands, so one added rectangle may come back split
    // into several.
    int count = cairo_region_num_rectangles(region_);
    rects.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region_, i, &r);
        rects.push_back({r.x, r.y, r.width, r.height});
    }
    return rects;
}

bool Region::contains(const PixelRect& rect) const {
    cairo_rectangle_int_t r{rect.x, rect.y, rect.width, rect.height};
    // Only full containment counts; a partial overlap gives false.
    return cairo_region_contains_rectangle(region_, &r) == CAIRO_REGION_OVERLAP_IN;
}

void Region::clip(cairo_t* cr) const {
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
    cairo_save(cr);
    // The region is in device pixels: resetting the matrix and dividing out the device scale makes
    // one user unit one pixel, so at scale 2 pixel x 10 maps to 5 units and back to pixel 10.
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / scaleX, 1 / scaleY);
    cairo_new_path(cr);
    int count = cairo_region_num_rectangles(region_);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region_, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // The path survives the restore in device space, so the clip lands in the caller's state; an
    // empty region clips everything away.
    cairo_restore(cr);
    cairo_clip(cr);
}

}  // namespace kit
