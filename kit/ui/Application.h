#pragma once

// The application object: the key window, the windows on screen (back to front), the delegate told
// when launching has finished, and the sink for URLs handed to the platform (the host decides what
// opening a URL means; without a sink the URL is logged). Windows are not owned. A process-wide
// singleton; main thread only.

#include <functional>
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
    using OpenURLSink = std::function<void(const std::string& url)>;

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
    void setOpenURLSink(OpenURLSink sink) { openURLSink_ = std::move(sink); }

    // Forgets the key window, the delegate and the sink (tests).
    void resetForTesting();

  private:
    Application() = default;

    std::weak_ptr<Window> keyWindow_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    OpenURLSink openURLSink_;
};

}  // namespace kit
