#include "kit/core/EventLog.h"

#include <gtest/gtest.h>

#include "kit/core/RunLoop.h"

namespace kit {
namespace {

class EventLogTest : public ::testing::Test {
  protected:
    void SetUp() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }
    void TearDown() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }
};

TEST_F(EventLogTest, EventsCarryTheTimeSinceTheSinkWasInstalledAndTheirFieldsInOrder) {
    RunLoop::main().advance(5);
    EventCapture capture;
    RunLoop::main().advance(1.25);
    EventLog::record("alert", [&] {
        return Event::Fields{{"title", "Call?"}, {"buttons", Value::array({"No", "Yes"})}};
    });
    EventLog::record("ad-received");

    ASSERT_EQ(capture.types(), (std::vector<std::string>{"alert", "ad-received"}));
    const Event& alert = capture.events()[0];
    EXPECT_EQ(alert.t, 1.25);
    ASSERT_EQ(alert.fields.size(), 2u);
    EXPECT_EQ(alert.fields[0].first, "title");
    EXPECT_EQ(alert.fields[1].first, "buttons");
    ASSERT_TRUE(alert.field("buttons"));
    EXPECT_EQ(alert.field("buttons")->size(), 2u);
    EXPECT_EQ(alert.field("message"), nullptr);
    EXPECT_TRUE(capture.events()[1].fields.empty());
}

TEST_F(EventLogTest, WithoutASinkNothingIsRecordedAndNoFieldsAreBuilt) {
    int built = 0;
    auto fields = [&] {
        ++built;
        return Event::Fields{{"url", "http://a.test/"}};
    };
    EXPECT_FALSE(EventLog::isRecording());
    EventLog::record("click", fields);  // dropped
    EXPECT_EQ(built, 0);
    {
        EventCapture outer;
        {
            EventCapture inner;
            EventLog::record("open-url");
            EventLog::record("click", fields);
            EXPECT_EQ(inner.types(), (std::vector<std::string>{"open-url", "click"}));
            EXPECT_EQ(built, 1);
        }
        EventLog::record("web-load");
        EXPECT_EQ(outer.types(), std::vector<std::string>{"web-load"});
    }
    EXPECT_FALSE(EventLog::isRecording());
}

TEST_F(EventLogTest, ASinkMayReplaceItselfWhileItRecords) {
    std::vector<std::string> seen;
    EventLog::setSink([&](const Event& event) {
        seen.push_back(event.type);
        EventLog::setSink(nullptr);
    });
    EventLog::record("first");
    EventLog::record("second");
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace kit
