#pragma once

// What a flex ad reports when its assets are in and its view tree is built, or when it failed.
// Implemented by the ad; main thread only.

#include "kit/core/Error.h"

namespace velmo {

class VelmoFlexAd;

class VelmoFlexAdDelegate {
  public:
    virtual ~VelmoFlexAdDelegate() = default;

    virtual void flexAdDidLoad(VelmoFlexAd& flexAd) = 0;
    virtual void flexAdDidFailLoadWithError(VelmoFlexAd& flexAd, const kit::Error& error) = 0;
};

}  // namespace velmo
