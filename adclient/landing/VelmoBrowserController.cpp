/*
 * Runs the in-app web browser. presentBrowserFromView makes a fresh web view and takes the screen,
 * and loadViewWithBounds lays the two bars out around it. After that, every start, finish or
 * failure of a load rebuilds both bars from the web view's current state. loadDecisionForURL sorts
 * each navigation and the load callback acts on the result: outside links go through the hand-off
 * gate, and store links are first resolved by a resolver held in cleaner_. Callbacks use self()
 * and shared_from_this(), so the controller must be owned by a shared_ptr.
 */
#include "adclient/landing/VelmoBrowserController.h"

#include <algorithm>

#include "adclient/core/VelmoView.h"
#include "adclient/landing/VelmoServerText.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoImageCache.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/RunLoop.h"
#include "kit/net/URL.h"
#include "kit/ui/Application.h"
#include "kit/ui/controls/ActivityIndicator.h"
#include "kit/ui/controls/AlertView.h"
#include "kit/ui/controls/NavigationBar.h"
#include "kit/ui/controls/NavigationItem.h"
#include "kit/ui/controls/Toolbar.h"

namespace velmo {

namespace {

// Height of each bar; the web view gets the space left between the two.
constexpr double kBarHeight = 44;
// Side of the square spinner centred in the navigation bar.
constexpr double kSpinnerSide = 20;
// A page title longer than this is cut in the bar and in mail subjects.
constexpr size_t kMaximumTitleBytes = 256;

// Looks the key up in the shared localizer and passes the result through velmoAlertText.
std::string localized(std::string_view key) {
    return velmoAlertText(VelmoLocalizer::sharedLocalizer().localizedStringForKey(key));
}

// Shows a one-button alert whose message is itself a localization key, so the phrases from
// messageForErrorCode act as keys.
void showWhoopsAlert(std::string_view message) {
    kit::AlertView::create(localized("Whoops"), localized(message), {}, localized("Ok"), {})
        ->show();
}

}  // namespace

// The constructor is private, so every controller lives in a shared_ptr, which self() and
// shared_from_this() rely on.
std::shared_ptr<VelmoBrowserController> VelmoBrowserController::create() {
    return std::shared_ptr<VelmoBrowserController>(new VelmoBrowserController);
}

// Cancels a pending store-link resolver and detaches from the web view. The web view can outlive
// the controller by the grace period kept in dismissModal, so without this it could call back into
// a destroyed controller.
VelmoBrowserController::~VelmoBrowserController() {
    if (auto cleaner = std::exchange(cleaner_, nullptr)) {
        cleaner->cancel();
    }
    if (webView_) {
        webView_->setDelegate({});
    }
}

// The same object as shared_from_this(), typed as this class for bindWeak and setDelegate.
std::shared_ptr<VelmoBrowserController> VelmoBrowserController::self() {
    return std::static_pointer_cast<VelmoBrowserController>(shared_from_this());
}

// A copy of the network's icon names, in their given order.
std::vector<std::string> VelmoBrowserController::browserIcons() {
    return {VelmoAdNetwork::kBrowserIconNames.begin(), VelmoAdNetwork::kBrowserIconNames.end()};
}

void VelmoBrowserController::presentBrowserFromView(const std::shared_ptr<kit::View>& adView,
                                                    const std::optional<std::string>& url) {
    // A previous web view is detached and taken off screen first, so its late callbacks cannot
    // refresh the bars for the new one.
    if (webView_) {
        webView_->setDelegate({});
        webView_->removeFromSuperview();
    }
    // Created with an empty frame; loadViewWithBounds gives it its size.
    webView_ = kit::WebView::create({});
    webView_->setDelegate(self());
    webView_->setScalesPageToFit(true);
    webView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    // Without a URL nothing is loaded yet.
    if (url) {
        webView_->loadRequest(*url);
    }
    commandeerScreenFromAdView(adView, TransitionBackgroundExpand);
}

void VelmoBrowserController::loadViewWithBounds(kit::Rect bounds) {
    // For bounds of 320 by 480, the web view sits at y 44 with height 392 and the toolbar sits at
    // y 436.
    double width = bounds.width();
    double height = bounds.height();
    view()->setBackgroundColor(kit::Color::white());
    webView_->setFrame(kit::Rect::make(0, kBarHeight, width, height - 2 * kBarHeight));
    bottomToolbar_ =
        kit::Toolbar::create(kit::Rect::make(0, height - kBarHeight, width, kBarHeight));
    bottomToolbar_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin |
                                        kit::FlexibleBottomMargin);
    topToolbar_ = kit::NavigationBar::create(kit::Rect::make(0, 0, width, kBarHeight));
    topToolbar_->setAutoresizingMask(kit::FlexibleWidth);
    // Needs both bars to exist already, since it sets their style and tint directly.
    applyDelegateBarOptions();
    auto item = kit::NavigationItem::create("");
    // Kept only weakly; once nothing else holds the item, refreshTopToolbar returns early.
    topNavItem_ = item;
    topToolbar_->setItems({item});
    // Both refreshes run before the views are added; refreshTopToolbar reads the navigation bar's
    // bounds to centre a spinner.
    refreshBottomToolbar();
    refreshTopToolbar();
    view()->addSubview(bottomToolbar_);
    view()->addSubview(topToolbar_);
    view()->addSubview(webView_);
}

void VelmoBrowserController::applyDelegateBarOptions() {
    // With no delegate, or when the delegate returns no value, the bars keep their defaults.
    auto delegate = velmoDelegate_.lock();
    if (!delegate) {
        return;
    }
    if (auto style = delegate->embeddedWebViewBarStyle()) {
        // A style outside the range is pinned to the nearest of 0, 1 and 2: 5 becomes 2 and -1
        // becomes 0.
        auto barStyle = static_cast<kit::BarStyle>(std::clamp(*style, 0, 2));
        bottomToolbar_->setBarStyle(barStyle);
        topToolbar_->setBarStyle(barStyle);
    }
    if (auto tint = delegate->embeddedWebViewTintColor()) {
        bottomToolbar_->setTintColor(*tint);
        topToolbar_->setTintColor(*tint);
    }
}

std::shared_ptr<kit::BarButtonItem> VelmoBrowserController::barButtonItemWithImageName(
    std::string_view imageName, std::string_view disabledImageName, bool isEnabled,
    kit::TargetAction action) {
    // When the button cannot be used, the disabled picture is shown and the item is disabled too.
    auto image =
        VelmoImageCache::sharedCache().fetchImageNamed(isEnabled ? imageName : disabledImageName);
    auto item = kit::BarButtonItem::createWithImage(
        std::move(image), kit::BarButtonItemStyle::Plain, std::move(action));
    item->setEnabled(isEnabled);
    return item;
}

void VelmoBrowserController::refreshBottomToolbar() {
    // Returns early until loadViewWithBounds has made the toolbar.
    if (!bottomToolbar_ || !webView_) {
        return;
    }
    auto space = [] {
        return kit::BarButtonItem::createWithSystemItem(kit::BarButtonSystemItem::FlexibleSpace,
                                                        {});
    };
    // The arrows are pictures; a screen reader needs their words.
    auto named = [](std::shared_ptr<kit::BarButtonItem> item, const char* label) {
        item->setAccessibilityLabel(localized(label));
        return item;
    };
    // The actions bind this local copy with bindWeak rather than holding it strongly.
    auto web = webView_;
    // The items are rebuilt on every refresh, so this button is Stop during a load and Refresh
    // otherwise, and the arrows follow canGoBack and canGoForward.
    auto reloadOrStop =
        web->isLoading()
            ? kit::BarButtonItem::createWithSystemItem(
                  kit::BarButtonSystemItem::Stop, kit::bindWeak(web, &kit::WebView::stopLoading))
            : kit::BarButtonItem::createWithSystemItem(kit::BarButtonSystemItem::Refresh,
                                                       kit::bindWeak(web, &kit::WebView::reload));
    bottomToolbar_->setItems({
        named(barButtonItemWithImageName("back", "back_disable", web->canGoBack(),
                                         kit::bindWeak(web, &kit::WebView::goBack)),
              "Back"),
        space(),
        named(barButtonItemWithImageName("forward", "forward_disable", web->canGoForward(),
                                         kit::bindWeak(web, &kit::WebView::goForward)),
              "Forward"),
        space(),
        reloadOrStop,
        space(),
        kit::BarButtonItem::createWithSystemItem(
            kit::BarButtonSystemItem::Action,
            kit::bindWeak(self(), &VelmoBrowserController::systemAction)),
    });
}

std::string VelmoBrowserController::pageTitle() {
    // Asks the page's own script for its title, and the result is cut to the byte limit.
    return velmoAlertText(webView_->stringByEvaluatingJavaScriptFromString("document.title"),
                          kMaximumTitleBytes);
}

void VelmoBrowserController::refreshTopToolbar() {
    auto item = topNavItem_.lock();
    // Returns early before loadViewWithBounds has run or once the item is gone.
    if (!item || !webView_) {
        return;
    }
    // A fresh Done button, bound weakly to dismissModal, is set on each refresh.
    item->setLeftBarButtonItem(kit::BarButtonItem::createWithSystemItem(
        kit::BarButtonSystemItem::Done,
        kit::bindWeak(self(), &VelmoBrowserController::dismissModal)));
    std::string title;
    // While a load runs, the title stays empty and one spinner shows; a later refresh during the
    // same load keeps that spinner.
    if (webView_->isLoading()) {
        if (!spinner_) {
            spinner_ = kit::ActivityIndicator::create(kit::ActivityIndicatorViewStyle::White);
            spinner_->startAnimating();
            kit::Rect bar = topToolbar_->bounds();
            // Centred in the bar: for a bar of 320 by 44, the spinner's origin is 150, 12.
            spinner_->setFrame(kit::Rect::make((bar.width() - kSpinnerSide) * 0.5,
                                               (bar.height() - kSpinnerSide) * 0.5, kSpinnerSide,
                                               kSpinnerSide));
            topToolbar_->addSubview(spinner_);
        }
    } else {
        // Once loading stops, whether by finishing or failing, the page title replaces the
        // spinner.
        title = pageTitle();
        if (auto spinner = std::exchange(spinner_, nullptr)) {
            spinner->removeFromSuperview();
        }
    }
    item->setTitle(title);
}

void VelmoBrowserController::systemAction() {
    // Cancel plus two buttons; this controller is the sheet's delegate and receives the choice in
    // actionSheetClickedButtonAtIndex.
    auto sheet = kit::ActionSheet::create("", self(), localized("Cancel"),
                                          {localized("Launch Safari"), localized("Email link")});
    sheet->showFromToolbar(*bottomToolbar_);
}

void VelmoBrowserController::actionSheetClickedButtonAtIndex(kit::ActionSheet&, int buttonIndex) {
    // Index 0 opens the page in the system browser and 1 mails its link; any other index does
    // nothing.
    if (buttonIndex == 0) {
        launchSafari();
    } else if (buttonIndex == 1) {
        mail();
    }
}

void VelmoBrowserController::launchSafari() {
    if (webView_) {
        // The current URL goes to the platform as a tap by the user.
        VelmoPlatformHandOff::handOffUserTap(webView_->currentURL());
    }
}

std::string VelmoBrowserController::mailLinkForPage(std::string_view title, std::string_view url) {
    // Title and URL pass through the same escaping, and the recipient part is left empty.
    return "mailto:?subject=" + kit::addingQueryComponentEscapes(title) +
           "&body=" + kit::addingQueryComponentEscapes(url);
}

void VelmoBrowserController::mail() {
    if (webView_) {
        // Handed out the same way as the system-browser action, with the page title as subject and
        // the current URL as body.
        VelmoPlatformHandOff::handOffUserTap(mailLinkForPage(pageTitle(), webView_->currentURL()));
    }
}

void VelmoBrowserController::dismissModal() {
    // The web view may still be delivering callbacks of its last load; it goes a little later.
    if (webView_) {
        // The empty callback exists only for its capture: the copy of webView_ holds the web view
        // until the grace period ends.
        kit::RunLoop::main().callAfter(kWebViewGraceSeconds, [webView = webView_] {});
    }
    relinquishScreen();
}

VelmoBrowserController::LoadDecision VelmoBrowserController::loadDecisionForURL(
    std::string_view url) {
    // The checks run in order and the first match wins: file before about, about before other
    // schemes, and another application's link before a store link.
    std::string scheme = kit::schemeOfURLText(url);
    if (scheme == "file") {
        return LoadDecision::Refuse;
    }
    if (scheme == "about") {
        return LoadDecision::Allow;
    }
    if (scheme != "http" && scheme != "https") {
        // Every scheme other than http and https, for example a mail link, goes out and is not
        // loaded here.
        return LoadDecision::OpenElsewhere;
    }
    // Only http and https links reach these two checks.
    if (VelmoPlatformHandOff::belongsToAnotherApplication(url)) {
        return LoadDecision::OpenElsewhereAndAllow;
    }
    if (VelmoITunesURLCleaner::isITunesURL(url)) {
        return LoadDecision::ResolveStoreLink;
    }
    return LoadDecision::Allow;
}

std::optional<bool> VelmoBrowserController::webViewShouldStartLoadWithRequest(
    kit::WebView&, const kit::WebViewNavigation& navigation) {
    // Holds a strong reference to the controller until the callback returns.
    auto protect = shared_from_this();
    const std::string& url = navigation.url;
    // The gate's input: whether the navigation is in the main frame and whether it came from a
    // user gesture.
    VelmoPlatformHandOff::Origin origin{navigation.mainFrame, navigation.userGesture};
    switch (loadDecisionForURL(url)) {
        case LoadDecision::Refuse:
            return false;
        case LoadDecision::Allow:
            return true;
        case LoadDecision::OpenElsewhere:
            // Handed out (or refused), and not loaded here: the engine could only fail on it.
            handOff_.handOff(url, origin);
            return false;
        case LoadDecision::OpenElsewhereAndAllow:
            handOff_.handOff(url, origin);
            return true;
        case LoadDecision::ResolveStoreLink:
            // The resolver starts only when the gate grants a slot for this gesture; otherwise the
            // page still loads and nothing is handed out.
            if (handOff_.reserve(url, origin)) {
                // A new resolver replaces, and so drops, any earlier one; its answer comes back in
                // cleanerDidGenerateURL.
                cleaner_ = VelmoITunesURLCleaner::create(
                    url, kit::bindWeak(self(), &VelmoBrowserController::cleanerDidGenerateURL));
            }
            return true;
    }
    // Reached only for a value outside the enum, and such navigations load.
    return true;
}

void VelmoBrowserController::webViewDidStartLoad(kit::WebView&) {
    auto protect = shared_from_this();
    // Refreshing both bars here turns Refresh into Stop and shows the spinner.
    refreshBottomToolbar();
    refreshTopToolbar();
}

void VelmoBrowserController::webViewDidFinishLoad(kit::WebView&) {
    auto protect = shared_from_this();
    // Now the bar shows the title, Stop turns back into Refresh and the arrows update.
    refreshBottomToolbar();
    refreshTopToolbar();
}

std::optional<std::string> VelmoBrowserController::messageForErrorCode(long code) {
    switch (code) {
        // -999 maps to nothing, so no alert appears for it.
        case -999:
            return std::nullopt;
        case -1000:
        case -1002:
            return "That page is not supported.";
        case -1001:
        case -1004:
        case -1005:
        case -1008:
        case -1009:
        case -2000:
            return "Couldn't connect to that page.";
        case -1100:
        case -1101:
            return "That file can't be displayed.";
        case -1103:
            return "That page is too large to load.";
        default:
            break;
    }
    // The ranges are checked after the switch. -3002 falls in -3005 to -3000 and gets the display
    // message, -1203 falls in -1204 to -1200 and gets the security message, and -1500 falls
    // through to the general message.
    if (code <= -3000 && code >= -3005) {
        return "That file can't be displayed.";
    }
    if (code <= -1200 && code >= -1204) {
        return "That page is not secure.";
    }
    return "That page could not be loaded.";
}

void VelmoBrowserController::webViewDidFailLoadWithError(kit::WebView&,
                                                         const kit::WebViewError& error) {
    auto protect = shared_from_this();
    // The bars are refreshed first, so the spinner gives way to the title before any alert
    // appears.
    refreshBottomToolbar();
    refreshTopToolbar();
    // A code that maps to nothing shows no alert.
    if (auto message = messageForErrorCode(error.code)) {
        showWhoopsAlert(*message);
    }
}

// The page is gone; Done closes the browser as always.
void VelmoBrowserController::webViewWebProcessDidTerminate(kit::WebView&, const std::string&) {
    // The bars are brought in line with the web view's state before the alert is shown.
    auto protect = shared_from_this();
    refreshBottomToolbar();
    refreshTopToolbar();
    showPageEndedAlert();
}

void VelmoBrowserController::cleanerDidGenerateURL(VelmoITunesURLCleaner&, const std::string& url) {
    auto protect = shared_from_this();
    // Hands the resolved link through the slot reserved when the store link was seen, then drops
    // the resolver.
    handOff_.handOffReserved(url);
    cleaner_.reset();
}

}  // namespace velmo
