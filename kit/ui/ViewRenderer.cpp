/*
 * Draws a view tree with cairo in two stages. `updateCache` records a view's `drawRect` output and
 * keeps its inked part as a bitmap or, when too large, as the recording itself. `renderTree` then
 * places each layer by its presentation values, groups it when partial opacity would let its parts
 * show through each other, and paints background, cache and subviews, or a running transition
 * instead. Perspective transforms are reduced to their nearest affine map, and `renderListedTree`
 * lets views reuse layer values stamped for one frame.
 */
#include "kit/ui/ViewRenderer.h"

#include <cmath>

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/TurnedRectFill.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    // cairo's argument order takes a, b, c, d as xx, yx, xy, yy, so a point maps to (a*x + c*y +
    // tx, b*x + d*y + ty).
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// A transform that squashes everything to a line or a point draws nothing, and one with a
// component that is not finite would put the cairo context into an error state.
bool isDrawable(const AffineTransform& t) {
    // Summing the components lets one isfinite call catch any NaN or infinity; the determinant is
    // checked on its own because its products can overflow while every component is finite.
    return std::abs(t.a * t.d - t.b * t.c) > 1e-12 &&
           std::isfinite(t.a + t.b + t.c + t.d + t.tx + t.ty) &&
           std::isfinite(t.a * t.d - t.b * t.c);
}

bool isFinite(const LayerPresentation& shown) {
    const Rect& b = shown.bounds;
    return std::isfinite(shown.position.x + shown.position.y + b.x() + b.y() + b.width() +
                         b.height() + shown.opacity);
}

void fillBackground(cairo_t* cr, const Rect& bounds, const std::optional<Color>& background) {
    if (!background || background->alpha <= 0) {
        return;
    }
    if (fillTurnedRect(cr, bounds, *background)) {
        return;
    }
    cairo_set_source_rgba(cr, background->red, background->green, background->blue,
                          background->alpha);
    cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
    cairo_fill(cr);
}

double deviceScale(cairo_surface_t* target) {
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    return std::max(scaleX, scaleY);
}

// Content is stored when it is no larger than the screen; larger content is replayed.
bool fitsBackingStore(const Rect& inked) {
    Rect screen = Screen::main().bounds();
    // Both sides must be within kMaxCacheSide and the area within the screen's; on a 320 by 480
    // screen (153,600) a 400 by 400 inked area (160,000) is replayed, not stored.
    return inked.width() <= ViewRenderer::kMaxCacheSide &&
           inked.height() <= ViewRenderer::kMaxCacheSide &&
           inked.width() * inked.height() <= screen.width() * screen.height();
}

// False when nothing of `rect` (user space) can show through the current clip.
bool isInClip(cairo_t* cr, const Rect& rect) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // Clip extents are a bounding box, so a rect that meets only an empty corner of that box still
    // counts as in the clip.
    return rect.intersects(Rect::make(x1, y1, x2 - x1, y2 - y1));
}

uint64_t nextContentVersion() {
    static uint64_t version = 0;
    return ++version;
}

}  // namespace

uint64_t ViewRenderer::listedFrame_ = 0;

double ViewRenderer::transitionProgress(const ViewTransition& transition, double time) {
    if (transition.duration <= 0) {
        return time >= transition.start ? 1 : 0;
    }
    // With start 1.0 and duration 0.5, time 1.25 gives 0.5 before the curve; earlier or later
    // times clamp to 0 or 1.
    double linear = std::clamp((time - transition.start) / transition.duration, 0.0, 1.0);
    switch (transition.curve) {
        case ViewAnimationCurve::EaseIn:
            return MediaTimingFunction::easeIn().evaluate(linear);
        case ViewAnimationCurve::EaseOut:
            return MediaTimingFunction::easeOut().evaluate(linear);
        case ViewAnimationCurve::Linear:
            return linear;
        case ViewAnimationCurve::EaseInOut:
            break;
    }
    return MediaTimingFunction::easeInEaseOut().evaluate(linear);
}

bool ViewRenderer::isTransitionRunning(const View& view, double time) {
    const ViewTransition* transition = view.transition_.get();
    // A transition counts as running before its start as well, until start plus duration.
    return transition && time < transition->start + transition->duration;
}

AffineTransform ViewRenderer::projectedAffine(const Transform3D& t, Size size, Point anchor) {
    if (t.m14 == 0 && t.m24 == 0 && t.m44 == 1) {
        return t.affine();
    }
    // Where the perspective divide sends the corners of the layer (about its anchor), and the
    // affine map that lands nearest to them in the least-squares sense. The fit is made about the
    // layer's centre, where the normal equations are diagonal (each coefficient one quotient),
    // then moved back to the anchor.
    double halfWidth = size.width / 2, halfHeight = size.height / 2;
    // The layer's centre relative to its anchor: (0, 0) for the default anchor, (50, 20) for
    // anchor (0, 0) on a 100 by 40 layer.
    Point centre{(0.5 - anchor.x) * size.width, (0.5 - anchor.y) * size.height};
    const Point corners[] = {{-halfWidth, -halfHeight},
                             {halfWidth, -halfHeight},
                             {halfWidth, halfHeight},
                             {-halfWidth, halfHeight}};
    double sumXX = 0, sumYY = 0;
    AffineTransform fit{0, 0, 0, 0, 0, 0};
    for (const Point& p : corners) {
        double x = p.x + centre.x, y = p.y + centre.y;
        double w = x * t.m14 + y * t.m24 + t.m44;
        // Written as a negated comparison so a NaN w is rejected too.
        if (!(w > 1e-9)) {
            return {0, 0, 0, 0, 0, 0};  // part of the layer is behind the eye: not drawn
        }
        double u = (x * t.m11 + y * t.m21 + t.m41) / w;
        double v = (x * t.m12 + y * t.m22 + t.m42) / w;
        // The corners are symmetric about the centre, so sums of p.x, p.y and p.x*p.y vanish; each
        // coefficient is then its sum divided by sumXX or sumYY, and each offset the mean of the
        // four projected corners.
        sumXX += p.x * p.x;
        sumYY += p.y * p.y;
        fit.a += u * p.x;
        fit.c += u * p.y;
        fit.tx += u / 4;
        fit.b += v * p.x;
        fit.d += v * p.y;
        fit.ty += v / 4;
    }
    // A zero width or height leaves the divisors zero; the matrix is then divided through by m44
    // alone, or the layer dropped when m44 is not positive.
    if (sumXX == 0 || sumYY == 0) {
        double w = t.m44;
        return w > 1e-9 ? AffineTransform{t.m11 / w, t.m12 / w, t.m21 / w,
                                          t.m22 / w, t.m41 / w, t.m42 / w}
                        : AffineTransform{0, 0, 0, 0, 0, 0};
    }
    fit.a /= sumXX;
    fit.b /= sumXX;
    fit.c /= sumYY;
    fit.d /= sumYY;
    // The fit maps points about the centre; points about the anchor first move to the centre.
    fit.tx -= fit.a * centre.x + fit.c * centre.y;
    fit.ty -= fit.b * centre.x + fit.d * centre.y;
    return fit;
}

void ViewRenderer::updateCache(View& view, cairo_surface_t* target) {
    auto& cache = view.renderCache_;
    if (!cache) {
        cache = std::make_unique<ViewRenderCache>();
    }
    double scale = deviceScale(target);
    // A cache marked inked that holds neither bitmap nor recording has lost its drawing and is
    // drawn again.
    bool evicted = cache->inked && !cache->isDrawn();
    if (!view.needsDisplay_ && cache->scale == scale && !evicted) {
        return;
    }
    // Only a content or scale change takes a new version; a redraw after eviction reproduces the
    // same picture and keeps its version.
    if (view.needsDisplay_ || cache->scale != scale) {
        cache->version = nextContentVersion();
    }
    view.needsDisplay_ = false;
    cache->scale = scale;
    // Old contents go before any early return, so empty or non-finite bounds leave inked false and
    // the next call does not mistake the cache for evicted.
    cache->store.release();
    cache->recording.reset();
    cache->inked = false;
    Rect bounds = view.bounds_;
    if (bounds.isEmpty() ||
        !std::isfinite(bounds.x() + bounds.y() + bounds.width() + bounds.height())) {
        return;
    }
    // Record first, so a view that draws nothing costs no bitmap and a large one only the part
    // it inks.
    cairo_rectangle_t extents{bounds.x(), bounds.y(), bounds.width(), bounds.height()};
    CairoSurface recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
    {
        CairoContext cr(recording.get());
        GraphicsContext context(cr.get());
        view.drawRect(context, bounds);
    }
    double inkX, inkY, inkWidth, inkHeight;
    cairo_recording_surface_ink_extents(recording.get(), &inkX, &inkY, &inkWidth, &inkHeight);
    Rect inked = Rect::make(inkX, inkY, inkWidth, inkHeight).intersection(bounds).integral();
    if (inked.isEmpty()) {
        return;
    }
    cache->inked = true;
    cache->rect = inked;
    if (!fitsBackingStore(inked)) {
        cache->recording = std::move(recording);
        return;
    }
    // When allocation fails the cache stays inked with neither bitmap nor recording, which the
    // next call treats as evicted and retries.
    if (!cache->store.allocate(target, inked)) {
        return;
    }
    CairoContext cr(cache->store.surface());
    // Offsetting by minus the inked origin puts that corner at the bitmap's origin; paintContent
    // places it back at cache.rect's origin.
    cairo_set_source_surface(cr.get(), recording.get(), -inked.x(), -inked.y());
    cairo_paint(cr.get());
}

void ViewRenderer::paintContent(cairo_t* cr, ViewRenderCache& cache, double opacity) {
    if (cache.store.surface()) {
        cache.store.markComposited();
        cairo_set_source_surface(cr, cache.store.surface(), cache.rect.x(), cache.rect.y());
        cairo_paint_with_alpha(cr, opacity);
    } else if (cache.recording) {
        cairo_save(cr);
        // The recording spans the whole bounds in bounds coordinates, so it is replayed at offset
        // 0 and clipped to the inked rect, covering what a stored bitmap would.
        cairo_rectangle(cr, cache.rect.x(), cache.rect.y(), cache.rect.width(),
                        cache.rect.height());
        cairo_clip(cr);
        cairo_set_source_surface(cr, cache.recording.get(), 0, 0);
        cairo_paint_with_alpha(cr, opacity);
        cairo_restore(cr);
    }
}

void ViewRenderer::renderContents(cairo_t* cr, View& view, const Rect& bounds,
                                  const std::optional<Color>& background, double time,
                                  double opacity) {
    // Outside the clip the background and drawing are skipped and the cache is not refreshed, but
    // subviews are still visited since they can lie outside this view's bounds.
    if (isInClip(cr, bounds)) {
        fillBackground(cr, bounds,
                       background
                           ? std::optional(background->withAlpha(background->alpha * opacity))
                           : std::nullopt);
        updateCache(view, cairo_get_group_target(cr));
        paintContent(cr, *view.renderCache_, opacity);
    }
    for (size_t i = 0; i < view.subviews_.size(); ++i) {
        // Indexing with a held shared_ptr, instead of an iterator, keeps the loop and the subview
        // valid if drawing changes the list.
        std::shared_ptr<View> subview = view.subviews_[i];
        renderTree(cr, *subview, time);
    }
}

void ViewRenderer::renderTransition(cairo_t* cr, View& view, const ViewTransition& transition,
                                    const Rect& bounds, const std::optional<Color>& background,
                                    double time) {
    double progress = transitionProgress(transition, time);
    if (transition.kind == ViewAnimationTransition::CurlUp ||
        transition.kind == ViewAnimationTransition::CurlDown) {
        renderContents(cr, view, bounds, background, time);
        if (transition.before) {
            cairo_set_source_surface(cr, transition.before.get(), transition.beforeBounds.x(),
                                     transition.beforeBounds.y());
            cairo_paint_with_alpha(cr, 1 - progress);
        }
        return;
    }
    // A flip turns the old picture edge-on during the first half and the new one back during
    // the second: a horizontal scale through zero about the centre.
    bool showBefore = progress < 0.5;
    // Progress 0.25 draws the old picture at horizontal scale 0.5 and 0.75 the new one at 0.5;
    // near 0.5 the scale is about 0 and nothing is drawn.
    double scale = showBefore ? 1 - 2 * progress : 2 * progress - 1;
    if (scale < 1e-6) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, bounds.midX(), 0);
    cairo_scale(cr, scale, 1);
    cairo_translate(cr, -bounds.midX(), 0);
    if (!showBefore) {
        renderContents(cr, view, bounds, background, time);
    } else if (transition.before) {
        cairo_set_source_surface(cr, transition.before.get(), transition.beforeBounds.x(),
                                 transition.beforeBounds.y());
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

bool ViewRenderer::drawnTransform(const LayerPresentation& shown, AffineTransform& transform) {
    if (!isFinite(shown)) {
        return false;
    }
    transform = projectedAffine(shown.transform, shown.bounds.size, shown.anchorPoint);
    return shown.opacity > 0 && isDrawable(transform);
}

void ViewRenderer::applyLayerTransform(cairo_t* cr, const LayerPresentation& shown,
                                       const AffineTransform& transform) {
    // cairo applies the last call first: a bounds point is taken relative to the anchor,
    // transformed, then moved to the position. With bounds (0, 0, 100, 40), anchor (0.5, 0.5),
    // position (200, 100) and identity, point (50, 20) lands on (200, 100).
    cairo_translate(cr, shown.position.x, shown.position.y);
    cairo_matrix_t matrix = toCairo(transform);
    cairo_transform(cr, &matrix);
    cairo_translate(cr, -shown.bounds.x() - shown.bounds.width() * shown.anchorPoint.x,
                    -shown.bounds.y() - shown.bounds.height() * shown.anchorPoint.y);
}

void ViewRenderer::renderTree(cairo_t* cr, View& view, double time) {
    if (view.hidden_) {
        return;
    }
    auto protect = view.shared_from_this();
    LayerPresentation shown;
    AffineTransform transform;
    if (!shownValues(view, time, shown, transform)) {
        return;
    }
    cairo_save(cr);
    applyLayerTransform(cr, shown, transform);
    // A clipping view out of view is skipped whole, subtree included; a non-clipping one is not,
    // since its subviews may still show.
    if (view.clipsToBounds_ && !isInClip(cr, shown.bounds)) {
        cairo_restore(cr);
        return;
    }
    bool running = isTransitionRunning(view, time);
    // A view of one layer of paint (a background or a drawing, no subviews) fades by painting
    // with alpha; anything more is composed in a group first, so its parts do not show through
    // each other.
    updateCache(view, cairo_get_group_target(cr));
    bool hasBackground = shown.backgroundColor && shown.backgroundColor->alpha > 0;
    bool hasDrawing = view.renderCache_->inked;
    // At opacity 0.5 a view with both a background and a drawing is grouped, since fading each
    // alone would let the background show through the drawing; a view with only a background is
    // painted directly at 0.5.
    bool singleLayer = !running && view.subviews_.empty() && !(hasBackground && hasDrawing);
    bool grouped = shown.opacity < 1 && !singleLayer;
    double directOpacity = grouped ? 1 : shown.opacity;
    if (grouped) {
        cairo_push_group(cr);
    }
    if (view.clipsToBounds_) {
        cairo_rectangle(cr, shown.bounds.x(), shown.bounds.y(), shown.bounds.width(),
                        shown.bounds.height());
        cairo_clip(cr);
    }
    if (running) {
        renderTransition(cr, view, *view.transition_, shown.bounds, shown.backgroundColor, time);
    } else {
        renderContents(cr, view, shown.bounds, shown.backgroundColor, time, directOpacity);
    }
    if (grouped) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, shown.opacity);
    }
    cairo_restore(cr);
}

void ViewRenderer::renderListedTree(cairo_t* cr, View& view, double time, uint64_t frame) {
    // The static frame is read by every shownValues call in this traversal and cleared after, so
    // plain renderTree calls work out fresh values.
    listedFrame_ = frame;
    renderTree(cr, view, time);
    listedFrame_ = 0;
}

bool ViewRenderer::shownValues(const View& view, double time, LayerPresentation& shown,
                               AffineTransform& transform) {
    const ViewRenderCache* cache = view.renderCache_.get();
    // Stored values are used only while drawing a listed frame whose number this view's cache
    // carries, and are taken as drawable without checking again.
    if (listedFrame_ != 0 && cache && cache->shownFrame == listedFrame_) {
        shown = cache->listedShown;
        transform = cache->listedTransform;
        return true;
    }
    shown = view.layer_->presentation(time);
    return drawnTransform(shown, transform);
}

CairoSurface ViewRenderer::snapshot(View& view, double time) {
    Rect bounds = view.bounds_;
    double scale = Screen::main().scale();
    // Each side in pixels at the screen scale is passed through clampedPixelCount with
    // kMaxCacheSide; a 320-point width at scale 2 asks for 640.
    CairoSurface surface =
        CairoSurface::createImage(clampedPixelCount(bounds.width() * scale, kMaxCacheSide),
                                  clampedPixelCount(bounds.height() * scale, kMaxCacheSide), scale);
    if (!surface) {
        return surface;
    }
    CairoContext cr(surface.get());
    // Shifting by the bounds origin puts the bounds' top-left at the surface origin; the view's
    // own position, transform and opacity are not applied, only its contents and subviews.
    cairo_translate(cr.get(), -bounds.x(), -bounds.y());
    renderContents(cr.get(), view, bounds, view.backgroundColor_, time);
    return surface;
}

bool ViewRenderer::isAnimating(const View& view, double time) {
    if (view.hidden_) {
        return false;
    }
    // A hidden view stills its whole subtree; otherwise the first layer animation or running
    // transition found depth-first answers true.
    if (view.layer_->isAnimating(time) || isTransitionRunning(view, time)) {
        return true;
    }
    for (const auto& subview : view.subviews_) {
        if (isAnimating(*subview, time)) {
            return true;
        }
    }
    return false;
}

}  // namespace kit
