#pragma once

// The landing page for web clicks: a full-screen browser with a navigation bar (Done, the page's
// title or a spinner while loading), the web page, and a toolbar (back, forward, reload or stop,
// and an action button that offers to open the page in the system browser or to mail its link).
// Ordinary web pages stay inside; links that belong elsewhere (other schemes, map and video
// links, store links after resolving them) go to the platform through the hand-off gate, which
// takes only what the user started in the page's main frame, one link per gesture. Load failures
// are shown in an alert chosen by the error code, and so is a crashed page.
//
// Owned by the ad controller (and by itself while on screen, see VelmoModalViewController); owns
// its web view, bars, spinner and store-link resolver; the publisher's delegate is not owned.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/landing/VelmoModalViewController.h"
#include "adclient/landing/VelmoPlatformHandOff.h"
#include "adclient/net/VelmoITunesURLCleaner.h"
#include "kit/ui/controls/ActionSheet.h"
#include "kit/ui/controls/BarButtonItem.h"
#include "kit/ui/controls/WebView.h"

namespace kit {
class ActivityIndicator;
class NavigationBar;
class NavigationItem;
class Toolbar;
}  // namespace kit

namespace velmo {

class VelmoDelegate;

class VelmoBrowserController : public VelmoModalViewController,
                               public kit::WebViewDelegate,
                               public kit::ActionSheetDelegate {
  public:
    // What the browser does with a navigation.
    enum class LoadDecision {
        Refuse,                 // "file:" pages are never shown
        Allow,                  // an ordinary page
        OpenElsewhere,          // another scheme: handed to the platform (if the gate allows),
                                // not loaded here
        OpenElsewhereAndAllow,  // a map or video link: handed to the platform and loaded here
        ResolveStoreLink,       // a store link: resolved, then handed to the platform; loaded here
    };

    static constexpr double kWebViewGraceSeconds = 10.0;

    static std::shared_ptr<VelmoBrowserController> create();
    ~VelmoBrowserController() override;

    void presentBrowserFromView(const std::shared_ptr<kit::View>& adView,
                                const std::optional<std::string>& url);
    void loadViewWithBounds(kit::Rect bounds) override;

    void refreshTopToolbar();
    void refreshBottomToolbar();
    static std::shared_ptr<kit::BarButtonItem> barButtonItemWithImageName(
        std::string_view imageName, std::string_view disabledImageName, bool isEnabled,
        kit::TargetAction action);

    void systemAction();
    void launchSafari();
    void mail();
    void dismissModal();

    static std::vector<std::string> browserIcons();
    static LoadDecision loadDecisionForURL(std::string_view url);
    // The message shown for a failed load, or nothing (a cancelled load shows no alert).
    static std::optional<std::string> messageForErrorCode(long code);
    // The mail link for a page: subject and body escaped so that neither can add fields.
    static std::string mailLinkForPage(std::string_view title, std::string_view url);

    std::shared_ptr<VelmoDelegate> velmoDelegate() const { return velmoDelegate_.lock(); }
    void setVelmoDelegate(std::weak_ptr<VelmoDelegate> delegate) {
        velmoDelegate_ = std::move(delegate);
    }

    const std::shared_ptr<kit::WebView>& webView() const { return webView_; }
    const std::shared_ptr<kit::Toolbar>& bottomToolbar() const { return bottomToolbar_; }
    const std::shared_ptr<kit::NavigationBar>& topToolbar() const { return topToolbar_; }
    std::shared_ptr<kit::NavigationItem> topNavItem() const { return topNavItem_.lock(); }
    const std::shared_ptr<kit::ActivityIndicator>& spinner() const { return spinner_; }
    const std::shared_ptr<VelmoITunesURLCleaner>& cleaner() const { return cleaner_; }

    // kit::WebViewDelegate
    std::optional<bool> webViewShouldStartLoadWithRequest(
        kit::WebView&, const kit::WebViewNavigation& navigation) override;
    void webViewDidStartLoad(kit::WebView&) override;
    void webViewDidFinishLoad(kit::WebView&) override;
    void webViewDidFailLoadWithError(kit::WebView&, const kit::WebViewError& error) override;
    void webViewWebProcessDidTerminate(kit::WebView&, const std::string& reason) override;
    // kit::ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(kit::ActionSheet&, int buttonIndex) override;
    // The resolver's report.
    void cleanerDidGenerateURL(VelmoITunesURLCleaner&, const std::string& url);

  private:
    VelmoBrowserController() = default;
    std::shared_ptr<VelmoBrowserController> self();
    void applyDelegateBarOptions();
    std::string pageTitle();

    std::shared_ptr<kit::WebView> webView_;
    std::shared_ptr<kit::Toolbar> bottomToolbar_;
    std::shared_ptr<kit::NavigationBar> topToolbar_;
    std::weak_ptr<kit::NavigationItem> topNavItem_;
    std::shared_ptr<kit::ActivityIndicator> spinner_;
    std::shared_ptr<VelmoITunesURLCleaner> cleaner_;
    std::weak_ptr<VelmoDelegate> velmoDelegate_;
    VelmoPlatformHandOff handOff_;
};

}  // namespace velmo
