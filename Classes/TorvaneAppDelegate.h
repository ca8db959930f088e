#pragma once

// The application delegate: when launching has finished, starts loading the three web pages and
// puts the tab bar on screen. Owns the window and the tab bar controller. Main thread only.

#include <memory>

#include "kit/ui/Application.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/WebView.h"

namespace torvane {

class TorvaneAppDelegate : public kit::ApplicationDelegate {
  public:
    static constexpr const char* kSitePage = "http://www.torvane.com/";
    static constexpr const char* kMicroblogPage = "http://twitter.com/torvane";
    static constexpr const char* kVideoPage = "http://www.youtube.com/torvane";

    void applicationDidFinishLaunching() override;

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::TabBarController> tabBarController;
    std::shared_ptr<kit::WebView> mainsite;
    std::shared_ptr<kit::WebView> twitter;
    std::shared_ptr<kit::WebView> youtube;
};

}  // namespace torvane
