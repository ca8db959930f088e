#include "hosts/desktop/DesktopHost.h"

#include "hosts/desktop/DesktopWebView.h"
#include "hosts/desktop/GLibRunLoopBackend.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/Window.h"

namespace desktop {

namespace {

// A view drawn on screen, in drawing order.
struct Shown {
    kit::View* view;
    kit::Rect frame;  // screen points
    double alpha;
};

void collectShown(kit::View& view, kit::Point windowOrigin, double alpha,
                  std::vector<Shown>& shown) {
    alpha *= view.alpha();
    if (view.isHidden() || alpha < 0.01) {
        return;
    }
    kit::Rect frame = view.convertRectToView(view.bounds(), nullptr);
    frame.origin.x += windowOrigin.x;
    frame.origin.y += windowOrigin.y;
    shown.push_back({&view, frame, alpha});
    for (const auto& subview : view.subviews()) {
        collectShown(*subview, windowOrigin, alpha, shown);
    }
}

// True when a view drawn after `shown[index]` (and not inside it) overlaps it.
bool isCovered(const std::vector<Shown>& shown, size_t index) {
    const Shown& below = shown[index];
    for (size_t later = index + 1; later < shown.size(); ++later) {
        const Shown& above = shown[later];
        if (!above.view->isDescendantOfView(*below.view) && above.frame.intersects(below.frame)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool DesktopHost::openDisplay() {
    static const bool opened = gtk_init_check();
    return opened;
}

DesktopHost::DesktopHost(URLOpening urlOpening)
    : urlOpening_(urlOpening),
      application_(GObjectPtr<GtkApplication>::adopt(
          gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE))) {
    g_application_register(G_APPLICATION(application_.get()), nullptr, nullptr);
    window_ = std::make_unique<DesktopWindow>(application_.get(), kit::Screen::main().bounds().size,
                                              input());
    previousBackend_ =
        kit::RunLoop::main().setBackend(std::make_unique<GLibRunLoopBackend>(kit::RunLoop::main()));
    previousHooks_ = kit::HostHooks::install(hooks());
    window_->present();
    requestRender();
}

DesktopHost::~DesktopHost() {
    kit::HostHooks::install(std::move(previousHooks_));
    kit::RunLoop::main().setBackend(std::move(previousBackend_));
    window_.reset();
}

kit::HostHooks DesktopHost::hooks() {
    // Safe because the destructor takes these hooks out again.
    return {
        .makeWebView = [](kit::Rect frame) { return DesktopWebView::create(frame); },
        .openURL = [this](const std::string& url) { openURL(url); },
        .requestRender = [this] { requestRender(); },
    };
}

DesktopWindow::Input DesktopHost::input() {
    // Safe because the window, and with it every input callback, dies with the host.
    return {
        .touch = [this](kit::TouchPhase phase,
                        kit::Point point) { touches_.deliver(phase, point); },
        .text = [](const std::string& text) { return kit::TextInput::insertText(text); },
        .deleteBackward = [] { return kit::TextInput::deleteBackward(); },
        .key = [](kit::Key key,
                  kit::KeySelection selection) { return kit::TextInput::pressKey(key, selection); },
        .closed = [] { kit::RunLoop::main().stop(); },
    };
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

void DesktopHost::requestRender() {
    // Safe because the window, which holds the tick, dies with the host.
    window_->requestTicks([this] {
        renderFrame();
        return kit::Screen::main().needsRender();
    });
}

void DesktopHost::renderFrame() {
    window_->show(kit::Screen::main().render());
    window_->place(webViewPlacements());
    ++framesRendered_;
}

std::vector<DesktopWindow::Placement> DesktopHost::webViewPlacements() const {
    auto window = kit::Application::shared().keyWindow();
    if (!window) {
        return {};
    }
    std::vector<Shown> shown;
    collectShown(*window, window->frame().origin, 1, shown);
    std::vector<DesktopWindow::Placement> placements;
    for (size_t i = 0; i < shown.size(); ++i) {
        auto* webView = dynamic_cast<DesktopWebView*>(shown[i].view);
        if (webView && !isCovered(shown, i)) {
            placements.push_back({webView->widget(), shown[i].frame, shown[i].alpha});
        }
    }
    return placements;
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
