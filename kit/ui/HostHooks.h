#pragma once

// What kit's user interface needs from the host it runs on, in one structure: the host installs
// its hooks when it starts and puts the previous ones back when it ends. Every hook may be
// empty; kit then does without (an inert web view, a URL that is only logged, no frames). Typed
// text needs no hook (it goes through `TextInput`), nor do alerts (kit draws them above every
// window). Process-wide; main thread only.

#include <functional>
#include <memory>
#include <string>

#include "kit/graphics/Geometry.h"

namespace kit {

class WebView;

struct HostHooks {
    // Makes a web view of the host's web engine. Empty, or a null answer: a web view that only
    // keeps its history.
    std::function<std::shared_ptr<WebView>(Rect frame)> makeWebView = {};
    // Opens a URL outside the application (the platform's URL opening). Empty: only logged.
    std::function<void(const std::string& url)> openURL = {};
    // Called (from the change itself) each time the screen goes from rendered to changed: the
    // host schedules a frame, and keeps rendering while `Screen::needsRender()` holds (both
    // hosts hand it to their `FramePacer`).
    std::function<void()> requestRender = {};

    // The hooks installed now.
    static const HostHooks& current();
    // Installs `hooks` and returns the ones installed before.
    static HostHooks install(HostHooks hooks);
};

}  // namespace kit
