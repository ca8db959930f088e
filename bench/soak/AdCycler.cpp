/*
 * Drives a soak run one ad at a time against a separate ad-network process, with time moved by
 * advancing the main run loop. showAd asks that process to serve a given kind, then either puts a
 * new banner view into the window or asks the existing view for a fresh ad, and checks the result
 * against kind.loads. clickAd taps the banner and follows whatever the kind says a click leads to
 * (landing page, alert, platform URL hand-off, or failure), counting each in tally_. All waiting
 * goes through waitFor. Each failure prints a line to stderr and returns false.
 */
#include "bench/soak/AdCycler.h"

#include <cstdio>

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoController.h"
#include "adclient/core/VelmoViewInternal.h"
#include "adclient/landing/VelmoModalViewController.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/ModalPanel.h"
#include "tests/support/AdnetProcess.h"

namespace {

// The bottom 48 points of a 320-wide screen; taps go to its center, (160, 456).
constexpr kit::Rect kBannerFrame{{0, 432}, {320, 48}};
// Far above a loopback exchange; only a stuck one comes near it.
constexpr double kNetworkTimeoutSeconds = 10;
// The client lets a fresh request through this long after the last one.
constexpr double kFreshAdPacingSeconds = 30;
// Longer than the banners' 0.7-second flip.
constexpr double kFlipSeconds = 1;
// Longer than any ad's initial touch ignore time, so the tap counts.
constexpr double kBeforeTapSeconds = 2;
// Longer than a landing page's opening or closing animation.
constexpr double kPageAnimationSeconds = 2;

}  // namespace

// The application's side of the ad view: names the publisher, lets the client ask for the
// location, and notes how the first ad of each view ended.
class SoakHost final : public velmo::VelmoDelegate {
  public:
    // Stays Loading until the delegate hears the outcome; showInNewView resets it before each new
    // view.
    enum class FirstAd { Loading, Received, Failed };

    std::optional<std::string> publisherId() override { return "a1b2c3d4e5f6071"; }
    std::optional<bool> mayAskForLocation() override { return true; }
    void didReceiveAd(velmo::VelmoView&) override { firstAd = FirstAd::Received; }
    void didFailToReceiveAd(velmo::VelmoView&) override { firstAd = FirstAd::Failed; }

    FirstAd firstAd = FirstAd::Loading;
};

// A window covering the main screen, made key so banner views added later appear on screen.
AdCycler::AdCycler(velmo::test::AdnetProcess& adnet, headless::HeadlessHost& screen)
    : adnet_(adnet), screen_(screen), host_(std::make_shared<SoakHost>()) {
    window_ = kit::Window::create(kit::Screen::main().bounds());
    window_->makeKeyAndVisible();
}

AdCycler::~AdCycler() {
    dropView();
}

bool AdCycler::showAd(const CatalogueKind& kind) {
    // Names just this kind, so the next ad served is of that kind.
    if (!adnet_.chooseNextAds({kind.name})) {
        std::fprintf(stderr, "soak: velmo-adnet did not take the next ad\n");
        return false;
    }
    const auto shown = displayedAd();
    // The client never replaces a banner-image ad, and a view whose first ad failed has none.
    if (!shown || shown->medium() == velmo::VelmoAdMedium::BannerImage) {
        return showInNewView(kind);
    }
    return showFreshAd(kind);
}

// Drops the old view so the window holds one banner, and resets firstAd before requesting so an
// earlier view's outcome is not read.
bool AdCycler::showInNewView(const CatalogueKind& kind) {
    dropView();
    host_->firstAd = SoakHost::FirstAd::Loading;
    view_ = std::static_pointer_cast<velmo::VelmoViewInternal>(
        velmo::VelmoView::requestAdWithDelegate(host_));
    view_->setFrame(kBannerFrame);
    window_->addSubview(view_);
    if (!waitFor([this] { return host_->firstAd != SoakHost::FirstAd::Loading; }, "first ad")) {
        return false;
    }
    const bool received = host_->firstAd == SoakHost::FirstAd::Received;
    // A view without an ad is dropped, so displayedAd is null and the next showAd opens a new
    // view.
    if (!received) {
        dropView();
    }
    finishShowing();
    // Mismatch in either direction fails: if the kind should load but the ad was refused, this
    // prints "refused".
    if (received != kind.loads) {
        std::fprintf(stderr, "soak: the first ad was %s\n", received ? "received" : "refused");
        return false;
    }
    return true;
}

// Advances past the pacing interval first so the request is let through. Success means the
// displayed ad is a different object from before. A kind that should not load must leave the same
// ad in place.
bool AdCycler::showFreshAd(const CatalogueKind& kind) {
    const auto before = displayedAd();
    kit::RunLoop::main().advance(kFreshAdPacingSeconds);
    view_->requestFreshAd();
    if (!waitFor([this] { return !controller()->loadingAd(); }, "fresh ad")) {
        return false;
    }
    finishShowing();
    const bool replaced = displayedAd() != before;
    if (replaced != kind.loads) {
        std::fprintf(stderr, "soak: the fresh ad %s the banner\n",
                     replaced ? "replaced" : "did not replace");
        return false;
    }
    return true;
}

void AdCycler::dropView() {
    // Clears view_ before removing it, so controller() returns null afterwards; does nothing when
    // there is no view.
    if (auto view = std::exchange(view_, nullptr)) {
        view->removeFromSuperview();
    }
}

velmo::VelmoController* AdCycler::controller() const {
    return view_ ? view_->controller().get() : nullptr;
}

std::shared_ptr<velmo::VelmoAd> AdCycler::displayedAd() const {
    auto* shown = controller();
    return shown ? shown->currentlyDisplayedAd() : nullptr;
}

// Lets the flip finish, then renders a frame.
void AdCycler::finishShowing() {
    kit::RunLoop::main().advance(kFlipSeconds);
    screen_.renderFrame();
}

bool AdCycler::clickAd(const CatalogueKind& kind) {
    const auto ad = displayedAd();
    if (!ad) {
        std::fprintf(stderr, "soak: no ad to click\n");
        return false;
    }
    // Counted before the tap, so clicks that later fail are included.
    ++tally_.clicks;
    kit::RunLoop::main().advance(kBeforeTapSeconds);
    // Hand-offs and the landing page are captured before the tap, so anything new shows up by
    // comparison.
    const size_t handOffsBefore = screen_.openedURLs().size();
    const auto pageBefore = controller()->landingPage();
    screen_.tap(kBannerFrame.center());
    bool followed = true;
    switch (kind.outcome) {
        case ClickOutcome::LandingPage:
            followed = closeLandingPage(pageBefore);
            break;
        case ClickOutcome::Alert:
            followed = answerAlert();
            break;
        case ClickOutcome::PlatformURL:
            followed = waitForHandOff(handOffsBefore);
            break;
        case ClickOutcome::ClickFails:
            ++tally_.failedClicks;
            break;
    }
    // The click answer is waited for even when following the click failed, and both must succeed.
    return waitForClickAnswer(ad) && followed;
}

bool AdCycler::closeLandingPage(const std::shared_ptr<velmo::VelmoModalViewController>& before) {
    using velmo::VelmoModalViewController;
    // Waits for a different landing page object, then for its opening, and checks it is the one on
    // screen; after relinquishing, waits for the closing and checks nothing remains.
    if (!waitFor([&] { return controller()->landingPage() != before; }, "landing page")) {
        return false;
    }
    auto& loop = kit::RunLoop::main();
    loop.advance(kPageAnimationSeconds);
    const auto page = controller()->landingPage();
    if (VelmoModalViewController::landingPageOnScreen() != page) {
        std::fprintf(stderr, "soak: the landing page did not come on screen\n");
        return false;
    }
    screen_.renderFrame();
    page->relinquishScreen();
    loop.advance(kPageAnimationSeconds);
    if (VelmoModalViewController::landingPageOnScreen()) {
        std::fprintf(stderr, "soak: the landing page stayed on screen\n");
        return false;
    }
    ++tally_.pagesOpenedAndClosed;
    return true;
}

// Taps one of the alert's buttons, each in turn from one alert to the next, as the user would.
bool AdCycler::answerAlert() {
    if (!waitFor([] { return kit::ModalPanel::topmost() != nullptr; }, "alert")) {
        return false;
    }
    screen_.renderFrame();
    auto alert = kit::ModalPanel::topmost();
    // With two buttons, successive alerts are answered with buttons 0, 1, 0, 1.
    const int button = int(tally_.alertsAnswered % alert->numberOfButtons());
    screen_.tap(alert->convertPointToView(alert->buttonRect(button).center(), nullptr));
    // Checked right after the tap, without advancing the run loop, so the alert must close on the
    // tap itself.
    if (alert->isVisible()) {
        std::fprintf(stderr, "soak: the alert stayed on screen\n");
        return false;
    }
    ++tally_.alertsAnswered;
    return true;
}

bool AdCycler::waitForHandOff(size_t handOffsBefore) {
    // A hand-off shows up as growth of the list of opened URLs.
    if (!waitFor([&] { return screen_.openedURLs().size() > handOffsBefore; }, "hand-off")) {
        return false;
    }
    ++tally_.handOffs;
    return true;
}

bool AdCycler::waitForClickAnswer(const std::shared_ptr<velmo::VelmoAd>& ad) {
    // The click is answered once the ad leaves the Clicked state, whatever state it reaches.
    return waitFor([&] { return ad->state() != velmo::VelmoAdState::Clicked; }, "click answer");
}

bool AdCycler::waitFor(const std::function<bool()>& done, const std::string& what) {
    // Runs the main run loop until done holds, giving up after kNetworkTimeoutSeconds and naming
    // what never came.
    if (kit::RunLoop::main().runUntil(done, kNetworkTimeoutSeconds)) {
        return true;
    }
    std::fprintf(stderr, "soak: no %s after %.0f seconds\n", what.c_str(), kNetworkTimeoutSeconds);
    return false;
}
