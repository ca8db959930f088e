#pragma once

// The base of every banner view: shows one ad inside the ad view, turns touches into touch
// records, shows a grey highlight while a finger is on it, and plays the click feedback (a pulse
// of the click animation view, then a spinner until the click is answered). Owned by the ad view
// (as its subview); owns its ad and its pending timers; refers to its controller (through the
// banner delegate interface), its click animation view and its spinner without owning them. Main
// thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/LayerAnimation.h"
#include "kit/ui/Responder.h"
#include "kit/ui/View.h"

namespace kit {
class ActivityIndicator;
class Timer;
}  // namespace kit

namespace velmo {

class VelmoAd;
class VelmoBannerDelegate;

class VelmoSingleAdView : public kit::View {
  public:
    // The delay before the spinner shows after the pulse, and before the restore after an answer.
    static constexpr double kFeedbackDelaySeconds = 0.3;
    static constexpr double kPulseDurationSeconds = 0.5;
    static constexpr const char* kPulseAnimationKey = "VelmoPulseAnimation";

    static std::shared_ptr<VelmoSingleAdView> create(kit::Rect frame);
    ~VelmoSingleAdView() override;

    virtual void setAd(std::shared_ptr<VelmoAd> ad);
    virtual std::shared_ptr<VelmoAd> ad() const { return ad_; }
    // Receives the banner's clicks and search taps.
    void setController(std::weak_ptr<VelmoBannerDelegate> controller) {
        controller_ = std::move(controller);
    }
    std::shared_ptr<VelmoBannerDelegate> controller() const { return controller_.lock(); }
    void setClickAnimationView(std::weak_ptr<kit::View> view) {
        clickAnimationView_ = std::move(view);
    }
    std::shared_ptr<kit::View> clickAnimationView() const { return clickAnimationView_.lock(); }
    std::shared_ptr<kit::ActivityIndicator> spinner() const { return spinner_.lock(); }

    // Click feedback: started right after a click was reported, ended when it was answered.
    void animateForClick();
    void restoreAdAfterClickAnimation();
    bool isAnimatingForClick() const { return animatingForClick_; }
    bool isRemoveSpinnerRequested() const { return removeSpinnerRequested_; }

    // Shows (on top of everything) or hides the grey highlight.
    void setTouched(bool touched);
    bool isTouched() const { return touched_; }
    const std::shared_ptr<kit::View>& highlightView() const { return highlightView_; }

    // The icon pulse: grows to 1.4, shrinks to 0.001 and stays shrunk until it is removed.
    static std::shared_ptr<kit::KeyframeAnimation> pulseAnimationWithDelegate(
        std::weak_ptr<VelmoSingleAdView> delegate);
    // "%i,%.0f,%.0f,%f": end flag, x and y in `view`'s coordinates, seconds since first draw.
    static std::string touchRecord(bool isTouchEnd, kit::Point location, double time);
    // Appends the touch's record to `history` (oldest first).
    static void recordTouch(const kit::Touch& touch, bool isTouchEnd, const kit::View& view,
                            double time, std::vector<std::string>& history);

  protected:
    explicit VelmoSingleAdView(kit::Rect frame);

  private:
    void animationDidStop();
    void addSpinner(kit::Point center, kit::Timer& timer);
    void stopAnimationAndRestore(const kit::Timer* timer);
    void scheduleRestore();
    std::shared_ptr<VelmoSingleAdView> self();
    // A one-shot timer of the feedback delay that runs `step`, a call bound weakly to this view.
    static std::shared_ptr<kit::Timer> afterFeedbackDelay(std::function<void(kit::Timer&)> step);
    void removeSpinnerTimerFired(kit::Timer& timer) { stopAnimationAndRestore(&timer); }

    std::shared_ptr<VelmoAd> ad_;
    std::weak_ptr<VelmoBannerDelegate> controller_;
    std::weak_ptr<kit::View> clickAnimationView_;
    std::weak_ptr<kit::ActivityIndicator> spinner_;
    bool animatingForClick_ = false;
    bool removeSpinnerRequested_ = false;
    std::shared_ptr<kit::Timer> removeSpinnerTimer_;
    std::shared_ptr<kit::Timer> addSpinnerTimer_;
    std::shared_ptr<kit::View> highlightView_;
    bool touched_ = false;
};

}  // namespace velmo
