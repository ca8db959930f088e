/*
 * Renders the screen singleton: renderChanges keeps one image at the current scale, composes the
 * accepted windows into it and counts the frames that drew something, while renderWindow draws one
 * window into a fresh image. A dirty flag set by setNeedsRender and cleared by rendering asks the
 * host for a frame once per change; needsRender also reports running animations.
 */
#include "kit/ui/Screen.h"

#include <cmath>

#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"

namespace kit {

Screen& Screen::main() {
    static auto* screen = new Screen;
    return *screen;
}

void Screen::setScale(double scale) {
    // The negated range test also rejects NaN; a scale of 0.5 or 5 is ignored, and an unchanged
    // scale does no work.
    if (!(scale >= 1 && scale <= kMaxScale) || scale == scale_) {
        return;
    }
    scale_ = scale;
    // Regions composed at the old scale no longer match the image's pixels.
    compositor_.invalidateAll();
    setNeedsRender();
}

int Screen::pixelWidth() const {
    return int(std::ceil(bounds().width() * scale_));
}

int Screen::pixelHeight() const {
    return int(std::ceil(bounds().height() * scale_));
}

namespace {

// The pixels the focus ring covers, with the anti-aliased edge.
std::optional<PixelRect> focusRingPixels(cairo_surface_t* target) {
    auto focused = KeyboardFocus::focusedElement();
    if (!focused) {
        return std::nullopt;
    }
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    Rect frame = focused->frame.insetBy(-1, -1);
    // The frame grows by one point on each side for the anti-aliased edge and is then scaled: a
    // frame (10, 10, 20, 20) at scale 2 becomes (9, 9, 22, 22) and then pixels (18, 18, 44, 44).
    return PixelRect::enclosing(Rect::make(frame.x() * scaleX, frame.y() * scaleY,
                                           frame.width() * scaleX, frame.height() * scaleY));
}

}  // namespace

void Screen::ensureImage() {
    double imageScale = 0, unused = 0;
    if (image_) {
        cairo_surface_get_device_scale(image_.get(), &imageScale, &unused);
    }
    // Without an image, imageScale stays 0, which never equals a scale of at least 1, so the first
    // render creates the image.
    if (imageScale == scale_) {
        return;
    }
    image_ = CairoSurface::createImage(pixelWidth(), pixelHeight(), scale_);
    compositor_.invalidateAll();
}

const Region& Screen::renderChanges(const WindowFilter& include) {
    ensureImage();
    CairoContext cr(image_.get());
    double now = RunLoop::main().now();
    auto windows = Application::shared().windows();
    if (include) {
        std::erase_if(windows, [&](const auto& window) { return !include(*window); });
    }
    const Region& damage = compositor_.compose(
        cr.get(), windows, now, focusRingPixels(image_.get()), KeyboardFocus::drawRing);
    dirty_ = false;
    if (!damage.isEmpty()) {
        ++framesMade_;
    }
    return damage;
}

CairoSurface Screen::render() {
    return render({});
}

CairoSurface Screen::render(const WindowFilter& include) {
    renderChanges(include);
    // A new reference to the kept image, so later renders update the surface the caller holds.
    return CairoSurface(cairo_surface_reference(image_.get()));
}

CairoSurface Screen::renderWindow(Window& window, double scale) {
    Rect frame = window.frame();
    CairoSurface surface = CairoSurface::createImage(int(std::ceil(frame.width() * scale)),
                                                     int(std::ceil(frame.height() * scale)), scale);
    CairoContext cr(surface.get());
    cairo_translate(cr.get(), -frame.x(), -frame.y());
    if (!window.isHidden()) {
        ViewRenderer::renderTree(cr.get(), window, RunLoop::main().now());
    }
    if (window.isKeyWindow()) {
        KeyboardFocus::drawRing(cr.get());
    }
    cairo_surface_flush(surface.get());
    dirty_ = false;
    return surface;
}

bool Screen::writePNG(const std::string& path) {
    CairoSurface surface = render();
    return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Screen::setNeedsRender() {
    // Only the change from clean to dirty calls the host, so many changes before a render ask for
    // one frame.
    bool wasClean = !dirty_;
    dirty_ = true;
    if (!wasClean) {
        return;
    }
    if (auto requestRender = HostHooks::current().requestRender) {
        requestRender();
    }
}

bool Screen::needsRender() const {
    if (dirty_) {
        return true;
    }
    double now = RunLoop::main().now();
    for (const auto& window : Application::shared().windows()) {
        if (ViewRenderer::isAnimating(*window, now)) {
            return true;
        }
    }
    return false;
}

}  // namespace kit
