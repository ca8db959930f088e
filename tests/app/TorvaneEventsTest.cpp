// The real torvane binary, headless against the local ad network, seen only through its
// --events file: the first ad arrives, a tap on the banner reports a click, and the click's
// answer reaches its landing page or the platform, for every click type of the catalogue, and
// the browser's action sheet hands its page to the platform.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/CJSONDeserializer.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/TemporaryDocuments.h"

namespace torvane {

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
            auto event =
                velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(line);
            EXPECT_TRUE(event) << line;
            if (event) {
                read.push_back(*event);
            }
        }
        return read;
    }
    // The index of the first event of that type at or after `from`, if any.
    static std::optional<size_t> firstOfType(const std::vector<kit::Value>& events,
                                             std::string_view type, size_t from = 0) {
        for (size_t i = from; i < events.size(); ++i) {
            if (events[i].get("type")->asString() == type) {
                return i;
            }
        }
        return std::nullopt;
    }
    // Waits (in real time: the application runs on its own clock) until `done` holds.
    static bool waitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool waitForEvent(std::string_view type) {
        return waitUntil([&] { return firstOfType(events(), type).has_value(); });
    }

    // How many requests the ad network saw whose path starts with `prefix`.
    size_t requestsTo(const std::string& prefix) { return adnet.requestsTo(prefix).size(); }
    // The banner lies just above the tab bar. The first ad's arrival time is not known in
    // advance, so the banner is tapped every second (taps before it arrives touch the tab), and
    // with `alertButton` that button of any alert on screen is pressed half a second later.
    std::vector<std::string> tappingArguments(std::optional<int> alertButton = std::nullopt) {
        std::vector<std::string> arguments = {"--headless", "--events", eventsFile, "--run-for",
                                              "90"};
        for (int second = 1; second <= 60; ++second) {
            arguments.insert(arguments.end(), {"--tap", std::to_string(second) + ":160,407"});
            if (alertButton) {
                arguments.insert(arguments.end(),
                                 {"--alert-button",
                                  std::to_string(second) + ".5:" + std::to_string(*alertButton)});
            }
        }
        return arguments;
    }

    velmo::test::AdnetProcess adnet;
    std::string eventsFile = (TemporaryDocuments::folder() / "events.jsonl").string();
};

TEST_F(TorvaneEventsTest, TapOnTheBannerReportsAClickAndOpensItsAnswer) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    TorvaneProcess torvane(tappingArguments());
    ASSERT_TRUE(torvane.started());
    ASSERT_TRUE(waitForEvent("present"));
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
    auto presented = firstOfType(log, "present");
    ASSERT_TRUE(received && click && presented);
    EXPECT_LT(*received, *click);
    EXPECT_LT(*click, *presented);
    EXPECT_EQ(log[*click].get("url")->asString(), adnet.url("/click/url?ad=text_url"));
    EXPECT_EQ(log[*presented].get("class")->asString(), "VelmoBrowserController");
    EXPECT_FALSE(firstOfType(log, "ad-failed"));
    EXPECT_FALSE(firstOfType(log, "open-url")) << "the page opens inside the application";

    // The three tabs' pages start loading at launch.
    std::vector<std::string> loads;
    for (const auto& event : log) {
        if (event.get("type")->asString() == "web-load") {
            loads.emplace_back(event.get("url")->asString());
        }
    }
    EXPECT_EQ(loads, (std::vector<std::string>{
                         "http://www.torvane.com/", "http://twitter.com/torvane",
                         "http://www.youtube.com/torvane", adnet.url("/pages/landing.html")}));
}

// Every click type of the catalogue, from the tap to what the user is shown or the platform is
// asked to open. The contact's alert is answered with its "Add" button.
TEST_F(TorvaneEventsTest, EveryClickTypeReachesItsLandingPage) {
    struct Expected {
        const char* type;
        const char* field;
        std::string value;
    };
    const std::string base = adnet.url("");
    const struct {
        const char* ad;
        std::vector<Expected> events;  // in this order, after the click
        bool reportsAcquisition;
    } cases[] = {
        {"text_url",
         {{"web-load", "url", base + "/pages/landing.html"},
          {"present", "class", "VelmoBrowserController"}},
         false},
        {"text_app",
         {{"open-url", "url",
           "http://itunes.apple.com/redirect?to=" + base + "/pages/store.html%3Fid%3D100"}},
         false},
        {"text_itunes",
         {{"open-url", "url", "http://itunes.apple.com/pages/store.html?id=100&mt=8"}},
         false},
        {"text_call", {{"open-url", "url", "tel://5551234"}}, true},
        {"text_call_direct", {{"open-url", "url", "tel:5550199"}}, false},
        {"text_contact",
         {{"alert", "title", "Add Velmo Demo Bakery to your Address Book?"},
          {"address-book-save", "organization", "Velmo Demo Bakery"}},
         true},
        {"text_canvas",
         {{"web-load", "url", base + "/static/iphone/canvas.html"},
          {"present", "class", "VelmoCanvasController"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ad);
        ASSERT_TRUE(adnet.reset());
        ASSERT_TRUE(adnet.chooseNextAds({c.ad}));
        std::filesystem::remove(eventsFile);
        TorvaneProcess torvane(tappingArguments(/*alertButton=*/1));
        ASSERT_TRUE(torvane.started());
        ASSERT_TRUE(waitForEvent(c.events.back().type));
        if (c.reportsAcquisition) {
            ASSERT_TRUE(waitUntil([&] { return requestsTo("/acquisition") > 0; }));
        }
        torvane.stop();

        auto log = events();
        auto at = firstOfType(log, "click");
        ASSERT_TRUE(at);
        for (const auto& expected : c.events) {
            SCOPED_TRACE(expected.type);
            auto found = firstOfType(log, expected.type, *at);
            ASSERT_TRUE(found);
            EXPECT_EQ(log[*found].get(expected.field)->asString(), expected.value);
            at = found;
        }
        EXPECT_EQ(requestsTo("/acquisition") > 0, c.reportsAcquisition);
        EXPECT_FALSE(firstOfType(log, "ad-failed"));
    }
}

// The search banner opens the search page; typed words and Return report the search as the
// click, whose answer opens the browser in place of the page.
TEST_F(TorvaneEventsTest, TypedWordsOnTheSearchPageAreReportedAsItsClick) {
    ASSERT_TRUE(adnet.chooseNextAds({"search_box"}));
    std::vector<std::string> arguments = tappingArguments();
    for (int second = 1; second <= 60; ++second) {
        arguments.insert(arguments.end(), {"--type", std::to_string(second) + ".3:pizza", "--key",
                                           std::to_string(second) + ".6:Return"});
    }
    TorvaneProcess torvane(arguments);
    ASSERT_TRUE(torvane.started());
    ASSERT_TRUE(waitUntil([&] {
        auto log = events();
        auto search = firstOfType(log, "search");
        return search && firstOfType(log, "present", *search);
    }));
    torvane.stop();

    auto log = events();
    auto page = firstOfType(log, "present");
    ASSERT_TRUE(page);
    EXPECT_EQ(log[*page].get("class")->asString(), "VelmoSearchViewController");
    auto search = firstOfType(log, "search", *page);
    ASSERT_TRUE(search);
    EXPECT_EQ(log[*search].get("query")->asString(), "pizza");
    EXPECT_EQ(firstOfType(log, "search", *search + 1), std::nullopt);
    auto click = firstOfType(log, "click", *search);
    ASSERT_TRUE(click);
    auto browser = firstOfType(log, "present", *click);
    ASSERT_TRUE(browser);
    EXPECT_EQ(log[*browser].get("class")->asString(), "VelmoBrowserController");
    EXPECT_GE(requestsTo("/suggest"), 1u);
}

// The browser's action button opens its action sheet, whose first button hands the page to the
// platform. Each second: the banner is tapped, then the action button's place, the sheet's first
// button, and the first tab's place. Until the browser is up, the action button's place is the
// last tab and the first tab's place brings the banner back; once it is up, the latter is the
// browser's back button, which has nowhere to go.
TEST_F(TorvaneEventsTest, TheBrowsersActionSheetHandsThePageToThePlatform) {
    ASSERT_TRUE(adnet.chooseNextAds({"text_url"}));
    std::vector<std::string> arguments = tappingArguments();
    for (int second = 1; second <= 60; ++second) {
        const std::string at = std::to_string(second);
        arguments.insert(arguments.end(), {"--tap", at + ".3:300,458", "--alert-button",
                                           at + ".5:0", "--tap", at + ".8:20,458"});
    }
    TorvaneProcess torvane(arguments);
    ASSERT_TRUE(torvane.started());
    ASSERT_TRUE(waitForEvent("open-url"));
    torvane.stop();

    auto log = events();
    auto browser = firstOfType(log, "present");
    ASSERT_TRUE(browser);
    EXPECT_EQ(log[*browser].get("class")->asString(), "VelmoBrowserController");
    auto handed = firstOfType(log, "open-url", *browser);
    ASSERT_TRUE(handed);
    EXPECT_EQ(log[*handed].get("url")->asString(), adnet.url("/pages/landing.html"));
}

TEST_F(TorvaneEventsTest, FailedFirstAdIsLoggedWithItsReason) {
    ASSERT_TRUE(adnet.injectFault("/ad_source.php", "status=500"));
    TorvaneProcess torvane({"--headless", "--events", eventsFile, "--run-for", "90"});
    ASSERT_TRUE(torvane.started());
    ASSERT_TRUE(waitForEvent("ad-failed"));
    torvane.stop();
    auto log = events();
    EXPECT_FALSE(firstOfType(log, "ad-received"));
    auto failed = firstOfType(log, "ad-failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(log[*failed].get("kind")->asString(), "http-status");
    EXPECT_EQ(log[*failed].get("code")->asNumber(), 500);
    EXPECT_EQ(log[*failed].get("description")->asString(), "ad request: HTTP status 500");
}

// The privacy switches reach the ad requests: from the preferences kept in the documents folder,
// with the command line's on top for the run.
TEST_F(TorvaneEventsTest, PrivacyChoicesComeFromThePreferencesAndTheCommandLine) {
    static const struct {
        const char* name;
        const char* preferences;  // nullptr: no preferences file
        std::vector<std::string> options;
        std::vector<std::pair<std::string, std::string>> sent;
        bool identified;
    } cases[] = {
        {"none", nullptr, {}, {}, true},
        {"command line",
         nullptr,
         {"--limit-ad-tracking", "--ad-consent", "CPabc&x"},
         {{"privacy[lat]", "1"}, {"privacy[consent]", "CPabc&x"}},
         false},
        {"preferences",
         R"({"childDirected": true, "adConsent": "P1"})",
         {},
         {{"privacy[child]", "1"}, {"privacy[consent]", "P1"}},
         false},
        {"command line over preferences",
         R"({"adConsent": "P1"})",
         {"--ad-consent", "C2"},
         {{"privacy[consent]", "C2"}},
         true},
    };
    const std::string preferences = TemporaryDocuments::folder() / "Preferences/torvane.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(adnet.reset());
        std::filesystem::remove(preferences);
        if (c.preferences) {
            std::filesystem::create_directories(std::filesystem::path(preferences).parent_path());
            std::ofstream(preferences) << c.preferences;
        }
        std::vector<std::string> arguments = {"--headless", "--run-for", "30"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        TorvaneProcess torvane(arguments);
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/ad_source.php") > 0; }));
        torvane.stop();
        auto request = adnet.requestsTo("/ad_source.php").at(0);
        const kit::Value& params = *request.get("params");
        for (const auto& [key, value] : c.sent) {
            ASSERT_TRUE(params.get(key)) << key;
            EXPECT_EQ(params.get(key)->asString(), value);
        }
        size_t privacyKeys = 0;
        params.forEachEntry([&](std::string_view key, const kit::Value&) {
            privacyKeys += key.starts_with("privacy[");
        });
        EXPECT_EQ(privacyKeys, c.sent.size());
        EXPECT_EQ(params.get("isu") != nullptr, c.identified);
        EXPECT_EQ(request.get("headers")->get("X-VELMO-ISU") != nullptr, c.identified);
    }
    std::filesystem::remove(preferences);
}

TEST_F(TorvaneEventsTest, AnEventsFileThatCannotBeOpenedIsAnError) {
    TorvaneProcess torvane({"--headless", "--events", eventsFile + "/not-a-folder/x"});
    ASSERT_TRUE(torvane.started());
    int status = torvane.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
}

}  // namespace

}  // namespace torvane
