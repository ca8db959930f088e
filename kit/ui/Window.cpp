/*
 * Showing a window unhides it and orders it front in the application; making it key also records
 * it as the key window, which `isKeyWindow` compares by address.
 */
#include "kit/ui/Window.h"

#include "kit/ui/Application.h"

namespace kit {

std::shared_ptr<Window> Window::create(Rect frame) {
    return std::shared_ptr<Window>(new Window(frame));
}

void Window::makeKeyAndVisible() {
    makeVisible();
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

void Window::makeVisible() {
    setHidden(false);
    Application::shared().orderFront(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow().get() == this;
}

}  // namespace kit
