#pragma once

// The root of a view hierarchy shown on the screen. The application's delegate owns its window;
// the application only remembers which window is key. Main thread only.

#include <memory>

#include "kit/ui/View.h"

namespace kit {

class Window : public View {
  public:
    static std::shared_ptr<Window> create(Rect frame);

    // Shows the window and makes it the one the screen renders and touches go to.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

  protected:
    explicit Window(Rect frame) : View(frame) {}
};

}  // namespace kit
