#include "kit/ui/ViewRenderer.h"

#include <cmath>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// A transform that squashes everything to a line or a point draws nothing, and one with a
// component that is not finite would put the cairo context into an error state.
bool isDrawable(const AffineTransform& t) {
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
    cairo_set_source_rgba(cr, background->red, background->green, background->blue,
                          background->alpha);
    cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
    cairo_fill(cr);
}

double transitionProgress(const ViewTransition& transition, double time) {
    if (transition.duration <= 0) {
        return time >= transition.start ? 1 : 0;
    }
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

bool isTransitionRunning(const ViewTransition* transition, double time) {
    return transition && time < transition->start + transition->duration;
}

}  // namespace

AffineTransform ViewRenderer::projectedAffine(const Transform3D& t, Size size, Point anchor) {
    if (t.m14 == 0 && t.m24 == 0 && t.m44 == 1) {
        return t.affine();
    }
    // Where the perspective divide sends the corners of the layer (about its anchor), and the
    // affine map that lands nearest to them in the least-squares sense. The fit is made about the
    // layer's centre, where the normal equations are diagonal (each coefficient one quotient),
    // then moved back to the anchor.
    double halfWidth = size.width / 2, halfHeight = size.height / 2;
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
        if (!(w > 1e-9)) {
            return {0, 0, 0, 0, 0, 0};  // part of the layer is behind the eye: not drawn
        }
        double u = (x * t.m11 + y * t.m21 + t.m41) / w;
        double v = (x * t.m12 + y * t.m22 + t.m42) / w;
        sumXX += p.x * p.x;
        sumYY += p.y * p.y;
        fit.a += u * p.x;
        fit.c += u * p.y;
        fit.tx += u / 4;
        fit.b += v * p.x;
        fit.d += v * p.y;
        fit.ty += v / 4;
    }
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

void ViewRenderer::updateCache(View& view, cairo_t* cr) {
    auto& cache = view.renderCache_;
    Rect bounds = view.bounds_;
    double scale = deviceScale(cr);
    if (cache && !view.needsDisplay_ && cache->scale == scale) {
        return;
    }
    if (!cache) {
        cache = std::make_unique<ViewRenderCache>();
    }
    view.needsDisplay_ = false;
    cache->surface.reset();
    cache->scale = scale;
    if (bounds.isEmpty() ||
        !std::isfinite(bounds.x() + bounds.y() + bounds.width() + bounds.height())) {
        return;
    }
    // Record first, so a view that draws nothing costs no bitmap and a large one only the part
    // it inks (capped in size).
    cairo_rectangle_t extents{bounds.x(), bounds.y(), bounds.width(), bounds.height()};
    CairoSurface recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
    {
        CairoContext recorder(recording.get());
        GraphicsContext context(recorder.get());
        view.drawRect(context, bounds);
    }
    double inkX, inkY, inkWidth, inkHeight;
    cairo_recording_surface_ink_extents(recording.get(), &inkX, &inkY, &inkWidth, &inkHeight);
    Rect inked = Rect::make(inkX, inkY, inkWidth, inkHeight).intersection(bounds).integral();
    if (!inked.isEmpty()) {
        drawCache(*cache, recording.get(), inked, scale);
    }
}

// Replays the recorded drawing into device pixels, so text and paths are drawn at the scale they
// are shown at.
void ViewRenderer::drawCache(ViewRenderCache& cache, cairo_surface_t* recording, const Rect& inked,
                             double scale) {
    int width = clampedPixelCount(inked.width() * scale, kMaxCacheSide);
    int height = clampedPixelCount(inked.height() * scale, kMaxCacheSide);
    cache.rect = Rect::make(inked.x(), inked.y(), width / scale, height / scale);
    cache.surface = CairoSurface::createImage(width, height, scale);
    if (!cache.surface) {
        return;
    }
    CairoContext cr(cache.surface.get());
    cairo_set_source_surface(cr.get(), recording, -inked.x(), -inked.y());
    cairo_paint(cr.get());
}

void ViewRenderer::renderContents(cairo_t* cr, View& view, const Rect& bounds,
                                  const std::optional<Color>& background, double time,
                                  double opacity) {
    fillBackground(cr, bounds,
                   background ? std::optional(background->withAlpha(background->alpha * opacity))
                              : std::nullopt);
    updateCache(view, cr);
    if (auto& cache = view.renderCache_; cache && cache->surface) {
        cairo_set_source_surface(cr, cache->surface.get(), cache->rect.x(), cache->rect.y());
        cairo_paint_with_alpha(cr, opacity);
    }
    auto subviews = view.subviews_;
    for (auto& subview : subviews) {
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

void ViewRenderer::renderTree(cairo_t* cr, View& view, double time) {
    if (view.hidden_) {
        return;
    }
    auto protect = view.shared_from_this();
    LayerPresentation shown = view.layer_->presentation(time);
    if (!isFinite(shown)) {
        return;
    }
    AffineTransform transform =
        projectedAffine(shown.transform, shown.bounds.size, shown.anchorPoint);
    if (shown.opacity <= 0 || !isDrawable(transform)) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, shown.position.x, shown.position.y);
    cairo_matrix_t matrix = toCairo(transform);
    cairo_transform(cr, &matrix);
    cairo_translate(cr, -shown.bounds.x() - shown.bounds.width() * shown.anchorPoint.x,
                    -shown.bounds.y() - shown.bounds.height() * shown.anchorPoint.y);
    bool running = isTransitionRunning(view.transition_.get(), time);
    // A view of one layer of paint (a background or a drawing, no subviews) fades by painting
    // with alpha; anything more is composed in a group first, so its parts do not show through
    // each other.
    updateCache(view, cr);
    bool hasBackground = shown.backgroundColor && shown.backgroundColor->alpha > 0;
    bool hasDrawing = view.renderCache_ && view.renderCache_->surface;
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

CairoSurface ViewRenderer::snapshot(View& view, double time) {
    Rect bounds = view.bounds_;
    double scale = Screen::main().scale();
    CairoSurface surface =
        CairoSurface::createImage(clampedPixelCount(bounds.width() * scale, kMaxCacheSide),
                                  clampedPixelCount(bounds.height() * scale, kMaxCacheSide), scale);
    if (!surface) {
        return surface;
    }
    CairoContext cr(surface.get());
    cairo_translate(cr.get(), -bounds.x(), -bounds.y());
    renderContents(cr.get(), view, bounds, view.backgroundColor_, time);
    return surface;
}

bool ViewRenderer::isAnimating(const View& view, double time) {
    if (view.hidden_) {
        return false;
    }
    if (view.layer_->isAnimating(time) || isTransitionRunning(view.transition_.get(), time)) {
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
