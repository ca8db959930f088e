/*
 * Turns screen-point presses into Touch events, one touch at a time. begin picks a window and a
 * hit-tested view and remembers both weakly; later moves and lifts update the same Touch and go to
 * that view until the touch ends. Scroll deltas go up the superview chain from the view under the
 * point.
 */
#include "kit/ui/TouchRouter.h"

#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/Window.h"

namespace kit {

void TouchRouter::touchDown(Point screenPoint) {
    deliver(TouchPhase::Began, screenPoint);
}

void TouchRouter::touchMove(Point screenPoint) {
    deliver(TouchPhase::Moved, screenPoint);
}

void TouchRouter::touchUp(Point screenPoint) {
    deliver(TouchPhase::Ended, screenPoint);
}

namespace {

Point locationIn(const Window& window, Point screenPoint) {
    Rect frame = window.frame();
    return {screenPoint.x - frame.x(), screenPoint.y - frame.y()};
}

// The key window, or the frontmost window above it with one of its views at `screenPoint`.
std::shared_ptr<Window> windowForPressAt(Point screenPoint) {
    auto key = Application::shared().keyWindow();
    if (!key) {
        return nullptr;
    }
    auto windows = Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& window = *it;
        // Only windows above the key window's level can take the press; the key window is the
        // fallback.
        if (window == key || window->windowLevel() <= key->windowLevel()) {
            continue;
        }
        auto hit = window->hitTest(locationIn(*window, screenPoint));
        // A hit on the window itself, with no view of its own there, lets the press fall through.
        if (hit && hit != window) {
            return window;
        }
    }
    return key;
}

}  // namespace

void TouchRouter::deliver(TouchPhase phase, Point screenPoint) {
    if (phase == TouchPhase::Began) {
        begin(screenPoint);
        return;
    }
    // Moves and lifts without a began touch are dropped.
    if (!touching_) {
        return;
    }
    auto window = touchedWindow_.lock();
    touch_.previousLocation = touch_.location;
    touch_.location = window ? locationIn(*window, screenPoint) : screenPoint;
    touch_.timestamp = RunLoop::main().now();
    touch_.phase = phase;
    auto target = touchedView_.lock();
    // Tracking ends before the handler runs, so a new press started from the handler is not
    // overwritten.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        touching_ = false;
        touchedWindow_.reset();
        touchedView_.reset();
    }
    if (!target) {
        return;
    }
    if (phase == TouchPhase::Ended) {
        target->touchesEnded({touch_});
    } else if (phase == TouchPhase::Cancelled) {
        target->touchesCancelled({touch_});
    } else {
        target->touchesMoved({touch_});
    }
}

void TouchRouter::scroll(Point screenPoint, Point delta) {
    auto window = windowForPressAt(screenPoint);
    if (!window) {
        return;
    }
    for (auto view = window->hitTest(locationIn(*window, screenPoint)); view;
         view = view->superview()) {
        // The first view that consumes the delta stops the climb.
        if (view->scrollWheel(delta)) {
            return;
        }
    }
}

void TouchRouter::begin(Point screenPoint) {
    KeyboardFocus::clear();
    auto window = windowForPressAt(screenPoint);
    if (!window) {
        return;
    }
    Point location = locationIn(*window, screenPoint);
    auto hit = window->hitTest(location);
    touchedWindow_ = window;
    touchedView_ = hit;
    touch_ = Touch{location, location, 1, RunLoop::main().now(), TouchPhase::Began, hit};
    touching_ = true;
    // A press on no view still marks the touch active, so its later events are consumed without a
    // target.
    if (hit) {
        hit->touchesBegan({touch_});
    }
}

}  // namespace kit
