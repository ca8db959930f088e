#pragma once

// A decoded bitmap (premultiplied ARGB), its size in points and PNG encoding. Its scale says
// how many pixels make a point: 1 for decoded images (they keep their own density), the drawing
// surface's for pictures rendered for a screen of more pixels per point. Images from bytes are
// decoded through gdk-pixbuf after a size check: an image larger than 16 megapixels is refused from
// its header, before any pixel is decoded. Immutable once made; shared; main thread only.

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Geometry.h"

namespace kit {

class GraphicsContext;

class Image {
  public:
    static constexpr long long kMaxPixels = 16LL * 1024 * 1024;

    // nullptr when the bytes are not a decodable image or the image is over the pixel cap.
    static std::shared_ptr<Image> imageWithData(const std::string& bytes);
    // Renders `draw` into a new transparent image of `size` points at `scale` pixels per point
    // (rounded up to whole pixels); `draw` works in points.
    static std::shared_ptr<Image> render(Size size,
                                         const std::function<void(GraphicsContext&)>& draw,
                                         double scale = 1);
    // Takes over an ARGB32 image surface; its device scale becomes the image's scale.
    static std::shared_ptr<Image> withSurface(CairoSurface surface);

    Size size() const { return size_; }
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return surface_.get(); }
    // PNG bytes; empty on failure.
    std::string pngData() const;

  private:
    Image(CairoSurface surface, double scale);

    CairoSurface surface_;
    Size size_;
    double scale_ = 1;
};

}  // namespace kit
