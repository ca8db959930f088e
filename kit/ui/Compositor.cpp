/*
 * Works out each frame's damage and redraws only inside it. `prepare` walks every shown view depth
 * first (`list`), recording one entry per view that paints, then compares it with the entry that
 * view had last frame; the view's render cache keeps the last frame number and entry index that
 * link the two. `current_` and `previous_` swap each frame, and `previousSeen_` marks the old
 * entries that found a match, so unmatched ones can be damaged afterwards. `compose` runs
 * `prepare` first, then draws the windows within the damage, passing the frame number that `list`
 * stamped on each view's cache.
 */
#include "kit/ui/Compositor.h"

#include <cmath>

#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// The device pixels `rect` (user space of `cr`) touches.
PixelRect devicePixels(cairo_t* cr, const Rect& rect) {
    // All four corners are mapped because the transform may rotate or skew; the result is the
    // bounding box of the mapped corners. For example, under a scale of 2 the rect (0, 0, 10, 10)
    // maps to corners spanning 0 to 20, giving the pixel rect (0, 0, 20, 20).
    double xs[] = {rect.minX(), rect.maxX(), rect.maxX(), rect.minX()};
    double ys[] = {rect.minY(), rect.minY(), rect.maxY(), rect.maxY()};
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        left = std::min(left, xs[i]);
        right = std::max(right, xs[i]);
        top = std::min(top, ys[i]);
        bottom = std::max(bottom, ys[i]);
    }
    return PixelRect::enclosing(Rect::make(left, top, right - left, bottom - top));
}

// Only image surfaces report a size here; any other target gives an empty rect, which also becomes
// the starting clip in `prepare`.
PixelRect targetPixels(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) {
        return {};
    }
    return {0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
}

// One counter for all compositors, starting at 1, so 0 can stand for "no frame" in `addEntry`.
uint64_t nextFrameNumber() {
    static uint64_t number = 0;
    return ++number;
}

// Exact comparison of all six fields: even a tiny floating-point change in position counts as a
// change and damages the entry.
bool sameMatrix(const cairo_matrix_t& m, const cairo_matrix_t& n) {
    return m.xx == n.xx && m.yx == n.yx && m.xy == n.xy && m.yy == n.yy && m.x0 == n.x0 &&
           m.y0 == n.y0;
}

// More changed rectangles than this are drawn as their bounding box: clipping to many small
// rectangles, and merging them, costs more than drawing the pixels between them.
constexpr int kMaxDamageRects = 8;

}  // namespace

// Any field that differs damages both the old and the new place. `content` carries the cache
// version, so redrawn content damages the entry even when nothing moved.
bool Compositor::Entry::paintsLike(const Entry& other) const {
    return rect == other.rect && sameMatrix(matrix, other.matrix) && opacity == other.opacity &&
           background == other.background && content == other.content &&
           transition == other.transition && clip == other.clip;
}

const Region& Compositor::compose(cairo_t* cr, const std::vector<std::shared_ptr<Window>>& windows,
                                  double time, const std::optional<PixelRect>& overlayPixels,
                                  const std::function<void(cairo_t*)>& drawOverlay) {
    // With empty damage the target is neither drawn nor flushed, so it keeps the previous frame.
    prepare(cr, windows, time, overlayPixels);
    if (damage_.isEmpty()) {
        return damage_;
    }
    cairo_save(cr);
    // Damage over the whole target needs no clip, which cairo would otherwise test every fill
    // against.
    PixelRect target = targetPixels(cr);
    // An empty target size (not an image surface) always gets the clip.
    if (target.isEmpty() || !damage_.contains(target)) {
        damage_.clip(cr);
    }
    // Black is laid under everything within the damage, so pixels that a moved or removed layer
    // left behind are cleared.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (const auto& window : windows) {
        ViewRenderer::renderListedTree(cr, *window, time, frame_);
    }
    if (drawOverlay) {
        drawOverlay(cr);
    }
    cairo_restore(cr);
    // Flushing lets whoever reads the surface's pixels afterwards see this frame.
    cairo_surface_flush(cairo_get_target(cr));
    return damage_;
}

const Region& Compositor::prepare(cairo_t* cr, const std::vector<std::shared_ptr<Window>>& windows,
                                  double time, const std::optional<PixelRect>& ring) {
    // The old frame number is kept to recognise views listed last frame. Swapping the vectors
    // reuses their storage.
    previousFrame_ = std::exchange(frame_, nextFrameNumber());
    std::swap(previous_, current_);
    current_.clear();
    previousSeen_.assign(previous_.size(), false);
    anyMatched_ = false;
    damaged_.clear();
    PixelRect target = targetPixels(cr);
    for (const auto& window : windows) {
        // Each window starts fully opaque, clipped to the whole target.
        list(cr, *window, time, Scope{1, target});
    }
    damageChanges(target, ring);
    buildDamage();
    return damage_;
}

void Compositor::damageChanges(const PixelRect& target, const std::optional<PixelRect>& ring) {
    // `invalidated_` starts true, so the first `prepare` damages the whole target. The ring is
    // still recorded so that the next frame compares against it.
    if (std::exchange(invalidated_, false)) {
        damaged_.assign(1, target);
        ring_ = ring;
        return;
    }
    // Entries from last frame that no view matched (hidden, removed, or now painting nothing)
    // damage the place they covered.
    for (size_t i = 0; i < previous_.size(); ++i) {
        if (!previousSeen_[i]) {
            damaged_.push_back(previous_[i].rect);
        }
    }
    // A moved, added or removed overlay damages its old and new places, each clipped to the
    // target.
    if (ring != ring_) {
        if (ring_) {
            damaged_.push_back(ring_->intersection(target));
        }
        if (ring) {
            damaged_.push_back(ring->intersection(target));
        }
        ring_ = ring;
    }
}

void Compositor::buildDamage() {
    damage_.clear();
    // Up to `kMaxDamageRects` rects go in one by one; nine rects become their single bounding box.
    if (damaged_.size() <= size_t(kMaxDamageRects)) {
        for (const auto& rect : damaged_) {
            damage_.add(rect);
        }
        return;
    }
    PixelRect box;
    for (const auto& rect : damaged_) {
        box = box.unionWith(rect);
    }
    damage_.add(box);
}

void Compositor::list(cairo_t* cr, View& view, double time, const Scope& scope) {
    // A hidden view, or one whose transform cannot be drawn, is skipped together with its whole
    // subtree.
    if (view.hidden_) {
        return;
    }
    LayerPresentation shown = view.layer_->presentation(time);
    AffineTransform transform;
    if (!ViewRenderer::drawnTransform(shown, transform)) {
        return;
    }
    // The view's transform stays applied while its subviews are listed, and the restore undoes it
    // for its siblings.
    cairo_save(cr);
    ViewRenderer::applyLayerTransform(cr, shown, transform);
    // Opacity multiplies down the tree: 0.5 inside 0.5 gives 0.25.
    Scope inner{scope.opacity * shown.opacity, scope.clip};
    if (view.clipsToBounds_) {
        inner.clip = inner.clip.intersection(devicePixels(cr, shown.bounds));
    }
    // The cache is brought up to date before its `inked` and `version` fields are read below.
    ViewRenderer::updateCache(view, cairo_get_target(cr));
    view.renderCache_->listedShown = shown;
    view.renderCache_->listedTransform = transform;
    view.renderCache_->shownFrame = frame_;
    bool transitioning = ViewRenderer::isTransitionRunning(view, time);
    bool hasBackground = shown.backgroundColor && shown.backgroundColor->alpha > 0;
    // Views that paint nothing get no entry, but their subviews are still listed.
    if (transitioning || hasBackground || view.renderCache_->inked) {
        Entry entry;
        // A transition may paint its pictures anywhere its clip allows.
        entry.rect =
            transitioning ? inner.clip : devicePixels(cr, shown.bounds).intersection(inner.clip);
        cairo_get_matrix(cr, &entry.matrix);
        entry.opacity = inner.opacity;
        entry.background = hasBackground ? shown.backgroundColor : std::nullopt;
        entry.content = view.renderCache_->inked ? view.renderCache_->version : 0;
        entry.transition =
            transitioning ? ViewRenderer::transitionProgress(*view.transition_, time) : -1;
        entry.clip = inner.clip;
        addEntry(view, entry);
    }
    // With an empty clip no subview could show, so the subtree is not visited.
    if (!inner.clip.isEmpty()) {
        for (size_t i = 0; i < view.subviews_.size(); ++i) {
            std::shared_ptr<View> subview = view.subviews_[i];
            list(cr, *subview, time, inner);
        }
    }
    cairo_restore(cr);
}

void Compositor::addEntry(View& view, Entry entry) {
    // An empty entry is neither stored nor stamped in the cache. A view that had an entry last
    // frame then stays unseen, and `damageChanges` damages its old rect.
    if (entry.rect.isEmpty()) {
        return;
    }
    ViewRenderCache& cache = *view.renderCache_;
    // The view matches last frame's entry only if its cache carries last frame's number and an
    // index within the old list.
    bool wasListed = previousFrame_ != 0 && cache.listedFrame == previousFrame_ &&
                     cache.listedIndex < previous_.size();
    const Entry* before = wasListed ? &previous_[cache.listedIndex] : nullptr;
    // An entry drawn below one it was drawn above last frame changed the stacking order.
    bool reordered = wasListed && anyMatched_ && cache.listedIndex < latestMatched_;
    if (wasListed) {
        previousSeen_[cache.listedIndex] = true;
        latestMatched_ =
            anyMatched_ ? std::max(latestMatched_, cache.listedIndex) : cache.listedIndex;
        anyMatched_ = true;
    }
    if (!before || reordered || !before->paintsLike(entry)) {
        damaged_.push_back(entry.rect);
        if (before) {
            damaged_.push_back(before->rect);
        }
    }
    // Stamps the cache with this frame and this entry's index so the next frame can find it.
    cache.listedFrame = frame_;
    cache.listedIndex = current_.size();
    current_.push_back(entry);
}

}  // namespace kit
