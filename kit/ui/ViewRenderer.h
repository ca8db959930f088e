#pragma once

// Draws view trees with cairo: each view's `drawRect` output is kept in a backing store (at the
// target's device scale) and drawn again only after `setNeedsDisplay`, a change of size or scale,
// or the store's eviction; the tree is composed from the stores with the layers' presentation
// values (position, bounds, transform, opacity, background colour) and running transitions.
// Content larger than the screen is not stored but replayed from its recording. Parts outside
// the clip are skipped. Used by `Screen` and by view transitions for their snapshots. Main thread
// only.

#include <cairo.h>

#include <cstdint>

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform.h"
#include "kit/ui/BackingStore.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace kit {

// A view's drawing: the inked part of its bounds, stored, or recorded when too large to store;
// neither when it draws nothing.
struct ViewRenderCache {
    BackingStore store;
    CairoSurface recording;
    Rect rect;  // the inked area, in bounds coordinates
    bool inked = false;
    double scale = 0;  // the device scale it was drawn at
    // Changes whenever the drawing does; a frame's listing compares it (`Compositor`).
    uint64_t version = 0;
    // Where the view was in the last frame's listing (`Compositor`).
    uint64_t listedFrame = 0;
    size_t listedIndex = 0;
    // The layer's values and transform as listed in frame `shownFrame` (`Compositor`), so that
    // frame's drawing does not work them out again.
    LayerPresentation listedShown;
    AffineTransform listedTransform;
    uint64_t shownFrame = 0;

    bool isDrawn() const { return store.surface() || recording; }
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
    // Draws like `renderTree`, with the layer values each view was listed with in `frame`.
    static void renderListedTree(cairo_t* cr, View& view, double time, uint64_t frame);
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
    // Moves `cr`'s user space from the superview's bounds space to the layer's, as shown.
    static void applyLayerTransform(cairo_t* cr, const LayerPresentation& shown,
                                    const AffineTransform& transform);
    // The transform drawn for `shown`; false when the layer is not drawn at all (hidden by a
    // zero opacity, a degenerate transform or values that are not finite).
    static bool drawnTransform(const LayerPresentation& shown, AffineTransform& transform);
    // Draws the view's content again when it asked for it, was evicted or `target` has another
    // device scale; afterwards its cache is current.
    static void updateCache(View& view, cairo_surface_t* target);
    static bool isTransitionRunning(const View& view, double time);
    // The transition's progress, 0 to 1, with its curve applied.
    static double transitionProgress(const ViewTransition& transition, double time);

  private:
    // The layer's values and transform at `time`; false when it is not drawn.
    static bool shownValues(const View& view, double time, LayerPresentation& shown,
                            AffineTransform& transform);
    static void renderContents(cairo_t* cr, View& view, const Rect& bounds,
                               const std::optional<Color>& background, double time,
                               double opacity = 1);
    static void renderTransition(cairo_t* cr, View& view, const ViewTransition& transition,
                                 const Rect& bounds, const std::optional<Color>& background,
                                 double time);
    static void paintContent(cairo_t* cr, ViewRenderCache& cache, double opacity);

    // The frame `renderListedTree` draws; 0 outside it.
    static uint64_t listedFrame_;
};

}  // namespace kit
