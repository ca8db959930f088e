#pragma once

// Runs the application in a GTK 4 window: the screen rendered by kit (the same rendering as the
// headless host) is blitted into the window whenever it changed, and on every frame while
// animations run; web views are engine widgets placed over it at their frames; pointer input
// becomes touches and keys become typed text. An idle screen costs no frames. One host at a
// time; it installs its hooks in the constructor and removes them in the destructor. Needs an
// open display (`openDisplay`). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/desktop/DesktopWindow.h"
#include "hosts/desktop/GObjectPtr.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/ui/TouchRouter.h"

namespace desktop {

class DesktopHost {
  public:
    // Opens GTK on the display named by the environment; false when there is none.
    static bool openDisplay();

    DesktopHost();
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Renders the screen now, shows it and places the web views.
    void renderFrame();
    size_t framesRendered() const { return framesRendered_; }
    // Renders, then calls `done` with the window's content (web pages included) once painted.
    void captureScreen(std::function<void(kit::CairoSurface)> done);
    // The same, written as a PNG file; `done` learns whether the file was written.
    void writePNG(const std::string& path, std::function<void(bool)> done);

    // A touch at a screen point, as the pointer gives them.
    void touchDown(kit::Point screenPoint);
    void touchMove(kit::Point screenPoint);
    void touchUp(kit::Point screenPoint);
    void tap(kit::Point screenPoint);

    DesktopWindow& window() { return *window_; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // Called when the user closes the window.
    void setOnClosed(std::function<void()> closed) { onClosed_ = std::move(closed); }

  private:
    std::vector<DesktopWindow::Placement> webViewPlacements() const;
    void scheduleFrames();

    GObjectPtr<GtkApplication> application_;
    std::unique_ptr<DesktopWindow> window_;
    kit::TouchRouter touches_;
    size_t framesRendered_ = 0;
    std::vector<std::string> openedURLs_;
    std::function<void()> onClosed_;
};

}  // namespace desktop
