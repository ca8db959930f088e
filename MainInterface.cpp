/*
 * Builds the object graph in code: a window, three web views sharing one fixed frame, each wrapped
 * in a WebTabView tab behind the first tab, and an ad host view inside the first tab. load only
 * creates and wires these objects. launch then installs the delegate and finishes launching, which
 * starts the page loads and adds the tab bar, and then shows the window.
 */
#include "MainInterface.h"

#include "Classes/WebTabView.h"
#include "kit/ui/Screen.h"

namespace torvane {

namespace {

// A tab showing `webView`, or our offline page when its page cannot be shown.
std::shared_ptr<kit::ViewController> webTab(const std::string& title,
                                            const std::shared_ptr<kit::WebView>& webView) {
    auto controller = kit::ViewController::create();
    controller->setTitle(title);
    // The tab view takes the web view's frame, so it covers the same 320×411 area.
    controller->setView(WebTabView::create(webView->frame(), webView));
    return controller;
}

}  // namespace

MainInterface MainInterface::load() {
    MainInterface interface;
    auto delegate = std::make_shared<TorvaneAppDelegate>();
    interface.appDelegate = delegate;
    delegate->window = kit::Window::create(kit::Screen::main().bounds());

    kit::Rect pageFrame{{0, 0}, {320, 411}};
    delegate->mainsite = kit::WebView::create(pageFrame);
    delegate->twitter = kit::WebView::create(pageFrame);
    delegate->youtube = kit::WebView::create(pageFrame);

    interface.firstViewController = FirstViewController::create();
    interface.firstViewController->setTitle("Torvane");

    delegate->tabBarController = kit::TabBarController::create();
    delegate->tabBarController->setViewControllers({
        interface.firstViewController,
        webTab("Site", delegate->mainsite),
        webTab("Twitter", delegate->twitter),
        webTab("YouTube", delegate->youtube),
    });
    delegate->tabBarController->view()->setFrame(kit::Screen::main().applicationFrame());

    // The ad host lies in the first tab, whose view starts at the application frame's top.
    auto firstTab = interface.firstViewController->view();
    kit::Rect adHostFrame = kAdHostFrameInWindow;
    // Converts the window y into the first tab's coordinates. With an application frame starting
    // at y 20, the ad host sits at y 363 in the tab.
    adHostFrame.origin.y -= kit::Screen::main().applicationFrame().origin.y;
    auto adHostView = kit::View::create(adHostFrame);
    interface.adViewController = AdViewController::create();
    interface.adViewController->setView(adHostView);
    firstTab->addSubview(adHostView);

    // Called last, once the host view is set on the controller and placed in the tab.
    interface.adViewController->awakeFromNib();
    return interface;
}

MainInterface MainInterface::launch() {
    auto interface = load();
    kit::Application::shared().setDelegate(interface.appDelegate);
    kit::Application::shared().finishLaunching();
    // The tab bar has already been added to the window by applicationDidFinishLaunching when the
    // window is made visible.
    interface.appDelegate->window->makeKeyAndVisible();
    return interface;
}

}  // namespace torvane
