#pragma once

// A fixture for tests of the whole application against the local ad network: velmo-adnet on a
// free loopback port with the client pointed at it, the headless host, a log capture, and timers
// on a manual clock while the network is real. Header-only: the test links the application.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MainInterface.h"
#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/core/VelmoView.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo::test {

class ApplicationOnAdnet : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(adnet.started());
        velmo::VelmoView::setAdServerEndpoint(adnet.adEndpoint());
        velmo::VelmoView::setStaticContentBase(adnet.baseURL());
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }
    void TearDown() override {
        velmo::VelmoView::setAdServerEndpoint("");
        velmo::VelmoView::setStaticContentBase("");
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // Launches the application and waits for its first ad.
    void launch() {
        interface = torvane::MainInterface::launch();
        EXPECT_TRUE(waitFor([&] { return log.contains("Velmo: Did receive ad"); }));
    }
    // Launches the application with `adName` as the first ad and returns its banner.
    std::shared_ptr<velmo::VelmoSingleAdView> launchWithAd(const std::string& adName) {
        EXPECT_TRUE(adnet.chooseNextAds({adName}));
        launch();
        return displayedBanner();
    }
    std::shared_ptr<velmo::VelmoSingleAdView> displayedBanner() const {
        auto velmoView = interface.adViewController->velmoAd();
        auto banner = velmoView ? velmoView->viewWithTag(1) : nullptr;
        return std::dynamic_pointer_cast<velmo::VelmoSingleAdView>(banner);
    }
    // The requests the ad network has seen whose path starts with `prefix`.
    std::vector<kit::Value> requestsTo(const std::string& prefix) {
        return adnet.requestsTo(prefix);
    }
    // Lets the network answer while virtual time stands still.
    bool waitFor(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil(done, 10);
    }

    AdnetProcess adnet;
    kit::LogCapture log;
    headless::HeadlessHost screen;
    torvane::MainInterface interface;
};

}  // namespace velmo::test
