#include "Classes/TorvaneAppDelegate.h"

namespace torvane {

void TorvaneAppDelegate::applicationDidFinishLaunching() {
    // Every tab's page starts loading before the user first selects it.
    mainsite->loadRequest(kSitePage);
    twitter->loadRequest(kMicroblogPage);
    youtube->loadRequest(kVideoPage);
    window->addSubview(tabBarController->view());
}

}  // namespace torvane
