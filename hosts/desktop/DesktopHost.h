#pragma once

// Runs the application in a GTK 4 window: the screen rendered by kit (the same rendering as the
// headless host) is blitted into the window when the screen asks for a frame, and on every frame
// while animations run (kit's `FramePacer` on the window's frame clock); web views are engine
// widgets placed over it where kit's `WebViewPlacement` says (hidden while a kit view drawn above
// covers them); pointer input becomes touches and wheel scrolls, keys go to kit's keyboard focus
// (typing through an input method), and kit's elements are mirrored for screen readers. GLib's
// main loop drives kit's run loop. An idle screen costs no frames and no wake-ups. It
// installs its kit hooks and run-loop backend in the constructor and puts the previous ones back in
// the destructor. Needs an open display (`openDisplay`). Main thread only.
//
// The GtkApplication carries the bundle's identifier. A launch that joins (`hosts::Instance`)
// is unique on the session bus: when the application already runs there, the new host only asks
// it to present its window, shows nothing and says so (`joinedRunningInstance`); main then ends.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/Host.h"
#include "hosts/desktop/DesktopWindow.h"
#include "hosts/desktop/GObjectPtr.h"
#include "hosts/desktop/WindowScale.h"
#include "hosts/desktop/WindowVisibility.h"
#include "kit/core/RunLoopBackend.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/ui/FramePacer.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/TouchRouter.h"
#include "kit/ui/WebViewPlacement.h"

namespace desktop {

enum class URLOpening { Record, RecordAndOpenOnDesktop };

class DesktopHost final : public hosts::Host {
  public:
    // Names the program after the bundle (GLib's messages carry the name) and opens GTK on the
    // display named by the environment; false when there is none.
    static bool openDisplay();

    // URLs handed to the platform are logged and recorded, and with RecordAndOpenOnDesktop also
    // opened by the desktop's default application (the application; tests only record).
    explicit DesktopHost(URLOpening urlOpening = URLOpening::Record,
                         hosts::Instance instance = hosts::Instance::Separate);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Runs GLib's main loop, and with it kit's, until the run loop is stopped (or the window is
    // closed).
    void run() override;
    // A host that joined has no window: nothing of it but this answer may be used.
    bool joinedRunningInstance() const override { return !window_; }

    // Renders the screen now, shows it and places the web views.
    void renderFrame();
    size_t framesRendered() const { return framesRendered_; }
    // Renders and writes the window's content (web pages included) as it is now.
    bool writePNG(const std::string& path) override;
    // Renders, then calls `done` with the window's content once that frame has been painted
    // (web views moved by it are then in place).
    void captureScreen(std::function<void(kit::CairoSurface)> done);

    void touchDown(kit::Point screenPoint) override;
    void touchMove(kit::Point screenPoint) override;
    void touchUp(kit::Point screenPoint) override;

    DesktopWindow& window() { return *window_; }
    // Where the key window's web views are shown now; the window shows the engine widgets of
    // those not covered, from the next frame on.
    std::vector<kit::WebViewPlacement> webViewPlacements() const {
        return kit::WebViewPlacement::onScreen();
    }
    // The URLs handed to the platform, in order.
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

  private:
    // Registers the application with the desktop; false when it already runs there.
    bool registerApplication();
    // Asks the instance already running to present its window.
    void joinRunningInstance();
    // Makes the window and installs the host.
    void start();
    // Presents the window now and whenever the desktop activates the application again.
    void presentOnActivation();
    kit::HostHooks hooks();
    DesktopWindow::Input input();
    void openURL(const std::string& url);

    URLOpening urlOpening_;
    GObjectPtr<GtkApplication> application_;
    gulong activateHandler_ = 0;
    std::unique_ptr<DesktopWindow> window_;
    std::unique_ptr<WindowVisibility> visibility_;
    // Keeps the screen at the window's scale factor: frames are rendered in its device pixels.
    std::unique_ptr<WindowScale> scale_;
    // Its frames come from the window's frame clock.
    std::unique_ptr<kit::FramePacer> pacer_;
    kit::TouchRouter touches_;
    size_t framesRendered_ = 0;
    std::vector<std::string> openedURLs_;
    kit::HostHooks previousHooks_;
    std::unique_ptr<kit::RunLoopBackend> previousBackend_;
};

}  // namespace desktop
