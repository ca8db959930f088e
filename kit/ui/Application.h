#pragma once

// The application object: the key window, the windows on screen (back to front), the delegate
// told when launching has finished, and the platform's URL opening (recorded in the event log,
// then handed to the host's `openURL` hook; without one the URL is only logged). Windows are not
// owned. A process-wide singleton; main thread only.

#include <memory>
#include <string>
#include <vector>

namespace kit {

class Window;

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
};

class Application {
  public:
    static Application& shared();

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }
    // The live, visible windows in drawing order: by window level, then by the order in which
    // they were made visible.
    std::vector<std::shared_ptr<Window>> windows() const;
    // Puts `window` in front of the windows of its level.
    void orderFront(const std::shared_ptr<Window>& window);

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // Tells the delegate that launching has finished.
    void finishLaunching();

    void openURL(const std::string& url);

    // Forgets the key window and the delegate (tests).
    void resetForTesting();

  private:
    Application() = default;

    std::weak_ptr<Window> keyWindow_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::shared_ptr<ApplicationDelegate> delegate_;
};

}  // namespace kit
