#include "kit/ui/TouchRouter.h"

#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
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

void TouchRouter::deliver(TouchPhase phase, Point screenPoint) {
    auto window = Application::shared().keyWindow();
    if (!window) {
        return;
    }
    Rect frame = window->frame();
    Point location{screenPoint.x - frame.x(), screenPoint.y - frame.y()};
    double now = RunLoop::main().now();
    if (phase == TouchPhase::Began) {
        auto hit = window->hitTest(location);
        touchedView_ = hit;
        touch_ = Touch{location, location, 1, now, phase, hit};
        touching_ = true;
        if (hit) {
            hit->touchesBegan({touch_});
        }
        return;
    }
    if (!touching_) {
        return;
    }
    touch_.previousLocation = touch_.location;
    touch_.location = location;
    touch_.timestamp = now;
    touch_.phase = phase;
    auto target = touchedView_.lock();
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        touching_ = false;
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

}  // namespace kit
