/*
 * Keeps one shared banner screen per process, which installs a GLib run-loop backend and host
 * hooks for as long as it lives. Banners register with add and remove and report taps through
 * touched. Render requests go to every banner and to the landing pacer, then schedule a
 * high-priority idle update. That update opens a modal landing window while the kit application
 * shows any window belonging to no banner, and closes it once none is left. The destructor
 * restores the previous hooks and then the previous backend.
 */
#include "embed/gtk/BannerScreen.h"

#include <algorithm>
#include <utility>

#include "adclient/core/VelmoView.h"
#include "hosts/desktop/DesktopWebView.h"
#include "hosts/desktop/FrameClockSource.h"
#include "hosts/desktop/GLibRunLoopBackend.h"
#include "kit/core/Bundle.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/Screen.h"

namespace velmo::gtk {

// The static is a weak_ptr, so the screen lives only while callers hold it; an acquire after every
// holder has let go builds a new one, installing the backend and hooks afresh.
std::shared_ptr<BannerScreen> BannerScreen::acquire() {
    static std::weak_ptr<BannerScreen> shared;
    auto screen = shared.lock();
    if (!screen) {
        screen = std::shared_ptr<BannerScreen>(new BannerScreen);
        shared = screen;
    }
    return screen;
}

BannerScreen::BannerScreen() {
    // The backend replaced here is kept and handed back by the destructor.
    previousBackend_ = kit::RunLoop::main().setBackend(
        std::make_unique<desktop::GLibRunLoopBackend>(kit::RunLoop::main()));
    previousHooks_ = kit::HostHooks::install(hooks());
}

BannerScreen::~BannerScreen() {
    if (landingUpdate_) {
        g_source_remove(landingUpdate_);
    }
    closeLandingWindow();
    // Restored in the reverse order of the constructor: hooks first, then the backend.
    kit::HostHooks::install(std::move(previousHooks_));
    kit::RunLoop::main().setBackend(std::move(previousBackend_));
}

kit::HostHooks BannerScreen::hooks() {
    // Safe because the destructor takes these hooks out again.
    return {
        .makeWebView = [](kit::Rect frame) { return desktop::DesktopWebView::create(frame); },
        .openURL =
            [this](const std::string& url) {
                kit::log("openURL: " + url);
                // The URI is shown over the window of the banner last touched, or with no parent
                // when none was touched or that banner was removed.
                GtkWidget* from = touched_ ? touched_->widget() : nullptr;
                GtkRoot* root = from ? gtk_widget_get_root(from) : nullptr;
                gtk_show_uri(root ? GTK_WINDOW(root) : nullptr, url.c_str(), GDK_CURRENT_TIME);
            },
        .requestRender = [this] { requestRender(); },
    };
}

void BannerScreen::add(ScreenBanner& banner) {
    banners_.push_back(&banner);
}

// Clearing touched_ and landingOwner_ keeps openURL and closeLandingWindow from reaching a removed
// banner. Its windows stop counting as banner windows, so an update is scheduled.
void BannerScreen::remove(ScreenBanner& banner) {
    std::erase(banners_, &banner);
    if (touched_ == &banner) {
        touched_ = nullptr;
    }
    if (landingOwner_ == &banner) {
        landingOwner_ = nullptr;
    }
    scheduleLandingUpdate();
}

void BannerScreen::touched(ScreenBanner& banner) {
    touched_ = &banner;
}

// The update scheduled here lets a kit window that opened or closed open or close the landing
// window at the next idle.
void BannerScreen::requestRender() {
    for (ScreenBanner* banner : banners_) {
        banner->requestRender();
    }
    if (landingPacer_) {
        landingPacer_->requestRender();
    }
    scheduleLandingUpdate();
}

bool BannerScreen::isBannerWindow(const kit::Window& window) const {
    return std::ranges::any_of(
        banners_, [&](ScreenBanner* banner) { return &banner->kitWindow() == &window; });
}

bool BannerScreen::showsOtherWindows() const {
    return std::ranges::any_of(kit::Application::shared().windows(),
                               [&](const auto& window) { return !isBannerWindow(*window); });
}

// A nonzero landingUpdate_ marks a pending update, so repeated requests coalesce into one.
void BannerScreen::scheduleLandingUpdate() {
    if (landingUpdate_) {
        return;
    }
    // Safe because the destructor removes the source.
    landingUpdate_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) {
            auto* screen = static_cast<BannerScreen*>(self);
            // Cleared before updating, so a request made during the update schedules a fresh one.
            screen->landingUpdate_ = 0;
            screen->updateLandingWindow();
            return gboolean(G_SOURCE_REMOVE);
        },
        this, nullptr);
}

void BannerScreen::updateLandingWindow() {
    // Opens when a non-banner window exists and none is open, and closes when none remains. In
    // every other case nothing changes.
    bool wanted = showsOtherWindows();
    if (wanted && !landing_) {
        openLandingWindow();
    } else if (!wanted && landing_) {
        closeLandingWindow();
    }
}

void BannerScreen::openLandingWindow() {
    GtkWidget* toplevel = gtk_window_new();
    std::string title =
        kit::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName").value_or("");
    gtk_window_set_title(GTK_WINDOW(toplevel), title.c_str());
    gtk_window_set_modal(GTK_WINDOW(toplevel), TRUE);
    // The owner is the banner last touched, else the first registered, else none. Its toplevel
    // becomes the transient parent, and it is told when the window opens and closes.
    landingOwner_ = touched_ ? touched_ : (banners_.empty() ? nullptr : banners_.front());
    if (GtkRoot* root = landingOwner_ ? gtk_widget_get_root(landingOwner_->widget()) : nullptr;
        GTK_IS_WINDOW(root)) {
        gtk_window_set_transient_for(GTK_WINDOW(toplevel), GTK_WINDOW(root));
    }
    // Closing the window closes the page (and answers an alert shown without one).
    auto input = desktop::DesktopWindow::kitInput(landingTouches_, [] {
        if (!VelmoView::closeLandingPage()) {
            kit::KeyboardFocus::pressKey({kit::KeyName::Escape, 0, kit::NoModifier});
        }
    });
    landing_ = std::make_unique<desktop::DesktopWindow>(
        GTK_WINDOW(toplevel), kit::Screen::main().bounds().size, std::move(input));
    // Safe because closeLandingWindow destroys the pacer before the window.
    landingPacer_ = std::make_unique<kit::FramePacer>(
        [this] { renderLandingWindow(); },
        std::make_unique<desktop::FrameClockSource>(landing_->screenWidget()));
    landingPacer_->setRunning(true);
    // The first render is requested so that the frame is drawn once the window presents.
    landingPacer_->requestRender();
    landing_->present();
    if (landingOwner_) {
        landingOwner_->landingWindowChanged(true);
    }
}

void BannerScreen::renderLandingWindow() {
    auto& screen = kit::Screen::main();
    const kit::Region& damage =
        screen.renderChanges([this](const kit::Window& window) { return !isBannerWindow(window); });
    landing_->showScreen(kit::CairoSurface(cairo_surface_reference(screen.image())), damage);
}

void BannerScreen::closeLandingWindow() {
    if (!landing_) {
        return;
    }
    landingPacer_.reset();
    landing_.reset();
    // The owner is cleared before it is notified, so anything the notification triggers sees no
    // owner.
    if (auto* owner = std::exchange(landingOwner_, nullptr)) {
        owner->landingWindowChanged(false);
    }
}

}  // namespace velmo::gtk
