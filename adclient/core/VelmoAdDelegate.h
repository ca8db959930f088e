#pragma once

// What an ad reports to whoever requested it (in practice the ad controller). Main thread only.

#include <optional>

#include "kit/core/Value.h"
#include "kit/graphics/Geometry.h"

namespace velmo {

class VelmoAd;

class VelmoAdDelegate {
  public:
    virtual ~VelmoAdDelegate() = default;

    virtual kit::Size adSize() = 0;
    virtual void adDidLoad(VelmoAd& ad) = 0;
    virtual void adDidFailToLoad(VelmoAd& ad) = 0;
    // `response` is the decoded click response, or nothing when it was not valid JSON.
    virtual void clickDidSucceed(VelmoAd& ad, const std::optional<kit::Value>& response) = 0;
    virtual void clickDidFail(VelmoAd& ad) = 0;
    // Whether the ad may load its pixels now (its view is shown); when not, the pixels wait for
    // `VelmoAd::loadWaitingPixel`.
    virtual bool adMayLoadPixels() { return true; }
};

}  // namespace velmo
