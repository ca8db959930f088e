#pragma once

// Drawing operations over a cairo context in the view's y-down coordinates: paths (lines, arcs,
// arcs to a point, rectangles), clipping, fills and strokes, the state stack, transforms, images
// and linear gradients. A context is lent to `drawRect` and to image rendering; it does not own
// the cairo context. Main thread only.

#include <cairo.h>

#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform.h"

namespace kit {

class Image;

// Colour stops of a linear gradient; `locations` empty means evenly spaced.
struct Gradient {
    std::vector<Color> colors;
    std::vector<double> locations;
};

enum GradientDrawingOptions : unsigned {
    GradientDrawsBeforeStartLocation = 1,
    GradientDrawsAfterEndLocation = 2,
};

class GraphicsContext {
  public:
    explicit GraphicsContext(cairo_t* cr);
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    cairo_t* cairo() const { return cr_; }

    void saveGState();
    void restoreGState();
    void translateCTM(double tx, double ty);
    // A zero factor is ignored: it would make the context unusable.
    void scaleCTM(double sx, double sy);

    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    // A line towards the first tangent point, then an arc of `radius` that touches both the line
    // (current point → (x1, y1)) and the line ((x1, y1) → (x2, y2)).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    // An arc around (x, y) from `startAngle` to `endAngle`; angles grow clockwise on screen, and
    // `clockwise` (as the flag means in y-up space) runs towards decreasing angles.
    void addArc(double x, double y, double radius, double startAngle, double endAngle,
                bool clockwise);
    void addRect(Rect rect);
    // A closed rectangle with corners of `radius`, from the left edge's top downwards.
    void addRoundedRect(Rect rect, double radius);
    void closePath();

    // Intersects the clip with the current path and clears the path.
    void clip();
    void clipToRect(Rect rect);
    void fillPath();
    void strokePath();

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    const Color& fillColor() const { return state_.back().fill; }
    const Color& strokeColor() const { return state_.back().stroke; }
    void setLineWidth(double width);
    void setAlpha(double alpha);

    void fillRect(Rect rect);
    void fillEllipseInRect(Rect rect);

    // Draws the image upright, scaled to `rect` (as images draw themselves in views).
    void drawImage(Rect rect, const Image& image);
    // Draws the image the way the raw bitmap-drawing call does in a y-down context: upside down
    // within `rect`, so code that flips the context first gets it upright.
    void drawImageFlipped(Rect rect, const Image& image);

    void drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options);

  private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
    };
    void setSource(const Color& color);

    cairo_t* cr_;
    std::vector<State> state_{State{}};
};

}  // namespace kit
