#include "kit/ui/Application.h"

#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/Screen.h"

namespace kit {

Application& Application::shared() {
    static auto* application = new Application;
    return *application;
}

void Application::finishLaunching() {
    if (auto delegate = delegate_) {
        delegate->applicationDidFinishLaunching();
    }
}

void Application::openURL(const std::string& url) {
    EventLog::record("open-url", {{"url", url}});
    if (auto open = HostHooks::current().openURL) {
        open(url);
        return;
    }
    kit::log("openURL: " + url);
}

void Application::resetForTesting() {
    keyWindow_.reset();
    delegate_.reset();
    Screen::main().setNeedsRender();
}

}  // namespace kit
