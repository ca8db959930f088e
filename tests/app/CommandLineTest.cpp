#include "Classes/CommandLine.h"

#include <gtest/gtest.h>

namespace torvane {

namespace {

TEST(CommandLineTest, AcceptsEveryOption) {
    auto result = parseCommandLine({"--headless",
                                    "--run-for",
                                    "3",
                                    "--screenshot-at",
                                    "2:out.png",
                                    "--screenshot-at",
                                    "2.5:dir/b.png",
                                    "--tap",
                                    "1.5:160,400",
                                    "--alert-button",
                                    "2.25:1",
                                    "--drag",
                                    "2:300,400:20,410:0.5",
                                    "--type",
                                    "2:pizza: near me",
                                    "--key",
                                    "3:Return",
                                    "--location",
                                    "48.85,2.35,65",
                                    "--events",
                                    "run/events.jsonl"});
    ASSERT_TRUE(result.options) << result.error;
    const auto& options = *result.options;
    EXPECT_EQ(options.host, "headless");
    EXPECT_EQ(options.runForSeconds, 3.0);
    ASSERT_EQ(options.screenshots.size(), 2u);
    EXPECT_EQ(options.screenshots[1].atSeconds, 2.5);
    EXPECT_EQ(options.screenshots[1].file, "dir/b.png");
    ASSERT_EQ(options.taps.size(), 1u);
    EXPECT_EQ(options.taps[0].x, 160.0);
    EXPECT_EQ(options.taps[0].y, 400.0);
    ASSERT_EQ(options.typing.size(), 1u);
    EXPECT_EQ(options.typing[0].atSeconds, 2.0);
    EXPECT_EQ(options.typing[0].text, "pizza: near me");
    ASSERT_EQ(options.keys.size(), 1u);
    EXPECT_EQ(options.keys[0].chord, kit::KeyChord{kit::KeyName::Return});
    ASSERT_EQ(options.alertButtons.size(), 1u);
    EXPECT_EQ(options.alertButtons[0].atSeconds, 2.25);
    EXPECT_EQ(options.alertButtons[0].index, 1);
    ASSERT_EQ(options.drags.size(), 1u);
    EXPECT_EQ(options.drags[0].atSeconds, 2.0);
    EXPECT_EQ(options.drags[0].fromX, 300.0);
    EXPECT_EQ(options.drags[0].fromY, 400.0);
    EXPECT_EQ(options.drags[0].toX, 20.0);
    EXPECT_EQ(options.drags[0].toY, 410.0);
    EXPECT_EQ(options.drags[0].duration, 0.5);
    ASSERT_TRUE(options.location);
    EXPECT_EQ(options.location->accuracy, 65.0);
    EXPECT_EQ(options.eventsFile, "run/events.jsonl");
}

TEST(CommandLineTest, RejectsBadArguments) {
    static const std::vector<std::string> cases[] = {
        {"--bogus"},
        {"--run-for"},
        {"--run-for", "soon"},
        {"--run-for", "-1"},
        {"--screenshot-at", "2"},
        {"--screenshot-at", "2:"},
        {"--screenshot-at", "x:out.png"},
        {"--tap", "1:160"},
        {"--tap", "1:160,400,3"},
        {"--tap", "160,400"},
        {"--type", "2:"},
        {"--type", "pizza"},
        {"--key", "1:Hyper+Tab"},
        {"--key", "1:Ctrl+"},
        {"--key", "1:return"},
        {"--key", "Return"},
        {"--alert-button", "1"},
        {"--alert-button", "1:"},
        {"--alert-button", "1:-1"},
        {"--alert-button", "1:one"},
        {"--alert-button", "x:0"},
        {"--drag", "1:0,0:10,10"},
        {"--drag", "1:0,0:10:0.5"},
        {"--drag", "1:0,0:10,10:-1"},
        {"--drag", "x:0,0:10,10:1"},
        {"--location", "48.85"},
        {"--location", "91,0"},
        {"--location", "1,2,-5"},
        {"--events"},
        {"--events", ""},
        {"--headless", "--desktop"},
        {"--host"},
        {"--host", ""},
        {"--desktop", "--host", "headless"},
        {"--host", "x", "--host", "y"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        auto result = parseCommandLine(arguments);
        EXPECT_FALSE(result.options);
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(CommandLineTest, HostOptionsNameOneHost) {
    static const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> host;
    } cases[] = {
        {{}, std::nullopt},
        {{"--desktop"}, "desktop"},
        {{"--headless"}, "headless"},
        {{"--host", "headless"}, "headless"},
        // Any name: whether this build has it is the host table's question.
        {{"--host", "x"}, "x"},
        {{"--desktop", "--host", "desktop"}, "desktop"},
        {{"--headless", "--headless"}, "headless"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.arguments));
        auto result = parseCommandLine(test.arguments);
        ASSERT_TRUE(result.options) << result.error;
        EXPECT_EQ(result.options->host, test.host);
    }
}

TEST(CommandLineTest, HelpIsNotAnError) {
    auto result = parseCommandLine({"--help"});
    EXPECT_TRUE(result.helpRequested);
    EXPECT_FALSE(result.options);
}

}  // namespace

}  // namespace torvane
