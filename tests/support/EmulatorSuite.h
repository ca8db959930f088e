#pragma once

// A test fixture whose suite shares one local ad network: stopping the emulator waits out the
// client's idle kept-alive connections, which is worth paying once per suite. Each test starts
// with a fresh run loop on `clock` and ends with the client's endpoints, languages and strings
// put back.

#include <gtest/gtest.h>

#include <memory>

#include "adclient/core/VelmoView.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "tests/support/AdnetProcess.h"

namespace velmo::test {

class EmulatorSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { emulator_ = std::make_unique<AdnetProcess>(); }
    static void TearDownTestSuite() { emulator_.reset(); }

    // Starts a test on a run loop with `clock`, in `language`.
    void startTest(std::shared_ptr<kit::Clock> clock, const std::string& language) {
        ASSERT_TRUE(adnet.started());
        kit::RunLoop::main().resetForTesting(std::move(clock));
        kit::UserDefaults::standardUserDefaults().setStringArray({language}, "AppleLanguages");
    }
    void TearDown() override {
        VelmoView::setAdServerEndpoint("");
        VelmoView::setStaticContentBase("");
        VelmoLocalizer::sharedLocalizer().resetForTesting();
        kit::UserDefaults::standardUserDefaults().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
    }

    static inline std::unique_ptr<AdnetProcess> emulator_;
    AdnetProcess& adnet = *emulator_;
};

}  // namespace velmo::test
