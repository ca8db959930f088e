#pragma once

// Draws view trees with cairo: each view's `drawRect` output is cached per view and redrawn only
// after `setNeedsDisplay`; the tree is composed with the layers' presentation values (position,
// bounds, transform, opacity, background colour) and running transitions. Used by `Screen` and by
// view transitions for their snapshots. Main thread only.

#include <cairo.h>

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform.h"
#include "kit/ui/View.h"

namespace kit {

// A view's cached drawing: the drawn part of its bounds, or nothing when it draws nothing, in
// device pixels at `scale` pixels per point (the device scale of the surface it was drawn for).
struct ViewRenderCache {
    CairoSurface surface;
    Rect rect;  // the area the surface covers, in bounds coordinates
    double scale = 1;
};

// A view transition in flight: the picture before the change, shown until it turns away.
struct ViewTransition {
    ViewAnimationTransition kind = ViewAnimationTransition::None;
    CairoSurface before;
    Rect beforeBounds;
    double start = 0;
    double duration = 0;
    ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
};

class ViewRenderer {
  public:
    // The largest width or height, in pixels, of a view's cached drawing.
    static constexpr int kMaxCacheSide = 2048;

    // Draws `view` and its subviews into `cr`, whose user space is the superview's bounds space.
    static void renderTree(cairo_t* cr, View& view, double time);
    // The view's own picture (background, drawing, subviews) over its bounds, in device pixels at
    // the screen's scale (the surface's device scale).
    static CairoSurface snapshot(View& view, double time);
    // True while an animation or transition in the tree still changes what is drawn.
    static bool isAnimating(const View& view, double time);
    // The 2-D transform drawn for a layer of `size` with the 3-D `transform` about its anchor:
    // exact without perspective; with perspective, the affine map closest (least squares) to
    // where the layer's corners are projected, since affine compositing cannot draw a
    // perspective. A layer reaching behind the eye gets a degenerate transform (not drawn).
    static AffineTransform projectedAffine(const Transform3D& transform, Size size,
                                           Point anchor = {0.5, 0.5});

  private:
    static void renderContents(cairo_t* cr, View& view, const Rect& bounds,
                               const std::optional<Color>& background, double time,
                               double opacity = 1);
    static void renderTransition(cairo_t* cr, View& view, const ViewTransition& transition,
                                 const Rect& bounds, const std::optional<Color>& background,
                                 double time);
    // Redraws the view's cache when it asked for display or `cr` draws at another scale.
    static void updateCache(View& view, cairo_t* cr);
    static void drawCache(ViewRenderCache& cache, cairo_surface_t* recording, const Rect& inked,
                          double scale);
};

}  // namespace kit
