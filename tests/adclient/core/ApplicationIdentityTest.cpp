// An application other than Torvane sets its identity through kit before its first ad; the ad
// request the local ad network logs names that application in its fields and its user agent.
// A program of its own: the ad client reads the identity once per process.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>

#include <memory>
#include <string>

#include "adclient/core/VelmoView.h"
#include "kit/core/Bundle.h"
#include "kit/core/RunLoop.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

class IdentityDelegate : public VelmoDelegate {
  public:
    explicit IdentityDelegate(std::string endpoint) : endpoint_(std::move(endpoint)) {}

    std::optional<std::string> publisherId() override { return "identity-test"; }
    std::optional<std::string> adserverEndpoint() override { return endpoint_; }
    void didReceiveAd(VelmoView&) override { answered = true; }
    void didFailToReceiveAd(VelmoView&) override { answered = true; }

    bool answered = false;

  private:
    std::string endpoint_;
};

// The value of a logged header, whatever the case of its name; "" when absent.
std::string loggedHeader(const kit::Value& request, const char* name) {
    std::string found;
    if (const kit::Value* headers = request.get("headers")) {
        headers->forEachEntry([&](std::string_view key, const kit::Value& value) {
            if (strcasecmp(std::string(key).c_str(), name) == 0) {
                found = value.asString();
            }
        });
    }
    return found;
}

TEST(ApplicationIdentityTest, TheAdRequestNamesTheApplication) {
    kit::Bundle::setApplicationIdentity({"com.example.BannerDemo", "Banner Demo", "2.1"});
    test::AdnetProcess adnet;
    ASSERT_TRUE(adnet.started());
    VelmoView::setStaticContentBase(adnet.baseURL());
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());

    auto delegate = std::make_shared<IdentityDelegate>(adnet.adEndpoint());
    auto view = VelmoView::requestAdWithDelegate(delegate);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return delegate->answered; }, 20));

    auto requests = adnet.requestsTo("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    const kit::Value* params = requests[0].get("params");
    ASSERT_NE(params, nullptr);
    for (auto [key, expected] : {std::pair{"pub_data[identifier]", "com.example.BannerDemo"},
                                 std::pair{"pub_data[name]", "Banner Demo"},
                                 std::pair{"pub_data[display_name]", "Banner Demo"}}) {
        SCOPED_TRACE(key);
        const kit::Value* sent = params->get(key);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->asString(), expected);
    }
    std::string agent = loggedHeader(requests[0], "User-Agent");
    EXPECT_TRUE(agent.ends_with("(Velmo-iSDK-20090609) com.example.BannerDemo/2.1")) << agent;
    EXPECT_EQ(agent.find("Torvane"), std::string::npos) << agent;
    VelmoView::setStaticContentBase("");
}

}  // namespace

}  // namespace velmo
