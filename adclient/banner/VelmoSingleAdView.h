#pragma once

// The base of every banner view: shows one ad inside the ad view, reports taps to the controller
// and plays the click feedback. Owned by the ad view (as its subview); refers to its controller
// without owning it. Main thread only.

#include <memory>

#include "kit/View.h"

class VelmoAd;
class VelmoController;

class VelmoSingleAdView : public kit::View {
public:
    static std::shared_ptr<VelmoSingleAdView> create(kit::Rect frame);

    virtual void setAd(std::shared_ptr<VelmoAd> ad) { ad_ = std::move(ad); }
    const std::shared_ptr<VelmoAd>& ad() const { return ad_; }
    void setController(std::weak_ptr<VelmoController> controller) {
        controller_ = std::move(controller);
    }
    std::shared_ptr<VelmoController> controller() const { return controller_.lock(); }

    // Click feedback: started when a click is reported, undone when its answer arrives.
    virtual void animateForClick();
    virtual void restoreAdAfterClickAnimation();
    bool isAnimatingForClick() const { return animatingForClick_; }

protected:
    explicit VelmoSingleAdView(kit::Rect frame);

private:
    std::shared_ptr<VelmoAd> ad_;
    std::weak_ptr<VelmoController> controller_;
    bool animatingForClick_ = false;
};
