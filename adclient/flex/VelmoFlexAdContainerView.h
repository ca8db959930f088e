#pragma once

// The root view of a flex ad and the banner shown for it. It accepts touches only inside its
// touchable area and after an initial quiet period, starts every element's animation on its
// first draw (together, in one animation transaction), and on a completed tap gathers the
// interaction history of every tagged view in its tree as the click's data. Made by the flex
// ad, which owns it together with the ad view it is shown in; main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/flex/VelmoFlexAdViewProtocol.h"

namespace velmo {

class VelmoFlexAdContainerView : public VelmoSingleAdView, public VelmoFlexAdViewProtocol {
  public:
    static std::shared_ptr<VelmoFlexAdContainerView> create(kit::Rect frame);

    kit::Rect touchableArea() const { return touchableArea_; }
    void setTouchableArea(kit::Rect area) { touchableArea_ = area; }
    float initialTouchIgnoreDuration() const { return initialTouchIgnoreDuration_; }
    void setInitialTouchIgnoreDuration(float seconds) { initialTouchIgnoreDuration_ = seconds; }
    bool useCATransaction() const { return useCATransaction_; }
    void setUseCATransaction(bool use) { useCATransaction_ = use; }
    // Run-loop clock seconds of the first draw.
    std::optional<double> dateOfFirstRender() const { return dateOfFirstRender_; }
    // Seconds since the first draw; 0 before it.
    double timeIntervalSinceFirstRender() const;

    // The ad owns this container through its flex ad, so the container only observes the ad.
    void setAd(std::shared_ptr<VelmoAd> ad) override { observedAd_ = ad; }
    std::shared_ptr<VelmoAd> ad() const override { return observedAd_.lock(); }

    void drawRect(kit::GraphicsContext& context, kit::Rect dirtyRect) override;

    // Calls `viewDidAppear` on `view` and its subtree, parents first.
    static void recursivelySendViewDidAppearToView(kit::View& view);
    bool touchIsInSelf(const kit::Touch& touch) const;
    // Assembles {"interactions": tag → history} and reports the click with it.
    void click();
    // The click data as `click` sends it.
    kit::Value gatherInteractions();

    void touchesBegan(const std::vector<kit::Touch>& touches) override;
    void touchesMoved(const std::vector<kit::Touch>& touches) override;
    void touchesEnded(const std::vector<kit::Touch>& touches) override;
    void touchesCancelled(const std::vector<kit::Touch>& touches) override;

  protected:
    explicit VelmoFlexAdContainerView(kit::Rect frame);

  private:
    void recursivelyGatherUserInteractionHistoryFromView(
        kit::View& view, std::vector<std::pair<std::string, kit::Value>>& gathered);

    float initialTouchIgnoreDuration_ = 0;
    kit::Rect touchableArea_;
    std::optional<double> dateOfFirstRender_;
    bool useCATransaction_ = true;
    std::weak_ptr<VelmoAd> observedAd_;
};

}  // namespace velmo
