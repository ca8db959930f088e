#pragma once

/// \file
/// The responder chain: views and view controllers receive touches and pass those they do not
/// handle to their next responder. Main thread only.

#include <memory>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {

class View;

/// Where a touch is in its life: down, moving, resting, lifted, or cancelled by the system.
enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

/// One finger on the screen, as delivered to a touch handler.
struct Touch {
    Point location;          ///< in window coordinates
    Point previousLocation;  ///< where it was at the previous event, in window coordinates
    int tapCount = 1;        ///< taps in quick succession at about this place
    double timestamp = 0;    ///< run-loop clock seconds
    TouchPhase phase = TouchPhase::Began;  ///< where the touch is in its life
    std::weak_ptr<View> view;              ///< the view the touch began in

    /// The location in `view`'s own (bounds) coordinates.
    Point locationInView(const View& view) const;
};

/// Something in the responder chain: it handles touches or passes them on.
class Responder {
  public:
    virtual ~Responder() = default;

    /// Where unhandled touches go next; nullptr ends the chain.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    ///@{
    /// Each passes the touches on to the next responder unless overridden.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
    ///@}
};

}  // namespace kit
