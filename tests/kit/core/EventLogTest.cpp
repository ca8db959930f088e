/*
 * Events reach the installed sink with their type name, the time since the capture began, and
 * their fields in insertion order. Without a sink, record drops the event without calling its
 * field builder. Captures nest, and a sink may replace itself from inside its own call. The last
 * test parses the README's --events row and compares it with kEventTypes.
 */
#include "kit/core/EventLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "kit/core/RunLoop.h"

namespace kit {
namespace {

class EventLogTest : public ::testing::Test {
  protected:
    // The main loop gets a fresh ManualClock before and after each test, so time advanced in one
    // test cannot carry into the next.
    void SetUp() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }
    void TearDown() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }
};

TEST_F(EventLogTest, EventsCarryTheTimeSinceTheSinkWasInstalledAndTheirFieldsInOrder) {
    // These 5 seconds pass before the capture exists, so the alert recorded 1.25 seconds after it
    // carries t == 1.25.
    RunLoop::main().advance(5);
    EventCapture capture;
    RunLoop::main().advance(1.25);
    // Fields come from a builder lambda, so they are built only when something records the event.
    EventLog::record(EventType::Alert, [&] {
        return Event::Fields{{"title", "Call?"}, {"buttons", Value::array({"No", "Yes"})}};
    });
    EventLog::record(EventType::AdReceived);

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
    // With no sink the builder must not run, which built staying 0 shows.
    EventLog::record(EventType::Click, fields);  // dropped
    EXPECT_EQ(built, 0);
    {
        EventCapture outer;
        {
            // The inner capture takes events while it lives. Once it is gone, events reach the
            // outer capture again. After both are gone, nothing is recording.
            EventCapture inner;
            EventLog::record(EventType::OpenURL);
            EventLog::record(EventType::Click, fields);
            EXPECT_EQ(inner.types(), (std::vector<std::string>{"open-url", "click"}));
            // The builder ran once, for the click caught by the inner capture, and not for the
            // dropped one.
            EXPECT_EQ(built, 1);
        }
        EventLog::record(EventType::WebLoad);
        EXPECT_EQ(outer.types(), std::vector<std::string>{"web-load"});
    }
    EXPECT_FALSE(EventLog::isRecording());
}

TEST_F(EventLogTest, ASinkMayReplaceItselfWhileItRecords) {
    std::vector<std::string> seen;
    // The sink clears itself during its first call, so the second event finds no sink and only
    // "present" is seen.
    EventLog::setSink([&](const Event& event) {
        seen.push_back(event.type);
        EventLog::setSink(nullptr);
    });
    EventLog::record(EventType::Present);
    EventLog::record(EventType::Dismiss);
    EXPECT_EQ(seen, std::vector<std::string>{"present"});
}

// README describes the --events log: each event type as `name`, followed by its fields as
// (`field`, `field`) where it has any. The description lists exactly the declared types, with
// their fields in order.
TEST(EventTypeTest, ReadmeDescribesEveryEventTypeWithItsFields) {
    std::ifstream readme(VELMO_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    std::string line;
    // Skips lines until one starts with the --events row. If none does, the failing getline leaves
    // line empty, which the next assertion catches.
    while (std::getline(readme, line) && line.find("| `--events FILE` |") != 0) {
    }
    ASSERT_FALSE(line.empty()) << "README.md has no --events FILE row";
    std::map<std::string, std::string> described;
    // Matches each backquoted lowercase name with an optional list of backquoted fields in
    // parentheses. Group 1 is the name and group 3 the list. For example, `alert` (`title`,
    // `buttons`) gives name alert, and the next step turns the list into "title buttons".
    static const std::regex kType(R"(`([a-z-]+)`( \(((`[a-z]+`(, )?)+)\))?)");
    for (std::sregex_iterator it(line.begin(), line.end(), kType), end; it != end; ++it) {
        std::string fields = std::regex_replace((*it)[3].str(), std::regex("`|,"), "");
        described[(*it)[1]] = fields;
    }
    std::map<std::string, std::string> declared;
    for (const auto& info : kEventTypes) {
        declared[std::string(info.name)] = std::string(info.fields);
    }
    // The row also backquotes t and type, which are not entries of kEventTypes.
    described.erase("t");
    described.erase("type");
    EXPECT_EQ(described, declared);
}

}  // namespace
}  // namespace kit
