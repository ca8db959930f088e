/*
 * Implements the application singleton. `orderFront` keeps a weak window list in the order windows
 * were brought forward, and `windows` turns that list into drawing order by a stable sort on
 * window level. URL requests are logged as events, then sent to the host hook or the log.
 */
#include "kit/ui/Application.h"

#include <algorithm>

#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {

Application& Application::shared() {
    // Never deleted, so it stays valid during static destruction.
    static auto* application = new Application;
    return *application;
}

void Application::finishLaunching() {
    // A local copy keeps the delegate alive even if the callback replaces it.
    if (auto delegate = delegate_) {
        delegate->applicationDidFinishLaunching();
    }
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> visible;
    for (const auto& entry : windows_) {
        // Expired or hidden windows are skipped here but stay in `windows_`; only `orderFront`
        // prunes.
        if (auto window = entry.lock(); window && !window->isHidden()) {
            visible.push_back(std::move(window));
        }
    }
    std::stable_sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() < b->windowLevel();
    });
    return visible;
}

void Application::orderFront(const std::shared_ptr<Window>& window) {
    // Drops expired entries and any earlier entry for this window, so it appears once, last.
    std::erase_if(windows_, [&](const std::weak_ptr<Window>& entry) {
        auto live = entry.lock();
        return !live || live == window;
    });
    windows_.push_back(window);
    Screen::main().setNeedsRender();
}

void Application::openURL(const std::string& url) {
    // Recorded before the hook runs; the lambda builds the fields only when needed.
    EventLog::record(EventType::OpenURL, [&] { return Event::Fields{{"url", url}}; });
    if (auto open = HostHooks::current().openURL) {
        open(url);
        return;
    }
    kit::log("openURL: " + url);
}

void Application::resetForTesting() {
    keyWindow_.reset();
    windows_.clear();
    delegate_.reset();
    Screen::main().setNeedsRender();
}

}  // namespace kit
