#pragma once

// Kit's screen as the GTK banner widgets share it. Kit has one screen, one run loop and one set
// of host hooks per process, so the widgets share one BannerScreen: the first widget's acquire
// installs GLib's run-loop backend (kit's loop then runs on the application's GLib main context)
// and the hooks (engine web views, URL opening, render requests), and when the last widget lets
// go the previous ones are put back. Each widget's banner lives in a kit window of its own; every
// other kit window (a landing page, an alert, an action sheet) is shown in one modal GTK window
// of the screen's size, transient for the window of the banner touched last, which opens while
// such a window is on kit's screen and closes when none is left. Render requests reach every
// banner and that window. Shared by the widgets; main thread only.

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "hosts/desktop/DesktopWindow.h"
#include "kit/core/RunLoopBackend.h"
#include "kit/ui/FramePacer.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/TouchRouter.h"
#include "kit/ui/Window.h"

namespace velmo::gtk {

// What the screen needs of a banner widget.
class ScreenBanner {
  public:
    virtual ~ScreenBanner() = default;
    // The kit window that holds the banner's ad view.
    virtual const kit::Window& kitWindow() const = 0;
    // Asks the widget for a frame.
    virtual void requestRender() = 0;
    virtual GtkWidget* widget() const = 0;
    // The landing window opened over this banner's window, or closed.
    virtual void landingWindowChanged(bool open) = 0;
};

class BannerScreen {
  public:
    // The screen, made when no widget holds it.
    static std::shared_ptr<BannerScreen> acquire();
    ~BannerScreen();
    BannerScreen(const BannerScreen&) = delete;
    BannerScreen& operator=(const BannerScreen&) = delete;

    // A banner joins or leaves the screen (each once); banners are not owned.
    void add(ScreenBanner& banner);
    void remove(ScreenBanner& banner);
    // The user touched `banner`: its kit window becomes the key window, and landing pages are
    // transient for its GTK window.
    void touched(ScreenBanner& banner);

    // The window of landing pages, alerts and action sheets while it is open, else null.
    GtkWindow* landingWindow() const { return landing_ ? landing_->window() : nullptr; }

  private:
    BannerScreen();
    kit::HostHooks hooks();
    void requestRender();
    bool isBannerWindow(const kit::Window& window) const;
    bool showsOtherWindows() const;
    // Opens or closes the landing window after the current change, once per GLib iteration.
    void scheduleLandingUpdate();
    void updateLandingWindow();
    void openLandingWindow();
    void closeLandingWindow();
    void renderLandingWindow();

    std::vector<ScreenBanner*> banners_;
    ScreenBanner* touched_ = nullptr;
    // The banner whose window the landing window is transient for.
    ScreenBanner* landingOwner_ = nullptr;
    std::unique_ptr<desktop::DesktopWindow> landing_;
    // Its frames come from the landing window's frame clock.
    std::unique_ptr<kit::FramePacer> landingPacer_;
    kit::TouchRouter landingTouches_;
    guint landingUpdate_ = 0;
    kit::HostHooks previousHooks_;
    std::unique_ptr<kit::RunLoopBackend> previousBackend_;
};

}  // namespace velmo::gtk
