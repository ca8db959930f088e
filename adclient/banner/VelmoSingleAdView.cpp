/*
 * Implements the base banner view's click feedback, touch records and touch highlight. Click
 * feedback is a chain of steps: animateForClick disables interaction and puts the pulse on the
 * click animation view's layer; when the pulse stops, a one-shot timer of the feedback delay adds
 * a spinner; restoreAdAfterClickAnimation either waits for that spinner step (if the pulse is
 * still running) or schedules a second timer that removes spinner and pulse and enables
 * interaction again. Timer and animation callbacks hold the view only weakly, and the destructor
 * invalidates any pending timer.
 */
#include "adclient/banner/VelmoSingleAdView.h"

#include "adclient/core/VelmoAd.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"
#include "kit/ui/Layer.h"
#include "kit/ui/controls/ActivityIndicator.h"

namespace velmo {

namespace {

// Half-transparent mid grey, laid over the whole banner while a finger is on it.
const kit::Color kHighlightColor = kit::Color::colorWithWhite(0.5, 0.5);
constexpr double kPulseGrowth = 1.4;
constexpr double kPulseShrink = 0.001;

// Empties the field before invalidating, so the field never holds a dead timer; an empty field
// makes this a no-op, so calling it twice is harmless.
void invalidate(std::shared_ptr<kit::Timer>& timer) {
    if (auto pending = std::exchange(timer, nullptr)) {
        pending->invalidate();
    }
}

}  // namespace

VelmoSingleAdView::VelmoSingleAdView(kit::Rect frame) : kit::View(frame) {
    setOpaque(true);
}

VelmoSingleAdView::~VelmoSingleAdView() {
    invalidate(removeSpinnerTimer_);
    invalidate(addSpinnerTimer_);
}

std::shared_ptr<VelmoSingleAdView> VelmoSingleAdView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoSingleAdView>(new VelmoSingleAdView(frame));
}

void VelmoSingleAdView::setAd(std::shared_ptr<VelmoAd> ad) {
    ad_ = std::move(ad);
}

std::shared_ptr<kit::KeyframeAnimation> VelmoSingleAdView::pulseAnimationWithDelegate(
    std::weak_ptr<VelmoSingleAdView> delegate) {
    // With a duration of 0.5 s and key times 0, 0.4 and 1.0, the icon reaches scale 1.4 at 0.2 s
    // and scale 0.001 at 0.5 s.
    auto pulse = kit::KeyframeAnimation::create("transform");
    pulse->keyTimes = std::vector<double>{0.0, 0.4, 1.0};
    pulse->values = {kit::Transform3D::identity(),
                     kit::Transform3D::makeScale(kPulseGrowth, kPulseGrowth, 1.0),
                     kit::Transform3D::makeScale(kPulseShrink, kPulseShrink, 1.0)};
    pulse->duration = kPulseDurationSeconds;
    // Together with the forwards fill, this leaves the icon shrunk after the pulse until
    // stopAnimationAndRestore removes the animation by its key.
    pulse->removedOnCompletion = false;
    pulse->fillMode = kit::FillMode::Forwards;
    pulse->didStop =
        kit::bindWeak(std::move(delegate), [](VelmoSingleAdView& view, kit::Animation&,
                                              bool /*finished*/) { view.animationDidStop(); });
    return pulse;
}

std::string VelmoSingleAdView::touchRecord(bool isTouchEnd, kit::Point location, double time) {
    // Example: an end touch at (12.4, 30.6) after 1.5 s gives "1,12,31,1.500000".
    return std::string(isTouchEnd ? "1," : "0,") + kit::fixedDecimals(location.x, 0) + "," +
           kit::fixedDecimals(location.y, 0) + "," + kit::fixedDecimals(time, 6);
}

void VelmoSingleAdView::recordTouch(const kit::Touch& touch, bool isTouchEnd, const kit::View& view,
                                    double time, std::vector<std::string>& history) {
    if (history.empty()) {
        // Room for the usual pair of records, one for the touch's start and one for its end.
        history.reserve(2);
    }
    history.push_back(touchRecord(isTouchEnd, touch.locationInView(view), time));
}

std::shared_ptr<VelmoSingleAdView> VelmoSingleAdView::self() {
    // shared_from_this yields the base type; the cast gives a pointer that member functions of
    // this class can be bound to. The view must be owned by a shared_ptr, as create ensures.
    return std::static_pointer_cast<VelmoSingleAdView>(shared_from_this());
}

std::shared_ptr<kit::Timer> VelmoSingleAdView::afterFeedbackDelay(
    std::function<void(kit::Timer&)> step) {
    return kit::Timer::scheduled(kFeedbackDelaySeconds, kit::TimerMode::OneShot, std::move(step));
}

void VelmoSingleAdView::animateForClick() {
    // Interaction is disabled even without a click animation view; it comes back only through the
    // restore.
    setUserInteractionEnabled(false);
    auto animated = clickAnimationView();
    if (!animated) {
        return;
    }
    // While set, an answer to the click is deferred until the spinner has been added.
    animatingForClick_ = true;
    animated->layer().addAnimation(pulseAnimationWithDelegate(self()), kPulseAnimationKey);
}

void VelmoSingleAdView::animationDidStop() {
    // Every stop of the pulse, finished or not, (re)starts the delay before the spinner.
    auto animated = clickAnimationView();
    // The centre is taken now, when the pulse stops; the spinner is placed there later. Without a
    // click animation view it goes to the origin.
    kit::Point center = animated ? animated->frame().center() : kit::Point{};
    // Replaces any pending spinner timer, so a second stop of the pulse never adds two spinners.
    invalidate(addSpinnerTimer_);
    addSpinnerTimer_ =
        afterFeedbackDelay(kit::bindWeak(self(), &VelmoSingleAdView::addSpinner, center));
}

void VelmoSingleAdView::addSpinner(kit::Point center, kit::Timer& timer) {
    auto keep = shared_from_this();
    auto shown = ad();
    auto style = shown && shown->spinnerStyle() == VelmoSpinnerStyle::Gray
                     ? kit::ActivityIndicatorViewStyle::Gray
                     : kit::ActivityIndicatorViewStyle::White;
    auto spinner = kit::ActivityIndicator::create(style);
    // Only a weak reference is kept: the superview owns the spinner, and if there is none the
    // spinner dies at the end of this call.
    spinner_ = spinner;
    spinner->setCenter(center);
    auto animated = clickAnimationView();
    // Added beside the click animation view, not into it, so the shrunken transform on the icon
    // does not apply to the spinner.
    if (auto banner = animated ? animated->superview() : nullptr) {
        banner->addSubview(spinner);
    }
    spinner->startAnimating();
    animatingForClick_ = false;
    // An answer that came during the pulse is acted on now.
    if (removeSpinnerRequested_) {
        scheduleRestore();
    }
    // Clears the field only if it still holds the firing timer, leaving a newer one scheduled by a
    // later stop untouched.
    if (addSpinnerTimer_.get() == &timer) {
        invalidate(addSpinnerTimer_);
    }
}

void VelmoSingleAdView::restoreAdAfterClickAnimation() {
    if (animatingForClick_) {
        removeSpinnerRequested_ = true;
        return;
    }
    scheduleRestore();
}

void VelmoSingleAdView::scheduleRestore() {
    invalidate(removeSpinnerTimer_);
    removeSpinnerTimer_ =
        afterFeedbackDelay(kit::bindWeak(self(), &VelmoSingleAdView::removeSpinnerTimerFired));
}

void VelmoSingleAdView::stopAnimationAndRestore(const kit::Timer* timer) {
    auto keep = shared_from_this();
    if (auto spinner = std::exchange(spinner_, {}).lock()) {
        spinner->removeFromSuperview();
    }
    // A null timer, or one that is no longer the stored restore timer, leaves the stored timer
    // alone.
    if (timer && removeSpinnerTimer_.get() == timer) {
        invalidate(removeSpinnerTimer_);
    }
    if (auto animated = clickAnimationView()) {
        // Removing the held pulse brings the icon back to its normal scale.
        animated->layer().removeAnimationForKey(kPulseAnimationKey);
    }
    removeSpinnerRequested_ = false;
    setUserInteractionEnabled(true);
}

void VelmoSingleAdView::setTouched(bool touched) {
    // Repeated calls with the same value do nothing, so the highlight is not added twice.
    if (touched == touched_) {
        return;
    }
    if (!highlightView_) {
        // Made once, at the bounds the view has at its first touch.
        highlightView_ = kit::View::create(bounds());
        highlightView_->setUserInteractionEnabled(false);
        highlightView_->setBackgroundColor(kHighlightColor);
    }
    if (touched) {
        // addSubview puts the highlight above every current subview.
        addSubview(highlightView_);
    } else {
        highlightView_->removeFromSuperview();
    }
    touched_ = touched;
}

}  // namespace velmo
