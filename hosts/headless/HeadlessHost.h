#pragma once

// Runs the application without a display: renders the screen into an image (on demand, and by
// itself whenever something changed when auto-rendering is on, so views get drawn and animations
// advance), writes PNG files, injects touches at screen points through hit testing, records URLs
// handed to the platform and makes web views that record their loads. One host at a time; it
// installs its hooks in the constructor and removes them in the destructor. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/TouchRouter.h"

namespace kit {
class Timer;
class View;
class WebView;
}  // namespace kit

namespace headless {

struct WebViewLoad {
    std::weak_ptr<kit::WebView> webView;
    std::string url;
};

class HeadlessHost {
  public:
    // Seconds between frames while an animation runs.
    static constexpr double kFrameInterval = 1.0 / 30;

    HeadlessHost();
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // The host alive now, or nullptr.
    static HeadlessHost* current();
    static void recordWebViewLoad(kit::WebView& webView, const std::string& url);

    // Renders a frame whenever the screen changed (coalesced on the run loop), and every frame
    // interval while animations run. Off by default.
    void setAutoRender(bool on);
    // Renders the screen now and keeps the frame.
    const kit::CairoSurface& renderFrame();
    const kit::CairoSurface& lastFrame() const { return frame_; }
    size_t framesRendered() const { return framesRendered_; }
    // Renders and writes a PNG; false when the file cannot be written.
    bool writePNG(const std::string& path);
    // The colour of the pixel at (x, y) of a fresh render (clear outside the screen).
    kit::Color colorAt(int x, int y);
    // The same in the last frame rendered.
    kit::Color lastFrameColorAt(int x, int y) const;

    // A touch at a screen point: the view hit at its start receives its moves and its end.
    void touchDown(kit::Point screenPoint);
    void touchMove(kit::Point screenPoint);
    void touchUp(kit::Point screenPoint);
    void tap(kit::Point screenPoint);

    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    const std::vector<WebViewLoad>& webViewLoads() const { return webViewLoads_; }

  private:
    void scheduleFrame(double delay);

    kit::CairoSurface frame_;
    size_t framesRendered_ = 0;
    bool autoRender_ = false;
    std::shared_ptr<kit::Timer> frameTimer_;
    kit::TouchRouter touches_;
    std::vector<std::string> openedURLs_;
    std::vector<WebViewLoad> webViewLoads_;
};

}  // namespace headless
