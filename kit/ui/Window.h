#pragma once

// The root of a view hierarchy shown on the screen. Whoever shows a window owns it (the
// application's delegate its main window, a landing page or an alert their own); the application
// only remembers which window is key and which are on screen. Windows of a higher level are drawn
// above those of a lower one. Main thread only.

#include <memory>

#include "kit/ui/View.h"

namespace kit {

enum class WindowLevel { Normal = 0, Keyboard = 1000, Alert = 2000 };

class Window : public View {
  public:
    static std::shared_ptr<Window> create(Rect frame);

    // Shows the window and makes it the one the screen renders and touches go to.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // Shows the window in front of its level without making it key.
    void makeVisible();

    WindowLevel windowLevel() const { return windowLevel_; }
    void setWindowLevel(WindowLevel level) { windowLevel_ = level; }

  protected:
    explicit Window(Rect frame) : View(frame) {}

  private:
    WindowLevel windowLevel_ = WindowLevel::Normal;
};

}  // namespace kit
