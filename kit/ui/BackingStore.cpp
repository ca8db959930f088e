/*
 * Manages offscreen pixel surfaces under one shared byte budget. `allocate` makes a surface for a
 * rect at the target's device scale, counts its bytes and admits it to the budget. The budget
 * evicts least recently composited stores until the new one fits. The budget's list runs from
 * oldest at the front to newest at the back; `markComposited` moves a store to the back, and
 * `release` takes it out. An evicted store has no surface until it is allocated again.
 */
#include "kit/ui/BackingStore.h"

#include <cmath>

namespace kit {

namespace {

size_t bytesOf(cairo_surface_t* surface, int pixelWidth, int pixelHeight) {
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        // Rows may be padded beyond width × 4, so image surfaces are measured by stride × height.
        return size_t(cairo_image_surface_get_stride(surface)) *
               size_t(cairo_image_surface_get_height(surface));
    }
    // Other surfaces are estimated at 4 bytes per pixel.
    return size_t(pixelWidth) * size_t(pixelHeight) * 4;
}

// A surface like `target` of `width` × `height` points. Image targets give similar surfaces;
// other targets (recordings) get an image with their device scale, since a store is pixels.
CairoSurface similarSurface(cairo_surface_t* target, int width, int height, double scaleX,
                            double scaleY) {
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
        return CairoSurface(
            cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, width, height));
    }
    CairoSurface image =
        CairoSurface::createImage(int(std::ceil(width * scaleX)), int(std::ceil(height * scaleY)));
    if (image) {
        cairo_surface_set_device_scale(image.get(), scaleX, scaleY);
    }
    return image;
}

}  // namespace

BackingStore::~BackingStore() {
    release();
}

bool BackingStore::allocate(cairo_surface_t* target, const Rect& rect) {
    // Releasing first means a failed allocation leaves the store empty, and the old surface is no
    // longer counted.
    release();
    // Fractional sizes are truncated: a width of 10.7 gives 10.
    int width = int(rect.width()), height = int(rect.height());
    if (width <= 0 || height <= 0) {
        return false;
    }
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    CairoSurface surface = similarSurface(target, width, height, scaleX, scaleY);
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    bytes_ =
        bytesOf(surface.get(), int(std::ceil(width * scaleX)), int(std::ceil(height * scaleY)));
    surface_ = std::move(surface);
    rect_ = rect;
    // Admitting can evict other stores but not this one, which is not yet in the list.
    BackingStoreBudget::shared().admit(*this);
    return true;
}

void BackingStore::release() {
    // Only stores holding a surface are in the budget's list, so only they are forgotten.
    if (!surface_) {
        return;
    }
    BackingStoreBudget::shared().forget(*this);
    surface_.reset();
    bytes_ = 0;
}

void BackingStore::markComposited() {
    if (surface_) {
        BackingStoreBudget::shared().touch(*this);
    }
}

BackingStoreBudget& BackingStoreBudget::shared() {
    static auto* budget = new BackingStoreBudget;
    return *budget;
}

void BackingStoreBudget::setLimit(size_t bytes) {
    limit_ = bytes;
    // Lowering the limit evicts at once.
    evictDownTo(limit_);
}

void BackingStoreBudget::admit(BackingStore& store) {
    // Evicts down to the limit minus the new store's size, so usage stays within the limit after
    // adding it: a limit of 100 MB and a 30 MB store evict down to 70 MB. A store larger than the
    // limit evicts everything and is still admitted.
    evictDownTo(store.bytes_ < limit_ ? limit_ - store.bytes_ : 0);
    store.recency_ = recency_.insert(recency_.end(), &store);
    bytesInUse_ += store.bytes_;
    peakBytes_ = std::max(peakBytes_, bytesInUse_);
}

void BackingStoreBudget::forget(BackingStore& store) {
    recency_.erase(store.recency_);
    bytesInUse_ -= store.bytes_;
}

void BackingStoreBudget::touch(BackingStore& store) {
    // Splicing moves the node without invalidating the iterator the store keeps.
    recency_.splice(recency_.end(), recency_, store.recency_);
}

void BackingStoreBudget::evictDownTo(size_t bytes) {
    while (bytesInUse_ > bytes && !recency_.empty()) {
        // `release` calls `forget`, which erases the front node and lowers `bytesInUse_`, so each
        // pass makes progress.
        recency_.front()->release();
    }
}

}  // namespace kit
