#pragma once

// The base of the full-screen landing pages. It takes the screen over from the publisher's
// application in a window of its own, with a transition tied to the tapped banner (a dark
// background growing out of the banner, or a snapshot of the banner sliding to the top), and
// gives the screen back when the page closes, making the application's key window key again.
// One page is on screen at a time: a page that opens while another is shown replaces it.
//
// A page that has appeared records a "present" event, and one that has disappeared a "dismiss"
// event, each with its class name: the name its kind gives it (VelmoLandingPages), or this base
// class's for a page made outside the kinds.
//
// Ownership: whoever creates a page owns it; from `commandeerScreenFromAdView` until it has
// closed, a page also holds itself, so the page on screen (a process-wide, non-owning reference)
// can always be told to close. Main thread only; every step after an animation runs from the
// animation's did-stop callback.

#include <memory>
#include <string>
#include <string_view>

#include "kit/graphics/Geometry.h"
#include "kit/ui/ViewController.h"

namespace kit {
class AlertViewDelegate;
class ImageView;
class View;
class Window;
}  // namespace kit

namespace velmo {

class VelmoModalViewController : public kit::ViewController {
  public:
    enum Transition : int {
        TransitionNone = 0,
        TransitionBackgroundExpand = 1,
        TransitionMoveAdToTop = 2
    };
    static constexpr double kFadeDuration = 0.4;
    static constexpr double kBackgroundDuration = 0.4;

    ~VelmoModalViewController() override;

    void commandeerScreenFromAdView(const std::shared_ptr<kit::View>& adView, int transition);
    // Closes the page: at once when a newer page holds the screen, else with a fade-out; asking
    // again while it fades changes nothing.
    void relinquishScreen();

    // Builds the page's content; called once while opening, with the page view's bounds.
    virtual void loadViewWithBounds(kit::Rect) {}
    virtual void landingPageDidAppear() {}
    virtual void landingPageDidDisappear() {}
    // The page's class name (for the event log).
    std::string_view className() const { return className_; }

    const std::shared_ptr<kit::Window>& previousKeyWindow() const { return previousKeyWindow_; }
    const std::shared_ptr<kit::Window>& modalWindow() const { return modalWindow_; }
    const std::shared_ptr<kit::View>& adView() const { return adView_; }
    bool isKeyWindow() const;
    int transitionAnimation() const { return transitionAnimation_; }
    // The identifier of the transition step animating now; empty between steps.
    const std::string& currentAnimationID() const { return currentAnimationID_; }
    std::shared_ptr<kit::View> background() const { return background_.lock(); }
    const std::shared_ptr<kit::ImageView>& screenshotOfAd() const { return screenshotOfAd_; }
    bool shouldAutorotateToInterfaceOrientation(int) const { return true; }

    // The steps that run when an animation stops.
    void adStartAnimationDidStop();
    void fadeInDidStop();
    void fadeOutDidStop();
    void adFinishAnimationDidStop();

    // The page on screen, or nullptr.
    static std::shared_ptr<VelmoModalViewController> landingPageOnScreen();

    // The alert's message when a landing page's web page process has ended.
    static constexpr std::string_view kPageEndedMessage = "That page stopped working.";
    // Shows the localized alert for a web page whose process ended ("Whoops", the message, "Ok");
    // its answer goes to `delegate`, if any.
    static void showPageEndedAlert(std::weak_ptr<kit::AlertViewDelegate> delegate = {});

  protected:
    VelmoModalViewController() = default;

  private:
    // Only a page's kind names it.
    friend class VelmoLandingPageKind;
    void setClassName(std::string_view className) { className_ = className; }

    int chooseTransition(int requested) const;
    void startBackgroundExpand();
    void startMoveAdToTop();
    void disappear();
    // Opens an animation block that runs `step` on this page when it stops, if the page lives.
    void beginStep(const char* animationID, double duration,
                   void (VelmoModalViewController::*step)());

    std::shared_ptr<kit::View> adView_;
    std::shared_ptr<kit::Window> previousKeyWindow_;
    std::shared_ptr<kit::Window> modalWindow_;
    int transitionAnimation_ = TransitionNone;
    std::weak_ptr<kit::View> background_;
    std::shared_ptr<kit::ImageView> screenshotOfAd_;
    std::shared_ptr<VelmoModalViewController> selfWhileShown_;
    // Closing has begun: one fade-out, however often the page is asked to close.
    bool fadingOut_ = false;
    // The page has disappeared: recorded once.
    bool disappeared_ = false;
    std::string currentAnimationID_;
    // A literal: this class's name or the page kind's.
    std::string_view className_ = "VelmoModalViewController";
};

}  // namespace velmo
