#pragma once

// The responder chain: views and view controllers receive touches and pass those they do not
// handle to their next responder. Main thread only.

#include <memory>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, as delivered to a touch handler.
struct Touch {
    Point location;  // in window coordinates
    Point previousLocation;
    int tapCount = 1;
    double timestamp = 0;  // run-loop clock seconds
    TouchPhase phase = TouchPhase::Began;
    std::weak_ptr<View> view;  // the view the touch began in

    // The location in `view`'s own (bounds) coordinates.
    Point locationInView(const View& view) const;
};

class Responder {
  public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // Each passes the touches on to the next responder unless overridden.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
};

}  // namespace kit
