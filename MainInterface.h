#pragma once

// The application's main interface description, in code: creates the window, the tab bar with the
// first tab and the three web views, and the ad host, wires them to the application delegate, and
// wakes the ad host. The loaded objects live as long as the returned interface.

#include <memory>

#include "AdViewController.h"
#include "Classes/FirstViewController.h"
#include "Classes/TorvaneAppDelegate.h"

namespace torvane {

struct MainInterface {
    // The ad host's frame in window coordinates: just above the 49-point tab bar.
    static constexpr kit::Rect kAdHostFrameInWindow{{0, 383}, {320, 48}};

    std::shared_ptr<TorvaneAppDelegate> appDelegate;
    std::shared_ptr<FirstViewController> firstViewController;
    std::shared_ptr<AdViewController> adViewController;

    // Creates every object and calls the ad host's awakeFromNib.
    static MainInterface load();
    // load(), then the application delegate's applicationDidFinishLaunching, then the window is
    // made key and visible.
    static MainInterface launch();
};

}  // namespace torvane
