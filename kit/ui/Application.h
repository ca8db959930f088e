#pragma once

// The application object: the key window, the delegate told when launching has finished, and
// the platform's URL opening (recorded in the event log, then handed to the host's `openURL`
// hook; without one the URL is only logged). A process-wide singleton; main thread only.

#include <memory>
#include <string>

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
    std::shared_ptr<ApplicationDelegate> delegate_;
};

}  // namespace kit
