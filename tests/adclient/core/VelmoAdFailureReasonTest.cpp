// Why an ad failed, as the host hears it: every kind of reason, each caused by a fault of the
// local ad network, told once with its code for the first ad and for a failed refresh alike.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "adclient/core/VelmoView.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoImageCache.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "tests/support/EmulatorSuite.h"
#include "tests/support/FakeAd.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

struct ReasonCase {
    const char* name;
    const char* ad;         // the catalogue ad served
    const char* faultPath;  // where the fault is injected; "" for none
    const char* settings;   // the emulator's fault keys
    bool refused = false;   // the ad server is a loopback port nothing listens on
    VelmoAdErrorKind kind;
    int code;
};

const ReasonCase kCases[] = {
    {"empty answer", "text_url", "/ad_source.php", "body=empty", false, VelmoAdErrorKind::NoAd, 0},
    {"no content", "text_url", "/ad_source.php", "status=204", false, VelmoAdErrorKind::NoAd, 0},
    {"refused connection", "text_url", "", "", true, VelmoAdErrorKind::Network, -1004},
    {"reset connection", "text_url", "/ad_source.php", "reset=1", false, VelmoAdErrorKind::Network,
     -1005},
    {"server error", "text_url", "/ad_source.php", "status=503", false,
     VelmoAdErrorKind::HTTPStatus, 503},
    {"not found", "text_url", "/ad_source.php", "status=404", false, VelmoAdErrorKind::HTTPStatus,
     404},
    {"JSON cut off", "text_url", "/ad_source.php", "body=half", false,
     VelmoAdErrorKind::MalformedAnswer, -3},
    {"ad without its text", "fail_no_text", "", "", false, VelmoAdErrorKind::MalformedAnswer, 0},
    {"action icon missing", "fail_icon_missing", "", "", false, VelmoAdErrorKind::Creative, 404},
    {"banner image failing", "banner_url", "/static/iphone/img/banner_web.png", "status=500", false,
     VelmoAdErrorKind::Creative, 500},
    {"flex asset failing", "flex_showcase", "/static/iphone/img/tile_web.png", "status=404", false,
     VelmoAdErrorKind::Creative, -3},
};

class VelmoAdFailureReasonTest : public velmo::test::EmulatorSuite {
  protected:
    void SetUp() override { startTest(std::make_shared<kit::RealClock>(), "en"); }

    void arrange(const ReasonCase& c) {
        ASSERT_TRUE(adnet.reset());
        ASSERT_TRUE(adnet.chooseNextAds({c.ad}));
        TemporaryDocuments::empty(VelmoImageCache::cacheFolder());
        const std::string closed = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
        pointClientAt((c.refused ? closed : adnet.baseURL()) + "/ad_source.php", adnet.baseURL());
        if (*c.faultPath != '\0') {
            ASSERT_TRUE(adnet.injectFault(c.faultPath, c.settings));
        }
    }

    static void pointClientAt(const std::string& adServer, const std::string& staticBase) {
        VelmoView::setAdServerEndpoint(adServer);
        VelmoView::setStaticContentBase(staticBase);
    }

    // Lets the network answer until `done` holds.
    static bool pump(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil(done, 20);
    }
};

TEST_F(VelmoAdFailureReasonTest, EachFaultIsToldOnceWithItsKindAndCode) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        arrange(c);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto view = VelmoView::requestAdWithDelegate(delegate);
        ASSERT_TRUE(pump([&] { return !delegate->failures.empty() || delegate->receivedCount; }));
        ASSERT_EQ(delegate->failures.size(), 1u);
        EXPECT_EQ(delegate->failedCount, 1) << "the first ad's failure is also told without reason";
        const VelmoAdError& error = delegate->failures[0];
        EXPECT_EQ(nameOfAdErrorKind(error.kind), nameOfAdErrorKind(c.kind));
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.description.empty());
    }
}

// A refresh that fails is told too, with its own reason, while the first ad stays on screen.
TEST_F(VelmoAdFailureReasonTest, AFailedRefreshIsToldWithItsReason) {
    ASSERT_TRUE(adnet.reset());
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    pointClientAt(adnet.adEndpoint(), adnet.baseURL());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = VelmoView::requestAdWithDelegate(delegate);
    ASSERT_TRUE(pump([&] { return delegate->receivedCount > 0; }));
    ASSERT_TRUE(adnet.injectFault("/ad_source.php", "status=500&count=1"));
    view->requestFreshAd();
    ASSERT_TRUE(pump([&] { return !delegate->failures.empty(); }));
    EXPECT_EQ(delegate->failures[0].kind, VelmoAdErrorKind::HTTPStatus);
    EXPECT_EQ(delegate->failures[0].code, 500);
    EXPECT_EQ(delegate->failedCount, 0);
    EXPECT_EQ(view->subviews().size(), 1u) << "the first ad's banner stays";
}

}  // namespace

}  // namespace velmo
