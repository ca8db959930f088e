#pragma once

// The application object: the key window, the delegate told when launching has finished, and the
// sink for URLs handed to the platform (the host decides what opening a URL means; without a sink
// the URL is logged). A process-wide singleton; main thread only.

#include <functional>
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
    using OpenURLSink = std::function<void(const std::string& url)>;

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
    void setOpenURLSink(OpenURLSink sink) { openURLSink_ = std::move(sink); }

    // Forgets the key window, the delegate and the sink (tests).
    void resetForTesting();

  private:
    Application() = default;

    std::weak_ptr<Window> keyWindow_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    OpenURLSink openURLSink_;
};

}  // namespace kit
