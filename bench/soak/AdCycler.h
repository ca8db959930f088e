#pragma once

// Drives ad cycles of the real ad client on the headless host, as an application and its user
// would: the banner sits at the bottom of a full-screen window; each cycle shows the next ad (a
// fresh ad in the banner on screen, or a new ad view when the client would not replace the ad
// shown), and a click cycle then taps the banner and follows the click to its end: the landing
// page opened, drawn and closed, the alert drawn and answered, or the URL handed to the platform.
// Virtual time moves only as the cycles say (the run loop on a manual clock); the network is real.
// Owned by the soak's main; main thread.

#include <functional>
#include <memory>
#include <string>

#include "bench/soak/CatalogueKinds.h"

namespace headless {
class HeadlessHost;
}
namespace kit {
class Window;
}
namespace velmo {
namespace test {
class AdnetProcess;
}
class VelmoAd;
class VelmoController;
class VelmoModalViewController;
class VelmoViewInternal;
}  // namespace velmo
class SoakHost;

// What the clicks led to, in total.
struct ClickTally {
    long clicks = 0;
    long pagesOpenedAndClosed = 0;
    long alertsAnswered = 0;
    long handOffs = 0;
    long failedClicks = 0;
};

class AdCycler {
  public:
    AdCycler(velmo::test::AdnetProcess& adnet, headless::HeadlessHost& screen);
    ~AdCycler();
    AdCycler(const AdCycler&) = delete;
    AdCycler& operator=(const AdCycler&) = delete;

    // Shows the ad the network serves next, which must be of `kind`. False, with a line on
    // stderr, when the ad did not end as its kind does.
    bool showAd(const CatalogueKind& kind);
    // Taps the banner of the ad shown and follows the click to its end. False, with a line on
    // stderr, when the click did not lead where its kind leads.
    bool clickAd(const CatalogueKind& kind);

    const ClickTally& tally() const { return tally_; }

  private:
    bool showInNewView(const CatalogueKind& kind);
    bool showFreshAd(const CatalogueKind& kind);
    void dropView();
    // The view's controller, or nullptr when there is no view.
    velmo::VelmoController* controller() const;
    std::shared_ptr<velmo::VelmoAd> displayedAd() const;
    // Lets the flip end and draws the screen, as the banner's first draw asks for its pixels.
    void finishShowing();

    // Waits for a landing page other than `before`, lets it open, closes it and lets it go.
    bool closeLandingPage(const std::shared_ptr<velmo::VelmoModalViewController>& before);
    bool answerAlert();
    bool waitForHandOff(size_t handOffsBefore);
    bool waitForClickAnswer(const std::shared_ptr<velmo::VelmoAd>& ad);
    // Runs the loop until `done` holds; false, with a line naming `what`, when it never does.
    static bool waitFor(const std::function<bool()>& done, const std::string& what);

    velmo::test::AdnetProcess& adnet_;
    headless::HeadlessHost& screen_;
    std::shared_ptr<SoakHost> host_;
    std::shared_ptr<kit::Window> window_;
    std::shared_ptr<velmo::VelmoViewInternal> view_;
    ClickTally tally_;
};
