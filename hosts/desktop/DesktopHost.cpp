#include "hosts/desktop/DesktopHost.h"

#include "hosts/desktop/DesktopWebView.h"
#include "hosts/desktop/FrameClockSource.h"
#include "hosts/desktop/GLibRunLoopBackend.h"
#include "kit/core/Bundle.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Screen.h"

namespace desktop {

namespace {

std::string bundleValue(std::string_view key) {
    return kit::Bundle::mainBundle().objectForInfoDictionaryKey(key).value_or("");
}

void nameProgram() {
    if (!g_get_prgname()) {
        g_set_prgname(bundleValue("CFBundleExecutable").c_str());
        g_set_application_name(bundleValue("CFBundleDisplayName").c_str());
    }
}

GObjectPtr<GtkApplication> makeApplication(hosts::Instance instance) {
    auto flags = instance == hosts::Instance::Joining ? G_APPLICATION_DEFAULT_FLAGS
                                                      : G_APPLICATION_NON_UNIQUE;
    return GObjectPtr<GtkApplication>::adopt(
        gtk_application_new(bundleValue("CFBundleIdentifier").c_str(), flags));
}

// Windows show the icon named after the application; an uninstalled build finds it in the
// source tree.
void setWindowIcon() {
    std::string name = bundleValue("CFBundleIdentifier");
#ifdef TORVANE_SOURCE_ICONS
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    if (!gtk_icon_theme_has_icon(theme, name.c_str())) {
        gtk_icon_theme_add_search_path(theme, TORVANE_SOURCE_ICONS);
    }
#endif
    gtk_window_set_default_icon_name(name.c_str());
}

}  // namespace

bool DesktopHost::openDisplay() {
    static const bool opened = [] {
        nameProgram();
        return gtk_init_check();
    }();
    return opened;
}

DesktopHost::DesktopHost(URLOpening urlOpening, hosts::Instance instance)
    : urlOpening_(urlOpening), application_(makeApplication(instance)) {
    if (!registerApplication()) {
        joinRunningInstance();
        return;
    }
    start();
    presentOnActivation();
    // Once presented, the window has the frame clock that tells when it has painted. Safe
    // because the window drops its pending callbacks when it dies with the host.
    window_->afterNextPaint([] { kit::EventLog::record(kit::EventType::WindowPainted); });
}

bool DesktopHost::registerApplication() {
    GApplication* application = G_APPLICATION(application_.get());
    GError* error = nullptr;
    if (!g_application_register(application, nullptr, &error)) {
        kit::log(std::string("torvane: the application could not register: ") + error->message);
        g_error_free(error);
        return true;
    }
    return !g_application_get_is_remote(application);
}

void DesktopHost::presentOnActivation() {
    GApplication* application = G_APPLICATION(application_.get());
    if (!g_application_get_is_registered(application)) {
        window_->present();
        return;
    }
    // Safe because the destructor disconnects the handler before the window dies.
    activateHandler_ = g_signal_connect_swapped(
        application, "activate", G_CALLBACK(+[](DesktopWindow* window) { window->present(); }),
        window_.get());
    g_application_activate(application);
}

void DesktopHost::joinRunningInstance() {
    // Run on an instance that is remote, the application activates the running one, sends the
    // request and leaves the session bus, without a loop of its own.
    g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
}

void DesktopHost::start() {
    setWindowIcon();
    GtkWidget* toplevel = gtk_application_window_new(application_.get());
    gtk_window_set_title(GTK_WINDOW(toplevel), "Torvane");
    window_ = std::make_unique<DesktopWindow>(GTK_WINDOW(toplevel),
                                              kit::Screen::main().bounds().size, input());
    // Safe because the destructor destroys the pacer before the window and the host.
    pacer_ = std::make_unique<kit::FramePacer>(
        [this] { renderFrame(); }, std::make_unique<FrameClockSource>(window_->screenWidget()));
    previousBackend_ =
        kit::RunLoop::main().setBackend(std::make_unique<GLibRunLoopBackend>(kit::RunLoop::main()));
    previousHooks_ = kit::HostHooks::install(hooks());
    visibility_ = std::make_unique<WindowVisibility>(window_->window());
    scale_ = std::make_unique<WindowScale>(window_->screenWidget());
    // The first frame, even when the screen was rendered before this window existed.
    pacer_->setRunning(true);
    pacer_->requestRender();
}

DesktopHost::~DesktopHost() {
    if (!window_) {
        return;
    }
    if (activateHandler_) {
        g_signal_handler_disconnect(application_.get(), activateHandler_);
    }
    kit::HostHooks::install(std::move(previousHooks_));
    kit::RunLoop::main().setBackend(std::move(previousBackend_));
    pacer_.reset();
    visibility_.reset();
    scale_.reset();
    window_.reset();
}

kit::HostHooks DesktopHost::hooks() {
    // Safe because the destructor takes these hooks out again.
    return {
        .makeWebView = [](kit::Rect frame) { return DesktopWebView::create(frame); },
        .openURL = [this](const std::string& url) { openURL(url); },
        .requestRender = [this] { pacer_->requestRender(); },
    };
}

DesktopWindow::Input DesktopHost::input() {
    // Safe because the window, and with it every input callback, dies with the host.
    return DesktopWindow::kitInput(touches_, [] { kit::RunLoop::main().stop(); });
}

void DesktopHost::run() {
    kit::RunLoop::main().run();
}

void DesktopHost::openURL(const std::string& url) {
    openedURLs_.push_back(url);
    kit::log("openURL: " + url);
    if (urlOpening_ == URLOpening::RecordAndOpenOnDesktop) {
        gtk_show_uri(window_->window(), url.c_str(), GDK_CURRENT_TIME);
    }
}

void DesktopHost::renderFrame() {
    const kit::Region& damage = kit::Screen::main().renderChanges();
    window_->showScreen(kit::CairoSurface(cairo_surface_reference(kit::Screen::main().image())),
                        damage);
    ++framesRendered_;
}

bool DesktopHost::writePNG(const std::string& path) {
    // What the window shows, when nothing changed since it was painted.
    kit::CairoSurface surface;
    if (!kit::Screen::main().needsRender()) {
        surface = window_->capturePainted();
    }
    if (!surface) {
        renderFrame();
        surface = window_->compose();
    }
    return surface &&
           cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void DesktopHost::captureScreen(std::function<void(kit::CairoSurface)> done) {
    renderFrame();
    // Safe because the window drops its pending callbacks when it dies with the host.
    window_->afterNextPaint([this, done = std::move(done)] { done(window_->capturePainted()); });
}

void DesktopHost::touchDown(kit::Point screenPoint) {
    touches_.touchDown(screenPoint);
}

void DesktopHost::touchMove(kit::Point screenPoint) {
    touches_.touchMove(screenPoint);
}

void DesktopHost::touchUp(kit::Point screenPoint) {
    touches_.touchUp(screenPoint);
}

}  // namespace desktop
