#pragma once

// Where a layer's drawn content is kept between frames, and the budget all of them share. A store
// holds one surface made like the surface it is composited into (so it has that surface's device
// scale); the budget counts their bytes and, when a new store would go over the limit, drops the
// least recently composited ones, whose views draw again when next shown. Main thread only.

#include <cstddef>
#include <list>

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Geometry.h"

namespace kit {

class BackingStore {
  public:
    BackingStore() = default;
    ~BackingStore();
    BackingStore(const BackingStore&) = delete;
    BackingStore& operator=(const BackingStore&) = delete;

    // A surface like `target`'s for `rect` (whole points), holding nothing yet; false (and
    // nothing kept) when it cannot be made. The budget counts it from now on.
    bool allocate(cairo_surface_t* target, const Rect& rect);
    // Gives the surface back (and its bytes to the budget).
    void release();

    cairo_surface_t* surface() const { return surface_.get(); }
    // The area the surface covers, in the view's bounds coordinates.
    const Rect& rect() const { return rect_; }
    size_t bytes() const { return bytes_; }
    // Marks the store as composited now, the last to be evicted.
    void markComposited();

  private:
    friend class BackingStoreBudget;
    CairoSurface surface_;
    Rect rect_;
    size_t bytes_ = 0;
    std::list<BackingStore*>::iterator recency_;
};

class BackingStoreBudget {
  public:
    static constexpr size_t kDefaultLimit = size_t(32) << 20;

    static BackingStoreBudget& shared();

    size_t limit() const { return limit_; }
    void setLimit(size_t bytes);
    size_t bytesInUse() const { return bytesInUse_; }
    // The most bytes held at once since the last `resetPeak`.
    size_t peakBytes() const { return peakBytes_; }
    void resetPeak() { peakBytes_ = bytesInUse_; }

  private:
    friend class BackingStore;
    BackingStoreBudget() = default;
    // Counts `store`, first evicting the least recently composited until it fits.
    void admit(BackingStore& store);
    void forget(BackingStore& store);
    void touch(BackingStore& store);
    void evictDownTo(size_t bytes);

    size_t limit_ = kDefaultLimit;
    size_t bytesInUse_ = 0;
    size_t peakBytes_ = 0;
    // Least recently composited first.
    std::list<BackingStore*> recency_;
};

}  // namespace kit
