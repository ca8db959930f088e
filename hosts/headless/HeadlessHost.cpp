/*
 * Connects the headless host to kit through hooks, and gives tests helpers for rendering, reading
 * pixels and touching. The constructor installs the hook set and keeps the one it replaced. run
 * starts the frame pacer and then the run loop. renderFrame stores each frame, which writePNG and
 * the pixel readers then use. Touches go straight to a touch router that routes them by hit
 * testing.
 */
#include "hosts/headless/HeadlessHost.h"

#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Screen.h"

namespace headless {

HeadlessHost::HeadlessHost() : previousHooks_(kit::HostHooks::install(hooks())) {}

HeadlessHost::~HeadlessHost() {
    kit::HostHooks::install(std::move(previousHooks_));
}

kit::HostHooks HeadlessHost::hooks() {
    // Safe because the destructor takes these hooks out again.
    return {
        .makeWebView = [loads = std::weak_ptr(webViewLoads_)](
                           kit::Rect frame) { return HeadlessWebView::create(frame, loads); },
        .openURL = [this](const std::string& url) { openURL(url); },
        .requestRender = [this] { pacer_.requestRender(); },
    };
}

void HeadlessHost::run() {
    setAutoRender(true);
    kit::RunLoop::main().run();
}

void HeadlessHost::openURL(const std::string& url) {
    openedURLs_.push_back(url);
    kit::log("openURL: " + url);
}

void HeadlessHost::setAutoRender(bool on) {
    pacer_.setRunning(on);
}

const kit::CairoSurface& HeadlessHost::renderFrame() {
    frame_ = kit::Screen::main().render();
    ++framesRendered_;
    return frame_;
}

// writePNG renders first, so the file shows the screen as it is now rather than the last stored
// frame.
bool HeadlessHost::writePNG(const std::string& path) {
    renderFrame();
    return cairo_surface_write_to_png(frame_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

kit::Color HeadlessHost::colorAt(int x, int y) {
    renderFrame();
    return lastFrameColorAt(x, y);
}

// Reads the pixel as the 32-bit word of cairo's ARGB32 format: alpha in the top byte,
// premultiplied red, green and blue below it. Dividing each channel by alpha undoes the
// premultiplication. For 0x80800000, alpha is 128/255 ≈ 0.502 and red is (128/255)/0.502 = 1.
// Fully transparent pixels get zero channels. Points outside the frame, or no frame at all, give
// clear.
kit::Color HeadlessHost::lastFrameColorAt(int x, int y) const {
    cairo_surface_t* surface = frame_.get();
    if (!surface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
        y >= cairo_image_surface_get_height(surface)) {
        return kit::Color::clear();
    }
    // Rows are found through the stride, because cairo may pad each row beyond width × 4 bytes.
    const unsigned char* row = cairo_image_surface_get_data(surface) +
                               static_cast<size_t>(y) * cairo_image_surface_get_stride(surface);
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    double alpha = double(pixel >> 24) / 255;
    auto channel = [&](int shift) {
        return alpha > 0 ? double((pixel >> shift) & 0xff) / 255 / alpha : 0.0;
    };
    return {channel(16), channel(8), channel(0), alpha};
}

void HeadlessHost::touchDown(kit::Point screenPoint) {
    touches_.touchDown(screenPoint);
}

void HeadlessHost::touchMove(kit::Point screenPoint) {
    touches_.touchMove(screenPoint);
}

void HeadlessHost::touchUp(kit::Point screenPoint) {
    touches_.touchUp(screenPoint);
}

}  // namespace headless
