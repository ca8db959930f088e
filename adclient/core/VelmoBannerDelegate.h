#pragma once

// What a banner view asks of whoever shows it (in practice the ad controller): the one channel
// from the banner views (classic, search, flex container) back to the controller, so that they
// need no controller header. Held weakly by the banner; main thread only.

#include <optional>
#include <string>

#include "kit/core/Value.h"

namespace velmo {

class VelmoAd;
class VelmoSingleAdView;

class VelmoBannerDelegate {
  public:
    virtual ~VelmoBannerDelegate() = default;

    // A completed tap on `banner`: reports the click of its ad, without or with click data, then
    // starts the banner's click feedback.
    virtual void click(VelmoSingleAdView& banner) = 0;
    virtual void click(VelmoSingleAdView& banner, const kit::Value& data) = 0;
    // A tap on a search banner: opens the search landing page for `ad`, whose search field shows
    // `placeholderText` and whose help page is `webpageURL`.
    virtual void displaySearchWithAd(VelmoAd& ad, const std::optional<std::string>& placeholderText,
                                     const std::optional<std::string>& webpageURL) = 0;
};

}  // namespace velmo
