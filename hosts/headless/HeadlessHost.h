#pragma once

// Runs the application without a display: renders the screen into an image (on demand, and by
// itself whenever something changed when auto-rendering is on, so views get drawn and animations
// advance: kit's `FramePacer` on run-loop timers), writes PNG files, injects touches at screen
// points through hit testing, records URLs handed to the platform and makes web views that record
// their loads. It installs its kit hooks in the constructor and puts the previous ones back in the
// destructor, so hosts nest (the innermost one is in charge). It drives the run loop with the
// default poll backend. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "hosts/Host.h"
#include "hosts/headless/HeadlessWebView.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/FramePacer.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/TimerFrameSource.h"
#include "kit/ui/TouchRouter.h"
#include "kit/ui/WebViewPlacement.h"

namespace headless {

class HeadlessHost final : public hosts::Host {
  public:
    // Seconds between frames while an animation runs.
    static constexpr double kFrameInterval = 1.0 / 30;

    HeadlessHost();
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // Turns auto-rendering on and runs the main run loop until it is stopped.
    void run() override;

    // Renders a frame whenever the screen changed (coalesced on the run loop), and every frame
    // interval while animations run. Off by default.
    void setAutoRender(bool on);
    // Renders the screen now and keeps the frame.
    const kit::CairoSurface& renderFrame();
    const kit::CairoSurface& lastFrame() const { return frame_; }
    size_t framesRendered() const { return framesRendered_; }
    // Renders and writes a PNG; false when the file cannot be written.
    bool writePNG(const std::string& path) override;
    // The colour of the pixel at (x, y) of a fresh render (clear outside the screen).
    kit::Color colorAt(int x, int y);
    // The same in the last frame rendered.
    kit::Color lastFrameColorAt(int x, int y) const;

    // A touch at a screen point: the view hit at its start receives its moves and its end.
    void touchDown(kit::Point screenPoint) override;
    void touchMove(kit::Point screenPoint) override;
    void touchUp(kit::Point screenPoint) override;

    // Where the key window's web views are shown now (this host shows none natively).
    std::vector<kit::WebViewPlacement> webViewPlacements() const {
        return kit::WebViewPlacement::onScreen();
    }
    // The URLs handed to the platform, in order.
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // The loads of every web view made while this host was installed, in order.
    const WebViewLoadLog& webViewLoads() const { return *webViewLoads_; }

  private:
    kit::HostHooks hooks();
    void openURL(const std::string& url);

    kit::CairoSurface frame_;
    size_t framesRendered_ = 0;
    // Safe because the pacer, and with it its source's timer, dies with the host.
    kit::FramePacer pacer_{[this] { renderFrame(); },
                           std::make_unique<kit::TimerFrameSource>(kFrameInterval)};
    kit::TouchRouter touches_;
    std::vector<std::string> openedURLs_;
    std::shared_ptr<WebViewLoadLog> webViewLoads_ = std::make_shared<WebViewLoadLog>();
    kit::HostHooks previousHooks_;
};

}  // namespace headless
