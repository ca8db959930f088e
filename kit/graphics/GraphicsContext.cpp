/*
 * Translates path, clip, transform, fill, stroke, image and gradient calls onto a lent cairo
 * context. Cairo keeps one source, so fill colour, stroke colour and alpha live in `state_`, a
 * stack kept in step with cairo's save stack. Fills and strokes set the source from its top just
 * before painting, and images and gradients multiply in its alpha. Path calls extend cairo's
 * current path, which fills, strokes and clips consume.
 */
#include "kit/graphics/GraphicsContext.h"

#include <cmath>
#include <numbers>

#include "kit/graphics/Image.h"

namespace kit {

GraphicsContext::GraphicsContext(cairo_t* cr) : cr_(cr) {
    // Line width stays in cairo's own state, so cairo_save and cairo_restore carry it.
    cairo_set_line_width(cr_, 1);
}

void GraphicsContext::saveGState() {
    cairo_save(cr_);
    // Copying the top means colours and alpha set after a save are undone by its restore.
    state_.push_back(state_.back());
}

void GraphicsContext::restoreGState() {
    // The bottom entry is never popped, so an extra restore does nothing instead of unbalancing
    // cairo's stack.
    if (state_.size() > 1) {
        cairo_restore(cr_);
        state_.pop_back();
    }
}

void GraphicsContext::translateCTM(double tx, double ty) {
    cairo_translate(cr_, tx, ty);
}

void GraphicsContext::scaleCTM(double sx, double sy) {
    if (sx != 0 && sy != 0) {
        cairo_scale(cr_, sx, sy);
    }
}

void GraphicsContext::beginPath() {
    cairo_new_path(cr_);
}

void GraphicsContext::moveToPoint(double x, double y) {
    cairo_move_to(cr_, x, y);
}

void GraphicsContext::addLineToPoint(double x, double y) {
    cairo_line_to(cr_, x, y);
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    // With no current point there is nothing to round, so the call only moves to the corner.
    if (!cairo_has_current_point(cr_)) {
        cairo_move_to(cr_, x1, y1);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    // v1 runs from the corner back to the current point, v2 from the corner to the end.
    double v1x = x0 - x1, v1y = y0 - y1, v2x = x2 - x1, v2y = y2 - y1;
    double length1 = std::hypot(v1x, v1y), length2 = std::hypot(v2x, v2y);
    if (length1 == 0 || length2 == 0 || radius <= 0) {
        cairo_line_to(cr_, x1, y1);
        return;
    }
    v1x /= length1;
    v1y /= length1;
    v2x /= length2;
    v2y /= length2;
    double cross = v1x * v2y - v1y * v2x;
    double angle = std::acos(std::clamp(v1x * v2x + v1y * v2y, -1.0, 1.0));
    if (std::abs(cross) < 1e-12 || angle < 1e-12) {
        cairo_line_to(cr_, x1, y1);
        return;
    }
    // Example: current (0,0), corner (10,0), end (10,10), radius 2. The legs meet at π/2, so the
    // tangent points are (8,0) and (10,2), the centre is 2√2 along the bisector at (8,2), and the
    // arc runs from -π/2 to 0. The path ends at the second tangent point, not at (x2, y2).
    double tangentDistance = radius / std::tan(angle / 2);
    double t1x = x1 + v1x * tangentDistance, t1y = y1 + v1y * tangentDistance;
    double t2x = x1 + v2x * tangentDistance, t2y = y1 + v2y * tangentDistance;
    double bisectorX = v1x + v2x, bisectorY = v1y + v2y;
    double bisectorLength = std::hypot(bisectorX, bisectorY);
    double centerDistance = radius / std::sin(angle / 2);
    double cx = x1 + bisectorX / bisectorLength * centerDistance;
    double cy = y1 + bisectorY / bisectorLength * centerDistance;
    double startAngle = std::atan2(t1y - cy, t1x - cx);
    double endAngle = std::atan2(t2y - cy, t2x - cx);
    cairo_line_to(cr_, t1x, t1y);
    // The path turns the way (current → corner) × (corner → end) says: -cross of the legs.
    if (-cross > 0) {
        cairo_arc(cr_, cx, cy, radius, startAngle, endAngle);
    } else {
        cairo_arc_negative(cr_, cx, cy, radius, startAngle, endAngle);
    }
}

void GraphicsContext::addArc(double x, double y, double radius, double startAngle, double endAngle,
                             bool clockwise) {
    if (clockwise) {
        cairo_arc_negative(cr_, x, y, radius, startAngle, endAngle);
    } else {
        cairo_arc(cr_, x, y, radius, startAngle, endAngle);
    }
}

void GraphicsContext::addRect(Rect rect) {
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
}

void GraphicsContext::addRoundedRect(Rect rect, double radius) {
    // Each addArcToPoint ends at the next side's tangent point and the last returns to the start;
    // a radius of 0 gives plain lines to the corners.
    double left = rect.minX(), top = rect.minY(), right = rect.maxX(), bottom = rect.maxY();
    moveToPoint(left, top + radius);
    addArcToPoint(left, bottom, left + radius, bottom, radius);
    addArcToPoint(right, bottom, right, bottom - radius, radius);
    addArcToPoint(right, top, right - radius, top, radius);
    addArcToPoint(left, top, left, top + radius, radius);
    closePath();
}

void GraphicsContext::closePath() {
    cairo_close_path(cr_);
}

void GraphicsContext::clip() {
    cairo_clip(cr_);
}

void GraphicsContext::clipToRect(Rect rect) {
    cairo_new_path(cr_);
    addRect(rect);
    cairo_clip(cr_);
}

void GraphicsContext::setSource(const Color& color) {
    // The global alpha scales the colour's own: 0.5 under 0.4 paints at 0.2.
    cairo_set_source_rgba(cr_, color.red, color.green, color.blue,
                          color.alpha * state_.back().alpha);
}

void GraphicsContext::fillPath() {
    setSource(state_.back().fill);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

void GraphicsContext::strokePath() {
    setSource(state_.back().stroke);
    cairo_stroke(cr_);
}

void GraphicsContext::setFillColor(const Color& color) {
    state_.back().fill = color;
}

void GraphicsContext::setStrokeColor(const Color& color) {
    state_.back().stroke = color;
}

void GraphicsContext::setLineWidth(double width) {
    cairo_set_line_width(cr_, std::max(width, 0.0));
}

void GraphicsContext::setAlpha(double alpha) {
    state_.back().alpha = std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::fillRect(Rect rect) {
    cairo_new_path(cr_);
    addRect(rect);
    fillPath();
}

void GraphicsContext::fillEllipseInRect(Rect rect) {
    // An empty rectangle would need a zero scale, which cairo rejects as an invalid matrix.
    if (rect.isEmpty()) {
        return;
    }
    cairo_new_path(cr_);
    // Cairo keeps the path in device space, so the ellipse outlasts the restore while the scale
    // does not, and the fill runs under the caller's transform.
    cairo_save(cr_);
    cairo_translate(cr_, rect.midX(), rect.midY());
    cairo_scale(cr_, rect.width() / 2, rect.height() / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr_);
    fillPath();
}

namespace {

void paintImage(cairo_t* cr, const Image& image, double alpha) {
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    // Padding repeats edge pixels outward so scaling does not blend transparency into the border;
    // the clip keeps that padding from being painted.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
}

}  // namespace

void GraphicsContext::drawImage(Rect rect, const Image& image) {
    if (rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) {
        return;
    }
    // Within the save one unit is one image pixel: a 100 × 50 rectangle for a 200 × 100 image
    // scales by 0.5.
    cairo_save(cr_);
    cairo_translate(cr_, rect.x(), rect.y());
    cairo_scale(cr_, rect.width() / image.pixelWidth(), rect.height() / image.pixelHeight());
    paintImage(cr_, image, state_.back().alpha);
    cairo_restore(cr_);
}

void GraphicsContext::drawImageFlipped(Rect rect, const Image& image) {
    if (rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) {
        return;
    }
    cairo_save(cr_);
    // Translating to the bottom edge and negating y puts the first pixel row at the bottom.
    cairo_translate(cr_, rect.x(), rect.y() + rect.height());
    cairo_scale(cr_, rect.width() / image.pixelWidth(), -rect.height() / image.pixelHeight());
    paintImage(cr_, image, state_.back().alpha);
    cairo_restore(cr_);
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end,
                                         unsigned options) {
    double dx = end.x - start.x, dy = end.y - start.y;
    double length = std::hypot(dx, dy);
    if (gradient.colors.empty() || length == 0) {
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    size_t count = gradient.colors.size();
    for (size_t i = 0; i < count; ++i) {
        // Colours past the end of `locations` are spaced by index: three colours and no locations
        // give 0, 0.5 and 1.
        double location = i < gradient.locations.size() ? gradient.locations[i]
                          : count > 1                   ? double(i) / double(count - 1)
                                                        : 0;
        const Color& c = gradient.colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, location, c.red, c.green, c.blue,
                                          c.alpha * state_.back().alpha);
    }
    bool before = options & GradientDrawsBeforeStartLocation;
    bool after = options & GradientDrawsAfterEndLocation;
    cairo_pattern_set_extend(pattern, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(cr_);
    // Cairo does not save paths, so the caller's pending path is lost here.
    cairo_new_path(cr_);
    // With only one side extended, the other side is cut off along the line through its end.
    if (before != after) {
        // The clip is a quadrilateral from the perpendicular through `edge`, `far` to each side of
        // the axis and `far` along it towards the kept side.
        double ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
        constexpr double far = 1e6;
        Point edge = after ? start : end;
        double direction = after ? 1 : -1;
        cairo_move_to(cr_, edge.x + nx * far, edge.y + ny * far);
        cairo_line_to(cr_, edge.x + nx * far + direction * ux * far,
                      edge.y + ny * far + direction * uy * far);
        cairo_line_to(cr_, edge.x - nx * far + direction * ux * far,
                      edge.y - ny * far + direction * uy * far);
        cairo_line_to(cr_, edge.x - nx * far, edge.y - ny * far);
        cairo_close_path(cr_);
        cairo_clip(cr_);
    }
    cairo_set_source(cr_, pattern);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

}  // namespace kit
