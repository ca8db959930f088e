#pragma once

// The brain behind one VelmoView: keeps the displayed ad and the one loading, starts the first
// request, paces fresh requests, swaps banners with a flip when a fresh ad is ready, tells the
// host about the first ad only, and drives the click exchange: a click response goes where the
// landing-page table (VelmoLandingPages) sends its click type. The ads' delegate and the banners'
// delegate; the only class that knows the banner classes.
// Owned by its view; owns the landing page it opened last; refers to the view and the host
// delegate without owning them. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/core/VelmoAdDelegate.h"
#include "adclient/core/VelmoBannerDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/net/VelmoITunesURLCleaner.h"
#include "kit/core/RunLoop.h"

namespace velmo {

class VelmoAd;
class VelmoLandingPageKind;
class VelmoModalViewController;
class VelmoSingleAdView;
struct VelmoLandingRequest;

class VelmoController : public VelmoAdDelegate,
                        public VelmoBannerDelegate,
                        public std::enable_shared_from_this<VelmoController> {
  public:
    static std::shared_ptr<VelmoController> create();
    // Closes the landing page on screen, whichever controller opened it; false when none is.
    static bool closeLandingPageOnScreen();
    ~VelmoController() override;

    std::shared_ptr<VelmoView> view() const { return view_.lock(); }
    void setView(std::weak_ptr<VelmoView> view) { view_ = std::move(view); }
    std::shared_ptr<VelmoDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VelmoDelegate> delegate) { delegate_ = std::move(delegate); }

    void startFirstAdRequest();
    // From now on, looks after each run-loop turn whether the view can be seen.
    void startWatchingVisibility();
    // The host's own reason to hold the view back; see VelmoView::pause.
    void pause();
    void resume();
    // The view may request ads and load pixels: it is seen (or has never been in a window yet)
    // and the host has not paused it.
    bool isRunning();
    std::shared_ptr<VelmoAd> createAdWithInitiatedAdRequest();
    void requestFreshAd();

    std::shared_ptr<VelmoSingleAdView> createSingleAdViewWithAd(const std::shared_ptr<VelmoAd>& ad);
    void restoreAdAfterClickAnimationIfPossibleForAd(const VelmoAd& ad);
    void displayEmbeddedBrowserWithURL(const std::optional<std::string>& url);
    void launchWebClick(const std::optional<std::string>& url);
    void displayCanvasWithURL(const std::optional<std::string>& url, VelmoAd& ad);
    // The resolver's report: opens the resolved link and lets the resolver go.
    void cleanerDidGenerateURL(VelmoITunesURLCleaner& cleaner, const std::string& url);

    // VelmoAdDelegate
    kit::Size adSize() override;
    void adDidLoad(VelmoAd& ad) override;
    void adDidFailToLoad(VelmoAd& ad) override;
    void clickDidSucceed(VelmoAd& ad, const std::optional<kit::Value>& response) override;
    void clickDidFail(VelmoAd& ad) override;
    bool adMayLoadPixels() override;

    // VelmoBannerDelegate
    void click(VelmoSingleAdView& banner) override;
    void click(VelmoSingleAdView& banner, const kit::Value& data) override;
    void displaySearchWithAd(VelmoAd& ad, const std::optional<std::string>& placeholderText,
                             const std::optional<std::string>& webpageURL) override;

    const std::shared_ptr<VelmoAd>& currentlyDisplayedAd() const { return currentlyDisplayedAd_; }
    const std::shared_ptr<VelmoAd>& loadingAd() const { return loadingAd_; }
    std::optional<double> lastRequestForFreshAd() const { return lastRequestForFreshAd_; }
    // The landing page opened last, on screen or closed since; nullptr before the first.
    const std::shared_ptr<VelmoModalViewController>& landingPage() const { return landingPage_; }
    // The landing page opened last when it is a `Page`, else nullptr.
    template <typename Page>
    std::shared_ptr<Page> landingPage() const {
        return std::dynamic_pointer_cast<Page>(landingPage_);
    }

  private:
    VelmoController() = default;

    // Banner tags: the displayed banner, and one being animated out.
    static constexpr int kDisplayedBannerTag = 1;
    static constexpr int kOutgoingBannerTag = 0;

    // At least 30 seconds have passed since the last fresh request let through, or there was none.
    bool freshRequestIsAllowed(double now) const;
    void showFirstAd();
    void replaceBannerWithAd(const std::shared_ptr<VelmoAd>& ad);
    void releaseAd(std::shared_ptr<VelmoAd>& slot);
    // Calls the host's delegate with the view, when both are still there.
    void tellDelegate(const std::function<void(VelmoDelegate&, VelmoView&)>& call);
    // Carries out the click's outcome; whether it opened a landing page.
    bool dispatchClick(VelmoAd& ad, const std::optional<kit::Value>& response,
                       const std::optional<std::string>& url);
    void resolveStoreLink(const std::optional<std::string>& url);
    // Opens a page of `kind` from the view; it replaces the last page only if it opens, and
    // whether it did is returned.
    bool openLandingPage(const VelmoLandingPageKind& kind, VelmoLandingRequest request);
    // Closes the search page, when the last page opened is one (a closed one stays closed).
    void relinquishSearchPage();
    std::shared_ptr<VelmoSingleAdView> displayedBanner() const;
    // Notes whether the view runs; on a change, logs it and, when it runs again, makes the
    // requests and loads the pixels that waited.
    void updateRunning();
    void resumeWaitingWork();
    void freshAdFloorDidPass(kit::Timer& timer);

    std::weak_ptr<VelmoView> view_;
    std::weak_ptr<VelmoDelegate> delegate_;
    std::shared_ptr<VelmoAd> currentlyDisplayedAd_;
    std::shared_ptr<VelmoAd> loadingAd_;
    std::shared_ptr<VelmoModalViewController> landingPage_;
    // Store-link resolvers still following their links; each goes when it reports.
    std::vector<std::shared_ptr<VelmoITunesURLCleaner>> cleaners_;
    std::optional<double> lastRequestForFreshAd_;
    bool pausedByHost_ = false;
    bool hasBeenOnScreen_ = false;
    bool running_ = true;
    // A fresh ad asked for while the view did not run.
    bool freshAdPending_ = false;
    std::shared_ptr<kit::Timer> freshAdFloorTimer_;
    std::optional<kit::RunLoop::TurnObserverId> visibilityObserver_;
};

}  // namespace velmo
