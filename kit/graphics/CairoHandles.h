#pragma once

// Move-only owners of cairo surfaces and contexts. Main thread only.

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace kit {

// Whole pixels for a length in points, rounded up and clamped to [0, maxPixels]; 0 for a length
// that is not a finite number.
inline int clampedPixelCount(double points, int maxPixels) {
    if (!std::isfinite(points) || points <= 0) {
        return 0;
    }
    return points >= maxPixels ? maxPixels : int(std::ceil(points));
}

// Device pixels per point of the surface `cr` draws into now (inside a group, the group's, which
// takes its parent's).
inline double deviceScale(cairo_t* cr) {
    double x = 1, y = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &x, &y);
    return x;
}

class CairoSurface {
  public:
    CairoSurface() = default;
    explicit CairoSurface(cairo_surface_t* surface) : surface_(surface) {}
    ~CairoSurface() { reset(); }
    CairoSurface(CairoSurface&& other) noexcept
        : surface_(std::exchange(other.surface_, nullptr)) {}
    CairoSurface& operator=(CairoSurface&& other) noexcept {
        if (this != &other) {
            reset();
            surface_ = std::exchange(other.surface_, nullptr);
        }
        return *this;
    }
    CairoSurface(const CairoSurface&) = delete;
    CairoSurface& operator=(const CairoSurface&) = delete;

    // An ARGB32 image surface; a null handle when the size is not positive.
    static CairoSurface createImage(int width, int height) {
        if (width <= 0 || height <= 0) {
            return {};
        }
        return CairoSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    }

    // An ARGB32 image surface of `width` × `height` device pixels that is drawn on in points:
    // its device scale is `scale` pixels per point, so paths and text land on device pixels.
    static CairoSurface createImage(int width, int height, double scale) {
        CairoSurface surface = createImage(width, height);
        if (surface) {
            cairo_surface_set_device_scale(surface.get(), scale, scale);
        }
        return surface;
    }

    // An ARGB32 image surface whose pixels are left as they are, for a caller that writes every
    // one of them; a null handle when the size is not positive or memory runs out.
    static CairoSurface createUninitializedImage(int width, int height) {
        if (width <= 0 || height <= 0) {
            return {};
        }
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
        auto* pixels =
            stride > 0
                ? static_cast<unsigned char*>(std::malloc(static_cast<size_t>(stride) * height))
                : nullptr;
        if (!pixels) {
            return {};
        }
        static cairo_user_data_key_t pixelsKey;
        CairoSurface surface(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width,
                                                                 height, stride));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_set_user_data(surface.get(), &pixelsKey, pixels, std::free) !=
                CAIRO_STATUS_SUCCESS) {
            std::free(pixels);
            return {};
        }
        return surface;
    }

    cairo_surface_t* get() const { return surface_; }
    explicit operator bool() const { return surface_ != nullptr; }
    void reset() {
        if (surface_) {
            cairo_surface_destroy(std::exchange(surface_, nullptr));
        }
    }

  private:
    cairo_surface_t* surface_ = nullptr;
};

class CairoContext {
  public:
    explicit CairoContext(cairo_surface_t* target) : cr_(cairo_create(target)) {}
    ~CairoContext() { cairo_destroy(cr_); }
    CairoContext(const CairoContext&) = delete;
    CairoContext& operator=(const CairoContext&) = delete;

    cairo_t* get() const { return cr_; }

  private:
    cairo_t* cr_;
};

}  // namespace kit
