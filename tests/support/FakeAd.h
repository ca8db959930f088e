#pragma once

// Test doubles for the ad controller: ads whose outcome the test decides, made through the ad
// factory seam, and a host delegate that records what it is told.

#include <functional>
#include <memory>
#include <vector>

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoView.h"
#include "kit/core/RunLoop.h"
#include "tests/support/VelmoAdTestAccess.h"

namespace velmo {

class FakeAd : public VelmoAd {
  public:
    static std::shared_ptr<FakeAd> create(int format) {
        return std::shared_ptr<FakeAd>(new FakeAd(format));
    }

    void request() override {
        ++requestCount;
        requestedAt = kit::RunLoop::main().now();
    }
    void click() override { ++clickCount; }
    void clickWithData(const kit::Value& data) override { clickData.push_back(data); }

    void finishLoading(VelmoAdMedium medium = VelmoAdMedium::Text) {
        auto keep = shared_from_this();
        VelmoAdTestAccess::response(*this).medium = medium;
        VelmoAdTestAccess::setState(*this, VelmoAdState::Ready);
        if (auto target = adDelegate()) {
            target->adDidLoad(*this);
        }
    }
    void failLoading(VelmoAdError reason = {}) {
        auto keep = shared_from_this();
        VelmoAdTestAccess::setState(*this, VelmoAdState::Failed);
        VelmoAdTestAccess::setFailureReason(*this, std::move(reason));
        if (auto target = adDelegate()) {
            target->adDidFailToLoad(*this);
        }
    }
    void setAction(std::string action) { VelmoAdTestAccess::response(*this).action = action; }
    void setUserString(std::string text) { VelmoAdTestAccess::response(*this).userString = text; }

    int requestCount = 0;
    double requestedAt = -1;
    int clickCount = 0;
    std::vector<kit::Value> clickData;

  private:
    explicit FakeAd(int format) : VelmoAd(format) {}
};

// Installs a factory that makes FakeAds and remembers each one; restores the real one on exit.
class FakeAdFactory {
  public:
    FakeAdFactory() {
        VelmoAd::setFactory([this](int format) {
            auto ad = FakeAd::create(format);
            ads.push_back(ad);
            return ad;
        });
    }
    ~FakeAdFactory() { VelmoAd::setFactory(nullptr); }

    std::vector<std::shared_ptr<FakeAd>> ads;
};

class RecordingDelegate : public VelmoDelegate {
  public:
    std::optional<std::string> publisherId() override { return "a1b2c3d4e5f6071"; }
    void didReceiveAd(VelmoView&) override {
        ++receivedCount;
        if (onReceive) {
            onReceive();
        }
    }
    void didFailToReceiveAd(VelmoView&) override {
        ++failedCount;
        if (onFail) {
            onFail();
        }
    }

    void didFailToReceiveAdWithError(VelmoView&, const VelmoAdError& error) override {
        failures.push_back(error);
        if (onFailWithError) {
            onFailWithError();
        }
    }

    int receivedCount = 0;
    int failedCount = 0;
    // Every reason told, in order; failedCount counts only the first-ad notification.
    std::vector<VelmoAdError> failures;
    std::function<void()> onFail;
    std::function<void()> onFailWithError;
    std::function<void()> onReceive;
};

}  // namespace velmo
