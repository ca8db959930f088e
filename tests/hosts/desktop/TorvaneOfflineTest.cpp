// The real torvane binary on the desktop host, offline (its web pages' proxy refuses every
// connection), seen through its --events file: each tab's page fails and is recorded once, and
// selecting a tab loads its page again.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "json/CJSONDeserializer.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/DocumentsFolder.h"

namespace torvane {

namespace {

constexpr const char* kSitePage = "http://www.torvane.com/";

std::vector<kit::Value> readEvents(const std::filesystem::path& file) {
    std::vector<kit::Value> events;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (auto event =
                velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(line)) {
            events.push_back(*event);
        }
    }
    return events;
}

size_t countOf(const std::vector<kit::Value>& events, std::string_view type, std::string_view url) {
    return size_t(std::count_if(events.begin(), events.end(), [&](const kit::Value& event) {
        return event.get("type")->asString() == type && event.get("url")->asString() == url;
    }));
}

TEST(TorvaneOfflineTest, EachTabsPageFailsOnceAndSelectingItsTabLoadsItAgain) {
    VELMO_REQUIRE_DESKTOP_DISPLAY();
    DocumentsFolder documents;
    std::filesystem::path eventsFile = documents.path() / "events.jsonl";
    // Nothing listens on the discard port of the loopback address: every connection is refused.
    std::string command =
        std::string("TORVANE_WEB_PROXY=http://127.0.0.1:9 ") +
        "VELMO_AD_SERVER=http://127.0.0.1:9/ad VELMO_STATIC_BASE=http://127.0.0.1:9 " +
        TORVANE_EXECUTABLE + " --desktop --run-for 4 --tap 2.5:120,455 --events " +
        eventsFile.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto events = readEvents(eventsFile);
    for (const char* page :
         {kSitePage, "http://twitter.com/torvane", "http://www.youtube.com/torvane"}) {
        SCOPED_TRACE(page);
        EXPECT_GE(countOf(events, "web-failed", page), 1u);
    }
    EXPECT_EQ(countOf(events, "web-load", kSitePage), 2u) << "loaded at launch and when selected";
    auto failed = std::find_if(events.begin(), events.end(), [](const kit::Value& event) {
        return event.get("type")->asString() == "web-failed";
    });
    ASSERT_NE(failed, events.end());
    EXPECT_EQ(failed->get("code")->asNumber(), -1004);
}

}  // namespace

}  // namespace torvane
