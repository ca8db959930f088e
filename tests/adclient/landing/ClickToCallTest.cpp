// Click-to-call: the number shown, the confirmation by system version, and the acquisition report
// before the call (against loopback).

#include <gtest/gtest.h>

#include "adclient/landing/VelmoClickToCallAlert.h"
#include "kit/core/Device.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/controls/ModalPanel.h"
#include "tests/support/LoopbackServer.h"

namespace velmo {

namespace {

class ClickToCallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A real clock is used because the acquisition report travels over a loopback server and
        // its answer needs real time.
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        kit::Application::shared().resetForTesting();
        // Besides recording each opened URL, the hook notes how many requests the server had seen
        // at that moment. This shows whether the report was answered before the call.
        kit::HostHooks::install({.openURL = [this](const std::string& url) {
            opened.push_back(url);
            requestsWhenOpened = server.requests().size();
        }});
        server.server().Get("/acquired", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        // /broken answers with status 500 to make the report fail.
        server.server().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
        });
        server.start();
    }
    void TearDown() override {
        // Any panel still showing is dismissed with index -1, which presses no button, before the
        // hooks are cleared.
        while (auto panel = kit::ModalPanel::topmost()) {
            panel->dismissWithClickedButtonIndex(-1);
        }
        kit::HostHooks::install({});
        kit::Application::shared().resetForTesting();
    }
    static void setSystemVersion(std::string version) {
        kit::Device::setCurrentDeviceForTesting(
            kit::Device({"iPhone", "iPhone OS", std::move(version), "x86_64", std::nullopt}));
    }
    // Creates the alert, lets it show or call, and returns it weakly.
    std::weak_ptr<VelmoClickToCallAlert> start(std::optional<std::string> acquisition) {
        auto alert = VelmoClickToCallAlert::initWithPhoneNumber("tel://5551234", acquisition);
        EXPECT_TRUE(alert);
        alert->showOrCall();
        return alert;
    }
    bool waitUntilCalled() {
        // Runs the loop until a call is placed or ten seconds pass.
        return kit::RunLoop::main().runUntil([&] { return !opened.empty(); }, 10);
    }

    LoopbackServer server;
    kit::LogCapture log;
    std::vector<std::string> opened;
    size_t requestsWhenOpened = 0;
};

TEST_F(ClickToCallTest, TheTitleShowsTheNumberWithoutSchemeAndSlashes) {
    static const struct {
        std::optional<std::string> url;
        const char* title;  // nullptr: no alert
        const char* line;
    } cases[] = {
        {"tel://5551234", "Call 5551234?", nullptr},
        {"tel:5551234", "Call 5551234?", nullptr},
        {"tel:+1%20555//tel:12", "Call +1%2055512?", nullptr},
        {"tel:", nullptr, "Empty phone number in click response."},
        {"tel://", nullptr, "Empty phone number in click response."},
        {std::nullopt, nullptr, "No phone number in click response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("(none)"));
        log.clear();
        auto alert = VelmoClickToCallAlert::initWithPhoneNumber(c.url, std::nullopt);
        if (!c.title) {
            EXPECT_EQ(alert, nullptr);
            EXPECT_EQ(log.lines(), (std::vector<std::string>{c.line}));
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Cancel", "Call"}));
        EXPECT_EQ(alert->phoneNumberURL(), *c.url);
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(ClickToCallTest, OlderSystemsConfirmFirstAndReportTheAcquisitionBeforeTheCall) {
    // On system 2.2.1 the alert shows first and nothing is called until it is answered.
    setSystemVersion("2.2.1");
    auto alert = start(server.url("/acquired"));
    ASSERT_FALSE(alert.expired());
    EXPECT_EQ(kit::ModalPanel::topmost(), alert.lock());
    EXPECT_TRUE(opened.empty());

    // Button 1 ("Call") sends the report first and places the call only after it is answered.
    alert.lock()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(waitUntilCalled());
    EXPECT_EQ(opened, (std::vector<std::string>{"tel://5551234"}));
    EXPECT_EQ(requestsWhenOpened, 1u) << "the report was answered before the call";
    EXPECT_EQ(server.requests().at(0).path, "/acquired");
    EXPECT_TRUE(alert.expired());
}

TEST_F(ClickToCallTest, CancelPlacesNoCallAndReleasesTheAlert) {
    setSystemVersion("2.0");
    auto alert = start(server.url("/acquired"));
    // Cancel (index 0) releases the alert at once. Even after a loop turn, no call is placed and
    // no report is sent.
    alert.lock()->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(alert.expired());
    kit::RunLoop::main().runOnce(0.05);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClickToCallTest, NewerSystemsCallAtOnceAndAFailedReportStillCalls) {
    setSystemVersion("3.0");
    // On 3.0 with no acquisition URL the call is placed synchronously, with no panel shown.
    auto alert = start(std::nullopt);
    EXPECT_EQ(opened, (std::vector<std::string>{"tel://5551234"}));
    EXPECT_EQ(kit::ModalPanel::topmost(), nullptr);
    EXPECT_TRUE(alert.expired());

    opened.clear();
    // A failed report is logged, and the call still goes ahead once the report has finished.
    alert = start(server.url("/broken"));
    EXPECT_EQ(kit::ModalPanel::topmost(), nullptr);
    ASSERT_TRUE(waitUntilCalled());
    EXPECT_EQ(opened, (std::vector<std::string>{"tel://5551234"}));
    EXPECT_TRUE(log.contains("Failed to record click-to-call acquisition."));
    EXPECT_TRUE(alert.expired());
}

}  // namespace

}  // namespace velmo
