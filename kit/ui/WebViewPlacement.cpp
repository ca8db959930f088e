/*
 * Walks the key window's view tree in drawing order, collecting each shown view with its screen
 * frame and accumulated alpha. Each web view in that list is then reported with whether any later,
 * non-descendant view overlaps it.
 */
#include "kit/ui/WebViewPlacement.h"

#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/WebView.h"

namespace kit {

namespace {

// A view drawn on screen, in drawing order.
struct Shown {
    View* view;
    Rect frame;  // screen points
    double alpha;
};

void collectShown(View& view, Point windowOrigin, double alpha, std::vector<Shown>& shown) {
    alpha *= view.alpha();
    // Alpha is multiplied in before the test, so a faded ancestor prunes its whole subtree.
    if (view.isHidden() || alpha < 0.01) {
        return;
    }
    // The frame is converted with no target view, then offset by the window's origin to reach
    // screen points.
    Rect frame = view.convertRectToView(view.bounds(), nullptr);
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
        // The web view's own descendants draw as part of it and do not count as covering it.
        if (!above.view->isDescendantOfView(*below.view) && above.frame.intersects(below.frame)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<WebViewPlacement> WebViewPlacement::onScreen() {
    auto window = Application::shared().keyWindow();
    if (!window) {
        return {};
    }
    std::vector<Shown> shown;
    collectShown(*window, window->frame().origin, 1, shown);
    std::vector<WebViewPlacement> placements;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (auto* webView = dynamic_cast<WebView*>(shown[i].view)) {
            placements.push_back({std::static_pointer_cast<WebView>(webView->shared_from_this()),
                                  shown[i].frame, shown[i].alpha, isCovered(shown, i)});
        }
    }
    return placements;
}

}  // namespace kit
