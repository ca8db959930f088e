#pragma once

// Turns one pointer's press, moves and release at screen points into touches: the view hit at
// the press receives the touch's moves and its end, wherever they happen. A press goes to the key
// window, unless a window above it has one of its views there (the on-screen keyboard's window
// covers the screen but takes only the presses on its keys). A press hides the keyboard's focus
// ring. A wheel or touchpad scroll goes to the innermost view under the pointer that scrolls.
// Owned by a host; main thread only.

#include <memory>

#include "kit/graphics/Geometry.h"
#include "kit/ui/Responder.h"

namespace kit {

class Window;

class TouchRouter {
  public:
    void touchDown(Point screenPoint);
    void touchMove(Point screenPoint);
    void touchUp(Point screenPoint);
    void deliver(TouchPhase phase, Point screenPoint);
    // Scrolls by `delta` points (positive: towards the content's end) what lies at the point.
    void scroll(Point screenPoint, Point delta);

  private:
    void begin(Point screenPoint);

    std::weak_ptr<Window> touchedWindow_;
    std::weak_ptr<View> touchedView_;
    Touch touch_;
    bool touching_ = false;
};

}  // namespace kit
