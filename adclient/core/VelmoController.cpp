/*
 * Drives the ads of one host view through two slots: the displayed ad and a loading replacement.
 * startFirstAdRequest fills the displayed slot, and its adDidLoad shows it through showFirstAd;
 * requestFreshAd fills the loading slot, and its adDidLoad flips the new banner in with
 * replaceBannerWithAd. Whether the controller runs comes from the host's pause flag and the view's
 * visibility; while it does not, fresh requests and pixels wait and resumeWaitingWork replays
 * them. A click goes from the banner to the ad, and its answer comes back through clickDidSucceed,
 * which routes it to a landing page, an alert, a store-link resolver or the platform.
 */
#include "adclient/core/VelmoController.h"

#include "adclient/banner/VelmoOldSchoolSingleAdView.h"
#include "adclient/banner/VelmoSearchAdView.h"
#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/core/VelmoAd.h"
#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/landing/VelmoClickToCallAlert.h"
#include "adclient/landing/VelmoClickToContactsAlert.h"
#include "adclient/landing/VelmoLandingPages.h"
#include "adclient/landing/VelmoModalViewController.h"
#include "adclient/landing/VelmoPlatformHandOff.h"
#include "adclient/landing/VelmoSearchViewController.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/net/URL.h"

namespace velmo {

namespace {

// Minimum gap between fresh-ad requests, enforced both by freshRequestIsAllowed and by the timer
// that resumeWaitingWork schedules.
constexpr double kFreshAdPacingSeconds = 30.0;
constexpr double kFlipDurationSeconds = 0.7;

// A click answer comes from the user's tap on the banner: one hand-off, through the gate.
void openWithPlatform(const std::optional<std::string>& url) {
    if (url) {
        VelmoPlatformHandOff::handOffUserTap(*url);
    }
}

std::optional<std::string> textFor(const std::optional<kit::Value>& response,
                                   std::string_view key) {
    // Nothing when there is no response, the key is missing, or its value is not text.
    const kit::Value* value = response ? response->get(key) : nullptr;
    return value && value->isString() ? std::optional<std::string>(std::string(value->asString()))
                                      : std::nullopt;
}

// The text as a URL, or nothing when it is not a well-formed one.
std::optional<std::string> wellFormedURL(const std::optional<std::string>& text) {
    if (text && kit::isWellFormedURLText(*text)) {
        return text;
    }
    return std::nullopt;
}

}  // namespace

bool VelmoController::closeLandingPageOnScreen() {
    auto page = VelmoModalViewController::landingPageOnScreen();
    if (page) {
        page->relinquishScreen();
    }
    // Reports whether a page was on screen, not whether it has finished closing.
    return page != nullptr;
}

std::shared_ptr<VelmoController> VelmoController::create() {
    // Shared ownership is required: the controller hands weak_from_this to its ads, banners, timer
    // and run-loop observer.
    return std::shared_ptr<VelmoController>(new VelmoController);
}

VelmoController::~VelmoController() {
    // The observer and any pending pacing timer are stopped before the ad slots are released.
    if (visibilityObserver_) {
        kit::RunLoop::main().removeTurnObserver(*visibilityObserver_);
    }
    if (freshAdFloorTimer_) {
        freshAdFloorTimer_->invalidate();
    }
    releaseAd(currentlyDisplayedAd_);
    releaseAd(loadingAd_);
}

void VelmoController::releaseAd(std::shared_ptr<VelmoAd>& slot) {
    // Only the host delegate is cleared; the ad still reports to this controller, whose load and
    // failure handlers ignore ads that are no longer in a slot.
    if (auto ad = std::exchange(slot, nullptr)) {
        ad->setDelegate({});
    }
}

void VelmoController::startFirstAdRequest() {
    // The first ad goes straight into the displayed slot, so its load is shown by showFirstAd
    // rather than by a flip.
    currentlyDisplayedAd_ = createAdWithInitiatedAdRequest();
}

std::shared_ptr<VelmoAd> VelmoController::createAdWithInitiatedAdRequest() {
    auto ad = VelmoAd::make(VelmoAd::kBarFormat);
    // Both delegates are set before request so that the outcome, even an immediate one, reaches
    // this controller and the host.
    ad->setDelegate(delegate_);
    ad->setAdDelegate(weak_from_this());
    ad->request();
    return ad;
}

bool VelmoController::freshRequestIsAllowed(double now) const {
    // Example: last request at 100 s; at 125 s the difference is -25, above -30, so it is refused;
    // at 130 s it is -30 and allowed.
    return !lastRequestForFreshAd_ || *lastRequestForFreshAd_ - now <= -kFreshAdPacingSeconds;
}

void VelmoController::startWatchingVisibility() {
    // Running is re-evaluated on every turn of the main run loop, so visibility changes are
    // noticed without any call from the host.
    visibilityObserver_ = kit::RunLoop::main().addTurnObserver(kit::bindWeak(
        weak_from_this(), [](VelmoController& self, double) { self.updateRunning(); }));
}

void VelmoController::pause() {
    pausedByHost_ = true;
    updateRunning();
}

void VelmoController::resume() {
    pausedByHost_ = false;
    updateRunning();
}

bool VelmoController::isRunning() {
    // Refreshed first, so the answer reflects the view's visibility now rather than at the last
    // run-loop turn.
    updateRunning();
    return running_;
}

void VelmoController::updateRunning() {
    auto view = view_.lock();
    bool onScreen = view && view->isOnScreen();
    hasBeenOnScreen_ = hasBeenOnScreen_ || onScreen;
    // Before the view has ever been on screen the controller runs, so the first ad can load
    // off-screen; afterwards, leaving the screen pauses it. A host pause always wins.
    bool running = !pausedByHost_ && (onScreen || !hasBeenOnScreen_);
    // Only a change is logged and acted on.
    if (running == running_) {
        return;
    }
    running_ = running;
    kit::log(running ? "Velmo: Resumed" : "Velmo: Paused");
    // Only the change to running replays work; pausing cancels nothing already started.
    if (running) {
        resumeWaitingWork();
    }
}

void VelmoController::resumeWaitingWork() {
    auto protect = shared_from_this();
    if (currentlyDisplayedAd_) {
        // Pixels held back while the controller was not running are requested now.
        currentlyDisplayedAd_->loadWaitingPixel();
    }
    // Reads and clears the flag in one step; with no request waiting there is nothing more to do.
    if (!std::exchange(freshAdPending_, false)) {
        return;
    }
    double now = kit::secondsSince1970Now();
    // Example: last request at 100 s and now 110 s gives a 20 s timer; with no earlier request the
    // wait is 0 and the request goes out at once.
    double wait =
        lastRequestForFreshAd_ ? *lastRequestForFreshAd_ + kFreshAdPacingSeconds - now : 0;
    if (wait <= 0) {
        requestFreshAd();
        return;
    }
    // The waiting request still keeps its distance from the last one.
    if (freshAdFloorTimer_) {
        // Any earlier timer is cancelled, so at most one deferred request waits.
        freshAdFloorTimer_->invalidate();
    }
    freshAdFloorTimer_ = kit::Timer::scheduled(
        wait, kit::TimerMode::OneShot,
        kit::bindWeak(weak_from_this(), &VelmoController::freshAdFloorDidPass));
}

void VelmoController::freshAdFloorDidPass(kit::Timer&) {
    // Cleared before requesting; requestFreshAd checks running and pacing again and may set the
    // request pending once more.
    freshAdFloorTimer_ = nullptr;
    requestFreshAd();
}

bool VelmoController::adMayLoadPixels() {
    // While the controller is not running, the ad keeps its pixels waiting until resumeWaitingWork
    // calls loadWaitingPixel.
    return isRunning();
}

void VelmoController::requestFreshAd() {
    if (!isRunning()) {
        // Remembered and replayed by resumeWaitingWork once the controller runs again.
        freshAdPending_ = true;
        return;
    }
    double now = kit::secondsSince1970Now();
    if (!freshRequestIsAllowed(now)) {
        // A request that comes too soon is dropped, not made to wait.
        return;
    }
    // Stamped before the banner-image check, so a refused replacement still counts against the
    // pacing.
    lastRequestForFreshAd_ = now;
    // A banner-image ad is never replaced.
    if (currentlyDisplayedAd_ && currentlyDisplayedAd_->medium() == VelmoAdMedium::BannerImage) {
        return;
    }
    // An ad still loading from an earlier call is dropped; should it complete, it is ignored.
    loadingAd_ = createAdWithInitiatedAdRequest();
}

kit::Size VelmoController::adSize() {
    auto view = view_.lock();
    // An empty size when the host view is gone.
    return view ? view->bounds().size : kit::Size{};
}

std::shared_ptr<VelmoSingleAdView> VelmoController::createSingleAdViewWithAd(
    const std::shared_ptr<VelmoAd>& ad) {
    auto view = view_.lock();
    kit::Rect frame = view ? view->bounds() : kit::Rect{};
    std::shared_ptr<VelmoSingleAdView> banner;
    // A flex ad supplies its own container view; Search ads get a search banner, and Text and
    // BannerImage ads the classic one.
    if (const auto& flexAd = ad->flexAd()) {
        banner = flexAd->containerView();
    } else if (ad->medium() == VelmoAdMedium::Search) {
        banner = VelmoSearchAdView::create(frame);
    } else {
        banner = VelmoOldSchoolSingleAdView::create(frame);
    }
    banner->setAd(ad);
    // The banner holds the ad and reaches back to this controller only weakly.
    banner->setController(weak_from_this());
    return banner;
}

std::shared_ptr<VelmoSingleAdView> VelmoController::displayedBanner() const {
    auto view = view_.lock();
    auto banner = view ? view->viewWithTag(kDisplayedBannerTag) : nullptr;
    // Nothing when the view is gone, no subview has the tag, or that subview is not an ad banner.
    return std::dynamic_pointer_cast<VelmoSingleAdView>(banner);
}

void VelmoController::adDidLoad(VelmoAd& ad) {
    // The slot is chosen by identity; an ad in neither slot, such as a dropped loading ad, is
    // ignored.
    if (&ad == currentlyDisplayedAd_.get()) {
        showFirstAd();
    } else if (&ad == loadingAd_.get()) {
        // A replacement is not reported to the host delegate; only the first ad is.
        replaceBannerWithAd(loadingAd_);
    }
}

void VelmoController::showFirstAd() {
    // The host may release the view, and with it this controller, inside its delegate call.
    auto protect = shared_from_this();
    auto view = view_.lock();
    if (auto delegate = delegate_.lock(); delegate && view) {
        delegate->didReceiveAd(*view);
    }
    // Locked again because the host may have released the view, or emptied the slot, inside
    // didReceiveAd.
    view = view_.lock();
    if (!view || !currentlyDisplayedAd_) {
        return;
    }
    auto banner = createSingleAdViewWithAd(currentlyDisplayedAd_);
    banner->setTag(kDisplayedBannerTag);
    view->addSubview(banner);
}

void VelmoController::replaceBannerWithAd(const std::shared_ptr<VelmoAd>& ad) {
    // The copy keeps the ad alive when the argument is loadingAd_ itself, which is cleared at the
    // end.
    auto keepAd = ad;
    auto view = view_.lock();
    if (view) {
        auto oldBanner = view->viewWithTag(kDisplayedBannerTag);
        auto newBanner = createSingleAdViewWithAd(keepAd);
        newBanner->setTag(kDisplayedBannerTag);
        if (oldBanner) {
            // Retagged so that displayedBanner finds only the new banner while the flip runs.
            oldBanner->setTag(kOutgoingBannerTag);
        }
        kit::View::beginAnimations("newVelmoAd");
        kit::View::setAnimationDuration(kFlipDurationSeconds);
        kit::View::setAnimationTransition(kit::ViewAnimationTransition::FlipFromRight, *view, true);
        // The animation holds the old banner until it stops.
        kit::View::setAnimationDidStop([oldBanner](const std::string&, bool) {
            if (oldBanner) {
                oldBanner->removeFromSuperview();
            }
        });
        view->addSubview(newBanner);
        if (oldBanner) {
            oldBanner->removeFromSuperview();
        }
        kit::View::commitAnimations();
    }
    // The previous ad's host delegate is cleared before the new ad takes the displayed slot.
    releaseAd(currentlyDisplayedAd_);
    currentlyDisplayedAd_ = keepAd;
    loadingAd_ = nullptr;
}

void VelmoController::adDidFailToLoad(VelmoAd& ad) {
    bool first = &ad == currentlyDisplayedAd_.get();
    if (!first && &ad != loadingAd_.get()) {
        return;
    }
    // The host may release the view, and with it this controller, inside its delegate calls.
    auto protect = shared_from_this();
    // Keeps the ad alive through the host calls and the slot releases below, which may drop its
    // last other owner.
    auto keepAd = ad.shared_from_this();
    tellDelegate([&](VelmoDelegate& delegate, VelmoView& view) {
        delegate.didFailToReceiveAdWithError(view, keepAd->failureReason());
    });
    // Every failure in either slot reports its reason; only a failure of the first ad also reports
    // that no ad was received.
    if (first) {
        tellDelegate(
            [](VelmoDelegate& delegate, VelmoView& view) { delegate.didFailToReceiveAd(view); });
    }
    // The slots are compared again after the host calls, since host code may have changed them;
    // the banner on screen, if any, stays.
    for (auto* slot : {&currentlyDisplayedAd_, &loadingAd_}) {
        if (*slot == keepAd) {
            releaseAd(*slot);
        }
    }
}

void VelmoController::tellDelegate(const std::function<void(VelmoDelegate&, VelmoView&)>& call) {
    auto view = view_.lock();
    if (auto delegate = delegate_.lock(); delegate && view) {
        call(*delegate, *view);
    }
}

void VelmoController::click(VelmoSingleAdView& banner) {
    // The ad may already be gone; the click feedback runs either way.
    if (auto ad = banner.ad()) {
        ad->click();
    }
    banner.animateForClick();
}

void VelmoController::click(VelmoSingleAdView& banner, const kit::Value& data) {
    if (auto ad = banner.ad()) {
        ad->clickWithData(data);
    }
    banner.animateForClick();
}

void VelmoController::restoreAdAfterClickAnimationIfPossibleForAd(const VelmoAd& ad) {
    auto banner = displayedBanner();
    // A click on an ad that has since been replaced restores nothing.
    if (banner && banner->ad().get() == &ad) {
        banner->restoreAdAfterClickAnimation();
    }
}

void VelmoController::clickDidSucceed(VelmoAd& ad, const std::optional<kit::Value>& response) {
    auto protect = shared_from_this();
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    const kit::Value* redirect =
        response ? response->get(VelmoAdNetwork::ClickResponseKey::kRedirectURL) : nullptr;
    std::optional<std::string> url;
    if (redirect) {
        // A redirect that is not text cannot become a URL: the click has failed.
        if (!redirect->isString()) {
            clickDidFail(ad);
            return;
        }
        // Text that is not a well-formed URL gives no URL.
        url = wellFormedURL(std::string(redirect->asString()));
    }
    // A page that opens takes the screen from the search page; any other outcome leaves the
    // search page waiting for an answer that has come, so it closes.
    if (!dispatchClick(ad, response, url)) {
        relinquishSearchPage();
    }
}

bool VelmoController::dispatchClick(VelmoAd& ad, const std::optional<kit::Value>& response,
                                    const std::optional<std::string>& url) {
    // The route is chosen from the ad's click type together with the redirect URL.
    VelmoClickRoute route = VelmoLandingPages::routeForClick(ad.action(), url);
    switch (route.outcome) {
        case VelmoClickOutcome::LandingPage:
            // The only outcome that returns true, and only when a page actually opened.
            return openLandingPage(*route.page, {.ad = ad.shared_from_this(), .url = url});
        case VelmoClickOutcome::StoreLinkResolver:
            resolveStoreLink(url);
            break;
        case VelmoClickOutcome::Call:
            // Nothing is shown when no alert can be built from the phone number and acquisition
            // URL.
            if (auto alert = VelmoClickToCallAlert::initWithPhoneNumber(
                    url, textFor(response, VelmoAdNetwork::ClickResponseKey::kAcquisitionURL))) {
                alert->showOrCall();
            }
            break;
        case VelmoClickOutcome::Contact:
            if (auto alert = VelmoClickToContactsAlert::initWithContact(
                    response ? response->get(VelmoAdNetwork::ClickResponseKey::kContact) : nullptr,
                    textFor(response, VelmoAdNetwork::ClickResponseKey::kAcquisitionURL))) {
                alert->show();
            }
            break;
        case VelmoClickOutcome::Platform:
            openWithPlatform(url);
            break;
    }
    return false;
}

void VelmoController::resolveStoreLink(const std::optional<std::string>& url) {
    // Without a URL there is nothing to resolve.
    if (!url) {
        return;
    }
    // A link on a store host is opened at once; only a resolver that follows links is kept.
    if (auto cleaner = VelmoITunesURLCleaner::create(
            *url, kit::bindWeak(weak_from_this(), &VelmoController::cleanerDidGenerateURL));
        cleaner->isResolving()) {
        cleaners_.push_back(std::move(cleaner));
    }
}

void VelmoController::cleanerDidGenerateURL(VelmoITunesURLCleaner& cleaner,
                                            const std::string& url) {
    auto protect = shared_from_this();
    // The URL is opened before the resolver is dropped from the kept ones.
    openWithPlatform(url);
    std::erase_if(cleaners_, [&](const auto& held) { return held.get() == &cleaner; });
}

void VelmoController::launchWebClick(const std::optional<std::string>& url) {
    displayEmbeddedBrowserWithURL(url);
}

void VelmoController::displayEmbeddedBrowserWithURL(const std::optional<std::string>& url) {
    // The embedded browser is opened without an ad, unlike the canvas and search pages.
    openLandingPage(VelmoLandingPages::kBrowser, {.url = url});
}

void VelmoController::displayCanvasWithURL(const std::optional<std::string>& url, VelmoAd& ad) {
    openLandingPage(VelmoLandingPages::kCanvas, {.ad = ad.shared_from_this(), .url = url});
}

void VelmoController::displaySearchWithAd(VelmoAd& ad,
                                          const std::optional<std::string>& placeholderText,
                                          const std::optional<std::string>& webpageURL) {
    // The help page is checked like a click redirect: malformed text gives no help page.
    openLandingPage(VelmoLandingPages::kSearch, {.ad = ad.shared_from_this(),
                                                 .url = wellFormedURL(webpageURL),
                                                 .placeholderText = placeholderText});
}

bool VelmoController::openLandingPage(const VelmoLandingPageKind& kind,
                                      VelmoLandingRequest request) {
    // Every landing page needs the host view; without it nothing opens and the click counts as not
    // handled.
    request.adView = view_.lock();
    if (!request.adView) {
        return false;
    }
    request.hostDelegate = delegate_;
    auto page = kind.open(request);
    if (!page) {
        return false;
    }
    // The opened page replaces any page kept earlier.
    landingPage_ = std::move(page);
    return true;
}

void VelmoController::relinquishSearchPage() {
    // Only a page that is a search page is closed; any other landing page stays.
    if (auto search = landingPage<VelmoSearchViewController>()) {
        search->relinquishScreen();
    }
}

void VelmoController::clickDidFail(VelmoAd& ad) {
    auto protect = shared_from_this();
    // A failed click restores the banner and closes a waiting search page, but opens nothing.
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    relinquishSearchPage();
}

}  // namespace velmo
