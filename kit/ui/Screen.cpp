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
    if (!(scale >= 1 && scale <= kMaxScale) || scale == scale_) {
        return;
    }
    scale_ = scale;
    setNeedsRender();
}

int Screen::pixelWidth() const {
    return int(std::ceil(bounds().width() * scale_));
}

int Screen::pixelHeight() const {
    return int(std::ceil(bounds().height() * scale_));
}

CairoSurface Screen::render() {
    CairoSurface surface = CairoSurface::createImage(pixelWidth(), pixelHeight(), scale_);
    CairoContext cr(surface.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());
    for (const auto& window : Application::shared().windows()) {
        ViewRenderer::renderTree(cr.get(), *window, RunLoop::main().now());
    }
    KeyboardFocus::drawRing(cr.get());
    cairo_surface_flush(surface.get());
    dirty_ = false;
    return surface;
}

bool Screen::writePNG(const std::string& path) {
    CairoSurface surface = render();
    return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Screen::setNeedsRender() {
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
