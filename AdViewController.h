#pragma once

// The banner-ad host: asks the ad client for a banner view when the interface is loaded, shows it
// when the first ad arrives and asks for a fresh ad every 20 seconds. It keeps itself alive for the
// whole run. Main thread only.

#include <memory>

#include "adclient/core/VelmoView.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/ViewController.h"

namespace torvane {

class AdViewController : public kit::ViewController, public velmo::VelmoDelegate {
  public:
    static std::shared_ptr<AdViewController> create();
    ~AdViewController() override;

    void awakeFromNib();
    void refreshAd(kit::Timer& timer);

    const std::shared_ptr<velmo::VelmoView>& velmoAd() const { return velmoAd_; }
    std::shared_ptr<kit::Timer> refreshTimer() const { return refreshTimer_.lock(); }

    // VelmoDelegate
    std::optional<std::string> publisherId() override;
    std::optional<std::optional<kit::Color>> adBackgroundColor() override;
    std::optional<std::optional<kit::Color>> primaryTextColor() override;
    std::optional<std::optional<kit::Color>> secondaryTextColor() override;
    std::optional<bool> mayAskForLocation() override { return true; }
    void didReceiveAd(velmo::VelmoView& view) override;
    void didFailToReceiveAd(velmo::VelmoView& view) override;
    void didFailToReceiveAdWithError(velmo::VelmoView& view,
                                     const velmo::VelmoAdError& error) override;

  private:
    AdViewController() = default;

    std::shared_ptr<velmo::VelmoView> velmoAd_;
    std::weak_ptr<kit::Timer> refreshTimer_;
};

}  // namespace torvane
