#include "kit/graphics/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {

// Refuses an image from its header: setting the size to 0 × 0 in the size-prepared signal makes
// the decoder stop before it allocates or decodes any pixel.
void refuseOversizedImage(GdkPixbufLoader* loader, int width, int height, gpointer refused) {
    long long pixels = static_cast<long long>(width) * static_cast<long long>(height);
    if (width <= 0 || height <= 0 || pixels > Image::kMaxPixels) {
        *static_cast<bool*>(refused) = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

struct LoaderDeleter {
    void operator()(GdkPixbufLoader* loader) const {
        gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
    }
};

uint32_t opaquePixel(const guchar* in) {
    return 0xff000000u | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
}

// One RGBA pixel as premultiplied ARGB; opaque and clear pixels, the most common by far, skip
// the arithmetic.
uint32_t premultipliedPixel(const guchar* in) {
    const uint32_t alpha = in[3];
    if (alpha == 255) {
        return opaquePixel(in);
    }
    if (alpha == 0) {
        return 0;
    }
    auto premultiply = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
    return (alpha << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) |
           premultiply(in[2]);
}

// Copies RGB(A) pixels into a premultiplied ARGB32 surface.
CairoSurface surfaceFromPixbuf(GdkPixbuf* pixbuf) {
    int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 || (hasAlpha && channels < 4)) {
        return {};
    }
    // Every pixel is written below, so the surface need not be cleared first.
    CairoSurface surface = CairoSurface::createUninitializedImage(width, height);
    if (!surface) {
        return {};
    }
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
        if (hasAlpha) {
            for (int x = 0; x < width; ++x, in += channels) {
                out[x] = premultipliedPixel(in);
            }
        } else {
            for (int x = 0; x < width; ++x, in += channels) {
                out[x] = opaquePixel(in);
            }
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

constexpr std::string_view kPNGSignature = "\x89PNG\r\n\x1a\n";

// The width and height a PNG's header gives, 0 × 0 when it has none.
std::pair<uint32_t, uint32_t> pngHeaderSize(std::string_view bytes) {
    // The signature, the header chunk's length and type, then its width and height.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") {
        return {0, 0};
    }
    auto bigEndian = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            value = value << 8 | uint8_t(bytes[i]);
        }
        return value;
    };
    return {bigEndian(16), bigEndian(20)};
}

struct PNGStream {
    std::string_view bytes;
    size_t read = 0;
};

cairo_status_t readPNG(void* closure, unsigned char* data, unsigned int length) {
    auto* stream = static_cast<PNGStream*>(closure);
    if (stream->bytes.size() - stream->read < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, stream->bytes.data() + stream->read, length);
    stream->read += length;
    return CAIRO_STATUS_SUCCESS;
}

// A PNG decoded straight into a surface: cairo premultiplies libpng's rows as they are read, so
// no intermediate image is made and converted. An image over the cap is refused from its header,
// before anything is allocated.
CairoSurface surfaceFromPNG(std::string_view bytes) {
    auto [width, height] = pngHeaderSize(bytes);
    if (width == 0 || height == 0 ||
        static_cast<long long>(width) * static_cast<long long>(height) > Image::kMaxPixels) {
        return {};
    }
    PNGStream stream{bytes};
    CairoSurface surface(cairo_image_surface_create_from_png_stream(readPNG, &stream));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return {};
    }
    return surface;
}

// The loader for the data's format, known from its signature, so the decoder need not be guessed
// (guessing costs as much as decoding a small image); other formats get the guessing loader.
GdkPixbufLoader* loaderForData(std::string_view bytes) {
    static constexpr struct {
        std::string_view signature;
        const char* type;
    } kFormats[] = {
        {"\xff\xd8\xff", "jpeg"},
        {"GIF8", "gif"},
    };
    for (const auto& format : kFormats) {
        if (bytes.starts_with(format.signature)) {
            if (auto* loader = gdk_pixbuf_loader_new_with_type(format.type, nullptr)) {
                return loader;
            }
        }
    }
    return gdk_pixbuf_loader_new();
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Image::Image(CairoSurface surface, double scale) : surface_(std::move(surface)), scale_(scale) {
    size_ = {pixelWidth() / scale, pixelHeight() / scale};
}

std::shared_ptr<Image> Image::withSurface(CairoSurface surface) {
    if (!surface || cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE) {
        return nullptr;
    }
    // The image is drawn by its pixels (scaled into the rectangle asked for), so its surface
    // keeps no device scale; the image remembers it instead.
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(surface.get(), &scaleX, &scaleY);
    cairo_surface_set_device_scale(surface.get(), 1, 1);
    return std::shared_ptr<Image>(new Image(std::move(surface), scaleX));
}

std::shared_ptr<Image> Image::imageWithData(const std::string& bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    if (bytes.starts_with(kPNGSignature)) {
        return withSurface(surfaceFromPNG(bytes));
    }
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(loaderForData(bytes));
    bool refused = false;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuseOversizedImage), &refused);
    bool written = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    bool closed = written && !refused && gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!closed || refused) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) {
        return nullptr;
    }
    return withSurface(surfaceFromPixbuf(pixbuf));
}

std::shared_ptr<Image> Image::render(Size size, const std::function<void(GraphicsContext&)>& draw,
                                     double scale) {
    // Over the decoding cap or the surface limit, there is no image rather than a huge one.
    constexpr int kMaxSide = 32767;
    int width = clampedPixelCount(size.width * scale, kMaxSide);
    int height = clampedPixelCount(size.height * scale, kMaxSide);
    if (width == kMaxSide || height == kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels) {
        return nullptr;
    }
    CairoSurface surface = CairoSurface::createImage(width, height, scale);
    if (!surface) {
        return nullptr;
    }
    {
        CairoContext cr(surface.get());
        GraphicsContext context(cr.get());
        draw(context);
    }
    cairo_surface_flush(surface.get());
    return withSurface(std::move(surface));
}

int Image::pixelWidth() const {
    return cairo_image_surface_get_width(surface_.get());
}

int Image::pixelHeight() const {
    return cairo_image_surface_get_height(surface_.get());
}

std::string Image::pngData() const {
    std::string png;
    if (cairo_surface_write_to_png_stream(surface_.get(), appendToString, &png) !=
        CAIRO_STATUS_SUCCESS) {
        return {};
    }
    return png;
}

}  // namespace kit
