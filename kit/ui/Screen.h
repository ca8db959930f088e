#pragma once

// The device screen: 320 × 480 points with a 20-point status bar. It renders the windows (and the
// keyboard's focus ring over them) into one ARGB image of device pixels it keeps, at the scale
// its host sets (1 unless the display has more pixels per point), drawing again only the region
// that changed since the last render (`Compositor`), and knows whether anything changed, so a
// host redraws only when needed. A process-wide singleton; main thread only.

#include <functional>
#include <string>

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Region.h"
#include "kit/ui/Compositor.h"

namespace kit {

class Window;

// Which windows a rendering of the screen shows.
using WindowFilter = std::function<bool(const Window&)>;

class Screen {
  public:
    static Screen& main();

    Rect bounds() const { return Rect::make(0, 0, 320, 480); }
    // The bounds below the status bar.
    Rect applicationFrame() const { return Rect::make(0, 20, 320, 460); }

    // Device pixels per point; the host sets its display's (a number from 1 to kMaxScale).
    static constexpr double kMaxScale = 4;
    double scale() const { return scale_; }
    // Takes a new scale (one out of range is ignored); a change asks for a render.
    void setScale(double scale);
    // The screen's size in device pixels: its bounds at its scale, rounded up.
    int pixelWidth() const;
    int pixelHeight() const;

    // Renders the windows on screen (black where nothing is drawn) at the run loop's current time
    // and returns the screen's image, of pixelWidth() × pixelHeight() with the screen's scale as
    // its device scale: the same surface each time, brought up to date.
    CairoSurface render();
    // The same, with only the windows that `include` accepts (a host that shows some windows
    // elsewhere).
    CairoSurface render(const WindowFilter& include);
    // Renders one window alone, over a clear background, as an image of its frame's size at
    // `scale` pixels per point (the image's device scale), with the keyboard's focus ring while
    // it is the key window: for a host that shows each window in a widget of its own.
    CairoSurface renderWindow(Window& window, double scale);
    // Brings the screen's image up to date (with the windows `include` accepts, all when it is
    // empty) and returns the region, in device pixels, drawn again: empty when nothing changed,
    // and then no frame was made.
    const Region& renderChanges(const WindowFilter& include = {});
    // The screen's image as last rendered (null before the first render).
    cairo_surface_t* image() const { return image_.get(); }
    // Frames made: renders that drew something.
    uint64_t framesMade() const { return framesMade_; }
    // The next render draws the whole screen again.
    void invalidateAll() { compositor_.invalidateAll(); }
    // Renders and writes a PNG file; false when it cannot be written.
    bool writePNG(const std::string& path);

    // True when a view changed or an animation runs since the last render.
    bool needsRender() const;
    // Marks the screen changed; going from rendered to changed asks the host for a frame
    // (`HostHooks::requestRender`).
    void setNeedsRender();

    // Whether the host shows the screen to the user at all: a desktop window that is minimised or
    // unmapped does not. A host that cannot tell leaves it true.
    bool isShownToUser() const { return shownToUser_; }
    void setShownToUser(bool shown) { shownToUser_ = shown; }

  private:
    Screen() = default;
    void ensureImage();

    CairoSurface image_;
    Compositor compositor_;
    uint64_t framesMade_ = 0;
    bool dirty_ = true;
    bool shownToUser_ = true;
    double scale_ = 1;
};

}  // namespace kit
