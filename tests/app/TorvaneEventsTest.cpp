// The real torvane binary, headless against the local ad network, seen only through its
// --events file: the first ad arrives, a tap on the banner reports a click, and the click's
// answer is handed to the platform.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/CJSONDeserializer.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/TemporaryDocuments.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

// The torvane process of one test; stopped with SIGTERM (as an interrupt would) and reaped.
class TorvaneProcess {
  public:
    explicit TorvaneProcess(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TORVANE_EXECUTABLE);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~TorvaneProcess() {
        if (pid_ > 0) {
            stop();
        }
    }
    bool started() const { return pid_ > 0; }

    // Stops the process and returns its wait status.
    int stop() {
        kill(pid_, SIGTERM);
        return wait();
    }
    // Waits for the process to end by itself and returns its wait status.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
};

class TorvaneEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(adnet.started());
        ::setenv("VELMO_AD_SERVER", adnet.adEndpoint().c_str(), 1);
        ::setenv("VELMO_STATIC_BASE", adnet.baseURL().c_str(), 1);
        std::filesystem::remove(eventsFile);
    }
    void TearDown() override {
        ::unsetenv("VELMO_AD_SERVER");
        ::unsetenv("VELMO_STATIC_BASE");
    }

    // The events written so far, one JSON object per line.
    std::vector<kit::Value> events() const {
        std::vector<kit::Value> read;
        std::ifstream in(eventsFile);
        for (std::string line; std::getline(in, line);) {
            auto event = CJSONDeserializer::deserializer()->deserializeAsDictionary(line);
            EXPECT_TRUE(event) << line;
            if (event) {
                read.push_back(*event);
            }
        }
        return read;
    }
    // The index of the first event of that type, if any.
    static std::optional<size_t> firstOfType(const std::vector<kit::Value>& events,
                                             std::string_view type) {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].get("type")->asString() == type) {
                return i;
            }
        }
        return std::nullopt;
    }
    // Waits (in real time: the application runs on its own clock) for an event of that type.
    bool waitForEvent(std::string_view type) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!firstOfType(events(), type)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    velmo::test::AdnetProcess adnet;
    std::string eventsFile = (TemporaryDocuments::folder() / "events.jsonl").string();
};

TEST_F(TorvaneEventsTest, TapOnTheBannerReportsAClickAndOpensItsAnswer) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    // The banner lies just above the tab bar. The first ad's arrival time is not known in
    // advance, so the banner is tapped every second; taps before it arrives touch the tab.
    std::vector<std::string> arguments = {"--headless", "--events", eventsFile, "--run-for", "90"};
    for (int second = 1; second <= 60; ++second) {
        arguments.insert(arguments.end(), {"--tap", std::to_string(second) + ":160,407"});
    }
    TorvaneProcess torvane(arguments);
    ASSERT_TRUE(torvane.started());
    ASSERT_TRUE(waitForEvent("open-url"));
    int status = torvane.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;

    auto log = events();
    double previous = 0;
    for (const auto& event : log) {
        ASSERT_TRUE(event.get("t") && event.get("t")->isNumber());
        EXPECT_GE(event.get("t")->asNumber(), previous);
        previous = event.get("t")->asNumber();
    }
    auto received = firstOfType(log, "ad-received");
    auto click = firstOfType(log, "click");
    auto opened = firstOfType(log, "open-url");
    ASSERT_TRUE(received && click && opened);
    EXPECT_LT(*received, *click);
    EXPECT_LT(*click, *opened);
    EXPECT_EQ(log[*click].get("url")->asString(), adnet.url("/click/url?ad=text_url"));
    EXPECT_EQ(log[*opened].get("url")->asString(), adnet.url("/pages/landing.html"));
    EXPECT_FALSE(firstOfType(log, "ad-failed"));

    // The three tabs' pages start loading at launch.
    std::vector<std::string> loads;
    for (const auto& event : log) {
        if (event.get("type")->asString() == "web-load") {
            loads.emplace_back(event.get("url")->asString());
        }
    }
    EXPECT_EQ(loads,
              (std::vector<std::string>{"http://www.torvane.com/", "http://twitter.com/torvane",
                                        "http://www.youtube.com/torvane"}));
}

TEST_F(TorvaneEventsTest, FailedFirstAdIsLogged) {
    ASSERT_TRUE(adnet.injectFault("/ad_source.php", "status=500"));
    TorvaneProcess torvane({"--headless", "--events", eventsFile, "--run-for", "90"});
    ASSERT_TRUE(torvane.started());
    ASSERT_TRUE(waitForEvent("ad-failed"));
    torvane.stop();
    EXPECT_FALSE(firstOfType(events(), "ad-received"));
}

TEST_F(TorvaneEventsTest, AnEventsFileThatCannotBeOpenedIsAnError) {
    TorvaneProcess torvane({"--headless", "--events", eventsFile + "/not-a-folder/x"});
    ASSERT_TRUE(torvane.started());
    int status = torvane.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
}

}  // namespace
