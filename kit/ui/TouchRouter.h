#pragma once

// Turns one pointer's press, moves and release at screen points into touches: the view hit at
// the press (in the key window) receives the touch's moves and its end, wherever they happen.
// Owned by a host; main thread only.

#include <memory>

#include "kit/graphics/Geometry.h"
#include "kit/ui/Responder.h"

namespace kit {

class TouchRouter {
  public:
    void touchDown(Point screenPoint);
    void touchMove(Point screenPoint);
    void touchUp(Point screenPoint);
    void deliver(TouchPhase phase, Point screenPoint);

  private:
    std::weak_ptr<View> touchedView_;
    Touch touch_;
    bool touching_ = false;
};

}  // namespace kit
