#pragma once

// Works out which pixels of a frame changed. Before a frame is drawn it brings every shown
// view's content up to date and lists what each view will paint: where on the target (device
// pixels, clipped), with which transform, opacity, background and content. The damage is the
// area of every entry that differs from the last frame's listing (old and new places of a moved
// layer), of entries gone or new, and of entries whose stacking order changed. Main thread only.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Region.h"

namespace kit {

class View;
class Window;

class Compositor {
  public:
    // Draws into `cr` what changed since the last call: lists the windows as drawn at `time` (and
    // an overlay covering `overlayPixels`), then draws black, the windows and the overlay again
    // within the damage only. Returns the damage (device pixels); empty when nothing changed, and
    // then nothing was drawn. `cr`'s target keeps the previous frame between calls.
    const Region& compose(cairo_t* cr, const std::vector<std::shared_ptr<Window>>& windows,
                          double time, const std::optional<PixelRect>& overlayPixels,
                          const std::function<void(cairo_t*)>& drawOverlay);
    // Lists the windows as drawn into `cr` at `time` (with the overlay at `overlayPixels`) and
    // returns the region, in device pixels, that differs from the last listing.
    const Region& prepare(cairo_t* cr, const std::vector<std::shared_ptr<Window>>& windows,
                          double time, const std::optional<PixelRect>& overlayPixels);
    // The next `prepare` damages the whole target.
    void invalidateAll() { invalidated_ = true; }

  private:
    struct Entry {
        PixelRect rect;
        cairo_matrix_t matrix{};
        double opacity = 1;
        std::optional<Color> background;
        uint64_t content = 0;
        double transition = -1;
        PixelRect clip;

        bool paintsLike(const Entry& other) const;
    };
    struct Scope {
        double opacity = 1;
        PixelRect clip;
    };

    void list(cairo_t* cr, View& view, double time, const Scope& scope);
    void addEntry(View& view, Entry entry);
    void damageChanges(const PixelRect& target, const std::optional<PixelRect>& ring);
    void buildDamage();

    std::vector<Entry> previous_, current_;
    std::vector<bool> previousSeen_;
    // Frame numbers are unique across compositors, so a view one lists is never taken for one
    // another listed.
    uint64_t frame_ = 0;
    uint64_t previousFrame_ = 0;
    size_t latestMatched_ = 0;
    bool anyMatched_ = false;
    bool invalidated_ = true;
    std::optional<PixelRect> ring_;
    std::vector<PixelRect> damaged_;
    Region damage_;
};

}  // namespace kit
