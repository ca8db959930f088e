/*
 * Runs a landing page's life on screen: opening, the transition, the fade-in, replacement by a
 * newer page, the fade-out, the reverse transition and cleanup. Each animated step is opened by
 * beginStep, which names the step that follows when the animation stops. Opening runs
 * commandeerScreenFromAdView, then a start transition, then adStartAnimationDidStop and
 * fadeInDidStop. Closing runs relinquishScreen, then fadeOutDidStop, then a reverse transition,
 * then adFinishAnimationDidStop, which restores the banner, hides the window and releases the
 * page's hold on itself. The page on screen is a single process-wide weak reference, set when a
 * fade-in ends and cleared only by that same page.
 */
#include "adclient/landing/VelmoModalViewController.h"

#include "adclient/landing/VelmoServerText.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/EventLog.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/AlertView.h"
#include "kit/ui/controls/ImageView.h"

namespace velmo {

namespace {

// The slide lasts 0.8 s for a full screen height of travel, less in proportion for a shorter one.
constexpr double kSlideSecondsPerScreen = 0.8;
// The slide duration is scaled against this fixed height, not the real screen's.
constexpr double kScreenHeight = 480;

std::weak_ptr<VelmoModalViewController>& pageOnScreen() {
    // Allocated once and never deleted, so the reference stays usable even while static objects
    // are being destroyed at exit.
    static auto* page = new std::weak_ptr<VelmoModalViewController>;
    return *page;
}

// The status bar is always shown on this screen: the strip above the application frame.
kit::Size statusBarSize() {
    kit::Rect screen = kit::Screen::main().bounds();
    kit::Rect application = kit::Screen::main().applicationFrame();
    // The height is the gap between the screen's top and the application frame's top. For example,
    // a 320×480 screen with an application frame starting at y 20 gives 320×20.
    return {screen.width(), application.minY() - screen.minY()};
}

// The banner's frame in `container`'s coordinates.
kit::Rect adFrameIn(const kit::View& adView, const kit::View* container) {
    // A banner with no superview has no coordinates to convert, so its own frame is returned as
    // is.
    auto superview = adView.superview();
    if (!superview) {
        return adView.frame();
    }
    // The frame goes through window coordinates: from the superview to the window, then into the
    // container. With no container, it stays in window coordinates.
    return container ? container->convertRectFromView(
                           superview->convertRectToView(adView.frame(), nullptr), nullptr)
                     : superview->convertRectToView(adView.frame(), nullptr);
}

double slideDuration(double y) {
    // For example, a banner at y 240 gives 240 / 480 × 0.8 = 0.4 s. The float cast rounds the
    // result to single precision.
    return double(float(y / kScreenHeight * kSlideSecondsPerScreen));
}

std::string localized(std::string_view key) {
    return velmoAlertText(VelmoLocalizer::sharedLocalizer().localizedStringForKey(key));
}

}  // namespace

// Undoes whatever cleanup has not yet run: removes the background and snapshot, shows the banner
// again and hides the page's window.
VelmoModalViewController::~VelmoModalViewController() {
    if (auto background = background_.lock()) {
        background->removeFromSuperview();
    }
    if (screenshotOfAd_) {
        screenshotOfAd_->removeFromSuperview();
    }
    if (adView_) {
        adView_->setHidden(false);
    }
    if (modalWindow_) {
        modalWindow_->setHidden(true);
    }
}

std::shared_ptr<VelmoModalViewController> VelmoModalViewController::landingPageOnScreen() {
    return pageOnScreen().lock();
}

void VelmoModalViewController::showPageEndedAlert(std::weak_ptr<kit::AlertViewDelegate> delegate) {
    kit::AlertView::create(localized("Whoops"), localized(kPageEndedMessage), std::move(delegate),
                           localized("Ok"), {})
        ->show();
}

bool VelmoModalViewController::isKeyWindow() const {
    return modalWindow_ && kit::Application::shared().keyWindow() == modalWindow_;
}

void VelmoModalViewController::beginStep(const char* animationID, double duration,
                                         void (VelmoModalViewController::*step)()) {
    currentAnimationID_ = animationID;
    kit::View::beginAnimations(animationID);
    kit::View::setAnimationDuration(duration);
    kit::View::setAnimationDidStop(
        kit::bindWeak(std::static_pointer_cast<VelmoModalViewController>(shared_from_this()),
                      [step](VelmoModalViewController& page, const std::string&, bool) {
                          page.currentAnimationID_.clear();
                          (page.*step)();
                      }));
}

void VelmoModalViewController::commandeerScreenFromAdView(const std::shared_ptr<kit::View>& adView,
                                                          int transition) {
    // A page that already has a window is open or opening. A call without a banner does nothing.
    if (modalWindow_ || !adView) {
        return;
    }
    // The page keeps itself alive until adFinishAnimationDidStop lets go, even if its creator
    // drops it.
    selfWhileShown_ = std::static_pointer_cast<VelmoModalViewController>(shared_from_this());
    fadingOut_ = false;
    disappeared_ = false;
    adView_ = adView;
    auto onScreen = landingPageOnScreen();
    // When replacing a page, this page inherits that page's saved key window. Closing it then
    // returns the screen to the application, not to the replaced page's window.
    previousKeyWindow_ =
        onScreen ? onScreen->previousKeyWindow() : kit::Application::shared().keyWindow();
    modalWindow_ = kit::Window::create(kit::Screen::main().bounds());
    auto pageView = view();
    modalWindow_->addSubview(pageView);
    loadViewWithBounds(pageView->bounds());

    // Whichever transition is chosen, adStartAnimationDidStop runs next: at once for none, else
    // when the animation stops.
    transitionAnimation_ = chooseTransition(transition);
    if (transitionAnimation_ == TransitionBackgroundExpand) {
        startBackgroundExpand();
    } else if (transitionAnimation_ == TransitionMoveAdToTop) {
        startMoveAdToTop();
    } else {
        adStartAnimationDidStop();
    }
}

int VelmoModalViewController::chooseTransition(int requested) const {
    // A page already on screen means the screen is taken, so the new page just fades in over it.
    if (landingPageOnScreen()) {
        return TransitionNone;
    }
    if (requested == TransitionMoveAdToTop) {
        auto keyWindow = kit::Application::shared().keyWindow();
        // The snapshot slide is used only when the key window holds exactly one subview; otherwise
        // there is no transition.
        return keyWindow && keyWindow->subviews().size() == 1 ? TransitionMoveAdToTop
                                                              : TransitionNone;
    }
    return requested;
}

void VelmoModalViewController::startBackgroundExpand() {
    auto window = adView_->window();
    // A banner not in a window has nowhere to grow from, so the page skips straight to the
    // fade-in.
    if (!window) {
        adStartAnimationDidStop();
        return;
    }
    auto background = kit::View::create(adFrameIn(*adView_, window.get()));
    background->setBackgroundColor(kit::Color::colorWithWhite(0.2, 0.9));
    window->addSubview(background);
    background_ = background;
    beginStep("VelmoModalBackgroundExpand", kBackgroundDuration,
              &VelmoModalViewController::adStartAnimationDidStop);
    // Inside the animation block, so the background grows from the banner's frame to the
    // application frame over 0.4 s.
    background->setFrame(kit::Screen::main().applicationFrame());
    kit::View::commitAnimations();
}

void VelmoModalViewController::startMoveAdToTop() {
    auto window = adView_->window();
    if (!window) {
        adStartAnimationDidStop();
        return;
    }
    kit::Size statusBar = statusBarSize();
    kit::Rect application = kit::Screen::main().applicationFrame();
    std::shared_ptr<kit::View> container = window;
    // When the window has a single subview large enough, the snapshot goes into that subview
    // instead of the window.
    if (window->subviews().size() == 1) {
        const auto& only = window->subviews().front();
        kit::Rect onlyBounds = only->bounds();
        // For example, with a 320×20 status bar and a 320×460 application frame, the right side is
        // 780. A 320×460 subview gives 20 + 320 + 780 + 1 = 1121, so it becomes the container. A
        // 100×100 one gives 541 and does not.
        if (statusBar.height + statusBar.width + onlyBounds.width() + onlyBounds.height() + 1.0 >
            application.width() + application.height()) {
            container = only;
        }
    }
    auto snapshot =
        kit::Image::withSurface(kit::ViewRenderer::snapshot(*adView_, kit::RunLoop::main().now()));
    screenshotOfAd_ = kit::ImageView::create(adView_->bounds());
    screenshotOfAd_->setImage(snapshot);
    kit::Rect start = adFrameIn(*adView_, container.get());
    screenshotOfAd_->setFrame(start);
    container->addSubview(screenshotOfAd_);
    adView_->setHidden(true);

    // In the window, the snapshot stops below the status bar. The smaller side of the bar is used,
    // so a sideways bar counts by its height too. Inside the subview it stops at 0.
    double topOffset = container == window ? std::min(statusBar.height, statusBar.width) : 0;
    kit::Rect target =
        kit::Rect::make(0, topOffset, window->bounds().width(), adView_->bounds().height());
    // A banner already at its target needs no slide.
    if (start == target) {
        adStartAnimationDidStop();
        return;
    }
    beginStep("VelmoModalAdMoveToTop", slideDuration(start.y()),
              &VelmoModalViewController::adStartAnimationDidStop);
    kit::View::setAnimationBeginsFromCurrentState(true);
    kit::View::setAnimationCurve(kit::ViewAnimationCurve::EaseIn);
    screenshotOfAd_->setFrame(target);
    kit::View::commitAnimations();
}

void VelmoModalViewController::adStartAnimationDidStop() {
    if (!modalWindow_) {
        return;
    }
    // The new window is made key at alpha 0, then animated to full opacity over 0.4 s.
    modalWindow_->setAlpha(0);
    modalWindow_->makeKeyAndVisible();
    beginStep("LandingPageFadeIn", kFadeDuration, &VelmoModalViewController::fadeInDidStop);
    modalWindow_->setAlpha(1.0);
    kit::View::commitAnimations();
}

void VelmoModalViewController::fadeInDidStop() {
    // Holds the page, since replacing the previous page and the delegate calls may release other
    // references to it.
    auto protect = shared_from_this();
    // The previous page is told to close only now, after this page has covered it. Its window is
    // no longer key, so it closes without animation.
    if (auto previous = landingPageOnScreen(); previous && previous.get() != this) {
        previous->relinquishScreen();
    }
    // Until this point, landingPageOnScreen still returns the previous page. This is why a page
    // opening during another's fade-in also chooses no transition.
    pageOnScreen() = std::static_pointer_cast<VelmoModalViewController>(protect);
    kit::EventLog::record(kit::EventType::Present, [&] {
        return kit::Event::Fields{{"class", kit::Value(className())}};
    });
    landingPageDidAppear();
}

void VelmoModalViewController::relinquishScreen() {
    if (!modalWindow_) {
        return;
    }
    auto protect = shared_from_this();
    // If this page's window is no longer key, a newer window has the screen. The page is torn down
    // at once, and its dismiss is still recorded.
    if (!isKeyWindow()) {
        // A newer page has taken the screen over: no animation.
        view()->removeFromSuperview();
        adFinishAnimationDidStop();
        disappear();
        return;
    }
    // Only the first request starts the fade. Later ones return until fadeOutDidStop runs.
    if (std::exchange(fadingOut_, true)) {
        return;
    }
    beginStep("LandingPageFadeOut", kFadeDuration, &VelmoModalViewController::fadeOutDidStop);
    modalWindow_->setAlpha(0);
    kit::View::commitAnimations();
    if (auto background = background_.lock()) {
        // The background is set to the page's frame outside the animation, so the later shrink
        // starts from the full page.
        background->setFrame(view()->frame());
    }
}

void VelmoModalViewController::disappear() {
    // The dismiss event and landingPageDidDisappear happen once, however many close paths reach
    // here.
    if (std::exchange(disappeared_, true)) {
        return;
    }
    kit::EventLog::record(kit::EventType::Dismiss, [&] {
        return kit::Event::Fields{{"class", kit::Value(className())}};
    });
    landingPageDidDisappear();
}

void VelmoModalViewController::fadeOutDidStop() {
    // A cleared window means adFinishAnimationDidStop has already run for this page.
    if (!modalWindow_) {
        // A newer page took the screen over during the fade: this page is already gone.
        return;
    }
    auto protect = shared_from_this();
    view()->removeFromSuperview();
    disappear();
    // A page that opened during the fade holds the screen now and keeps it.
    if (previousKeyWindow_ && isKeyWindow()) {
        previousKeyWindow_->makeKeyAndVisible();
    }
    // The opening transition is reversed. The background shrinks back onto the banner, or the
    // snapshot slides back from the top, timed by the banner's y. With neither, cleanup runs at
    // once.
    if (auto background = background_.lock(); background && adView_) {
        beginStep("VelmoModalBackgroundShrink", kBackgroundDuration,
                  &VelmoModalViewController::adFinishAnimationDidStop);
        background->setFrame(adFrameIn(*adView_, adView_->window().get()));
        kit::View::commitAnimations();
    } else if (screenshotOfAd_ && adView_) {
        kit::Rect target = adFrameIn(*adView_, screenshotOfAd_->superview().get());
        beginStep("VelmoModalAdMoveToTop", slideDuration(target.y()),
                  &VelmoModalViewController::adFinishAnimationDidStop);
        kit::View::setAnimationCurve(kit::ViewAnimationCurve::EaseOut);
        screenshotOfAd_->setFrame(target);
        kit::View::commitAnimations();
    } else {
        adFinishAnimationDidStop();
    }
}

void VelmoModalViewController::adFinishAnimationDidStop() {
    auto protect = shared_from_this();
    // Each member is taken out as it is undone, so the destructor later finds nothing left to
    // redo.
    if (auto background = std::exchange(background_, {}).lock()) {
        background->removeFromSuperview();
    }
    if (auto screenshot = std::exchange(screenshotOfAd_, nullptr)) {
        screenshot->removeFromSuperview();
    }
    if (auto adView = std::exchange(adView_, nullptr)) {
        adView->setHidden(false);
    }
    if (auto window = std::exchange(modalWindow_, nullptr)) {
        window->setHidden(true);
    }
    previousKeyWindow_.reset();
    // Only this page clears the on-screen reference. A newer page that took over keeps it.
    if (pageOnScreen().lock().get() == this) {
        pageOnScreen().reset();
    }
    // Let go of the page at the end of this turn, not inside the caller's frame.
    kit::RunLoop::main().keepAliveUntilEndOfTurn(std::exchange(selfWhileShown_, nullptr));
}

}  // namespace velmo
