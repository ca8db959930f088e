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

CairoSurface Screen::render() {
    return render([](const Window&) { return true; });
}

CairoSurface Screen::render(const std::function<bool(const Window&)>& include) {
    Rect screenBounds = bounds();
    CairoSurface surface =
        CairoSurface::createImage(int(screenBounds.width()), int(screenBounds.height()));
    CairoContext cr(surface.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());
    for (const auto& window : Application::shared().windows()) {
        if (include(*window)) {
            ViewRenderer::renderTree(cr.get(), *window, RunLoop::main().now());
        }
    }
    KeyboardFocus::drawRing(cr.get());
    cairo_surface_flush(surface.get());
    dirty_ = false;
    return surface;
}

CairoSurface Screen::renderWindow(Window& window, double scale) {
    Rect frame = window.frame();
    CairoSurface surface = CairoSurface::createImage(int(std::ceil(frame.width() * scale)),
                                                     int(std::ceil(frame.height() * scale)));
    cairo_surface_set_device_scale(surface.get(), scale, scale);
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
