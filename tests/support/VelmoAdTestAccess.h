#pragma once

// The test seam of VelmoAd: lets test doubles and tests set what an ad has otherwise only from
// its own request (its state, the server's answer, its images). VelmoAd names it as a friend;
// nothing outside the tests uses it.

#include <memory>
#include <utility>

#include "adclient/core/VelmoAd.h"

namespace velmo {

class VelmoAdTestAccess {
  public:
    static void setState(VelmoAd& ad, VelmoAdState state) { ad.state_ = state; }
    // The answer to change in place, one field at a time.
    static VelmoAdResponse& response(VelmoAd& ad) { return ad.response_; }
    static void setUserImage(VelmoAd& ad, std::shared_ptr<kit::Image> image) {
        ad.userImage_ = std::move(image);
    }
    static void setActionImage(VelmoAd& ad, std::shared_ptr<kit::Image> image) {
        ad.actionImage_ = std::move(image);
    }
    static void setFailureReason(VelmoAd& ad, VelmoAdError reason) {
        ad.failureReason_ = std::move(reason);
    }
    static void setFlexAd(VelmoAd& ad, std::shared_ptr<VelmoFlexAd> flexAd) {
        ad.flexAd_ = std::move(flexAd);
    }
};

}  // namespace velmo
