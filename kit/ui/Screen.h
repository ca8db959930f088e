#pragma once

// The device screen: 320 × 480 points with a 20-point status bar. It renders the windows (and the
// keyboard's focus ring over them) into an ARGB image of device pixels, at the scale its host
// sets (1 unless the display has more pixels per point), and knows whether anything changed since
// the last render, so a host redraws only when needed. A process-wide singleton; main thread only.

#include <string>

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Geometry.h"

namespace kit {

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

    // Renders the windows on screen (black where nothing is drawn) at the run loop's current time,
    // into an image of pixelWidth() × pixelHeight() whose device scale is the screen's scale.
    CairoSurface render();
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
    bool dirty_ = true;
    bool shownToUser_ = true;
    double scale_ = 1;
};

}  // namespace kit
