#include "hosts/desktop/DesktopHost.h"

#include "hosts/desktop/DesktopWebView.h"
#include "kit/core/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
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

DesktopHost::DesktopHost()
    : application_(GObjectPtr<GtkApplication>::adopt(
          gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE))) {
    g_application_register(G_APPLICATION(application_.get()), nullptr, nullptr);
    DesktopWindow::Input input;
    // Safe because the window, and with it every input callback, dies with the host.
    input.touch = [this](kit::TouchPhase phase, kit::Point point) {
        touches_.deliver(phase, point);
    };
    input.text = [](const std::string&) {};
    input.deleteBackward = [] {};
    input.closed = [this] {
        if (onClosed_) {
            onClosed_();
        }
    };
    window_ = std::make_unique<DesktopWindow>(application_.get(), kit::Screen::main().bounds().size,
                                              std::move(input));
    kit::WebView::setFactory([](kit::Rect frame) -> std::shared_ptr<kit::WebView> {
        return DesktopWebView::create(frame);
    });
    // Safe because the destructor removes the sink.
    kit::Application::shared().setOpenURLSink([this](const std::string& url) {
        openedURLs_.push_back(url);
        kit::log("openURL: " + url);
    });
    // Safe because the destructor removes the callback.
    kit::Screen::main().setOnNeedsRender([this] { scheduleFrames(); });
    window_->present();
    scheduleFrames();
}

DesktopHost::~DesktopHost() {
    kit::Screen::main().setOnNeedsRender(nullptr);
    kit::Application::shared().setOpenURLSink(nullptr);
    kit::WebView::setFactory(nullptr);
    window_.reset();
}

void DesktopHost::scheduleFrames() {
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

void DesktopHost::captureScreen(std::function<void(kit::CairoSurface)> done) {
    renderFrame();
    // Safe because the window drops its pending callbacks when it dies with the host.
    window_->afterNextPaint([this, done = std::move(done)] { done(window_->capture()); });
}

void DesktopHost::writePNG(const std::string& path, std::function<void(bool)> done) {
    captureScreen([path, done = std::move(done)](kit::CairoSurface surface) {
        bool written = surface && cairo_surface_write_to_png(surface.get(), path.c_str()) ==
                                      CAIRO_STATUS_SUCCESS;
        if (done) {
            done(written);
        }
    });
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

void DesktopHost::tap(kit::Point screenPoint) {
    touchDown(screenPoint);
    touchUp(screenPoint);
}

}  // namespace desktop
