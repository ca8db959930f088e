#pragma once

/// \file
/// Points, sizes and rectangles in points (y grows downwards), with the platform's rectangle rules:
/// a rectangle contains a point when the point lies on or after its left and top edges and before
/// its right and bottom edges. Plain values; any thread.

#include <algorithm>
#include <cmath>

namespace kit {

/// A location in points (y grows downwards).
struct Point {
    ///@{
    /// A coordinate.
    double x = 0, y = 0;
    ///@}
    /// Equal when both coordinates are.
    bool operator==(const Point&) const = default;
};

/// A width and a height, which may be negative.
struct Size {
    ///@{
    /// An extent.
    double width = 0, height = 0;
    ///@}
    /// Equal when both extents are.
    bool operator==(const Size&) const = default;
};

/// A rectangle: an origin and a size, which may be negative (see `standardized`).
struct Rect {
    Point origin;  ///< The corner the size is measured from.
    Size size;     ///< The extents from the origin.

    /// The rectangle at (x, y) with this width and height.
    static Rect make(double x, double y, double width, double height) {
        return {{x, y}, {width, height}};
    }
    /// The smallest rectangle holding the points `first` to `last` (at least one).
    static Rect bounding(const Point* first, const Point* last) {
        double left = first->x, right = left, top = first->y, bottom = top;
        for (const Point* p = first; p != last; ++p) {
            left = std::min(left, p->x);
            right = std::max(right, p->x);
            top = std::min(top, p->y);
            bottom = std::max(bottom, p->y);
        }
        return make(left, top, right - left, bottom - top);
    }

    ///@{
    /// The origin's coordinate or the size's extent.
    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    ///@}
    ///@{
    /// The smallest, largest and middle coordinate of the area along x or y.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double midX() const { return origin.x + size.width / 2; }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midY() const { return origin.y + size.height / 2; }
    ///@}
    /// The middle point.
    Point center() const { return {midX(), midY()}; }

    /// A rectangle with non-negative width and height covering the same area.
    Rect standardized() const { return make(minX(), minY(), maxX() - minX(), maxY() - minY()); }
    /// True when the rectangle has no area: its width or height is 0.
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    /// True when `p` lies on or after the left and top edges and before the right and bottom ones.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    /// True when `r` has an area and lies wholly inside this rectangle.
    bool containsRect(const Rect& r) const {
        return !r.isEmpty() && r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() &&
               r.maxY() <= maxY();
    }
    /// True when both have an area and share some of it.
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() &&
               minY() < r.maxY() && r.minY() < maxY();
    }
    /// The common area, or an empty rectangle at the origin when there is none.
    Rect intersection(const Rect& r) const {
        if (!intersects(r)) {
            return {};
        }
        double left = std::max(minX(), r.minX()), top = std::max(minY(), r.minY());
        return make(left, top, std::min(maxX(), r.maxX()) - left, std::min(maxY(), r.maxY()) - top);
    }
    /// The smallest rectangle holding both; an empty rectangle does not count.
    Rect unionWith(const Rect& r) const {
        if (isEmpty()) {
            return r.standardized();
        }
        if (r.isEmpty()) {
            return standardized();
        }
        double left = std::min(minX(), r.minX()), top = std::min(minY(), r.minY());
        return make(left, top, std::max(maxX(), r.maxX()) - left, std::max(maxY(), r.maxY()) - top);
    }
    /// The rectangle moved by dx and dy.
    Rect offsetBy(double dx, double dy) const {
        return make(origin.x + dx, origin.y + dy, size.width, size.height);
    }
    /// Shrinks by dx on the left and right and dy on the top and bottom (grows when negative).
    Rect insetBy(double dx, double dy) const {
        Rect r = standardized();
        return make(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx,
                    r.size.height - 2 * dy);
    }
    /// The smallest rectangle with integral edges that holds this one.
    Rect integral() const {
        Rect r = standardized();
        double left = std::floor(r.minX()), top = std::floor(r.minY());
        return make(left, top, std::ceil(r.maxX()) - left, std::ceil(r.maxY()) - top);
    }
    /// Equal when origin and size are.
    bool operator==(const Rect&) const = default;
};

}  // namespace kit
