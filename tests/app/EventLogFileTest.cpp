/*
 * Checks EventLogFile: its static line() renders an event as one JSON object, and an opened file
 * appends such lines, one per write, and remembers whether a write failed.
 */
#include "Classes/EventLogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace torvane {

namespace {

// Time is rounded to milliseconds and whole values print without a fraction: 2.0004999 gives 2 and
// 12.3456 gives 12.346. Slashes are escaped as "\/" and a newline as "\n", and fields follow t and
// type in the order given.
TEST(EventLogFileTest, LinesAreJSONObjectsWithTimeAndTypeFirst) {
    static const struct {
        const char* name;
        kit::Event event;
        const char* line;
    } cases[] = {
        {.name = "no fields",
         .event = {.t = 0, .type = "ad-received"},
         .line = R"({"t":0,"type":"ad-received"})"},
        {.name = "milliseconds",
         .event = {.t = 2.0004999,
                   .type = "open-url",
                   .fields = {{"url", "http://a.test/?q=\"x\""}}},
         .line = R"({"t":2,"type":"open-url","url":"http:\/\/a.test\/?q=\"x\""})"},
        {.name = "fields in order",
         .event = {.t = 12.3456,
                   .type = "alert",
                   .fields = {{"title", "Call?"},
                              {"message", "555\n1234"},
                              {"buttons", kit::Value::array({"No", "Yes"})}}},
         .line =
             R"({"t":12.346,"type":"alert","title":"Call?","message":"555\n1234","buttons":["No","Yes"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventLogFile::line(c.event), c.line);
    }
}

TEST(EventLogFileTest, AppendsOneLinePerEvent) {
    auto path = std::filesystem::path(::testing::TempDir()) / "events-append.jsonl";
    std::filesystem::remove(path);
    { std::ofstream(path) << "earlier\n"; }
    auto file = EventLogFile::open(path);
    ASSERT_TRUE(file);
    file->write({.t = 1, .type = "click", .fields = {{"url", "u"}}});
    file->write({.t = 2, .type = "ad-failed"});
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(
        text,
        "earlier\n{\"t\":1,\"type\":\"click\",\"url\":\"u\"}\n{\"t\":2,\"type\":\"ad-failed\"}\n");
    // A path under a regular file cannot be opened, and open gives an empty result; the already
    // opened file is unaffected.
    EXPECT_FALSE(EventLogFile::open((path / "not-a-folder").string()));
    EXPECT_FALSE(file->failed());
}

TEST(EventLogFileTest, ALineThatCannotBeWrittenIsAFailure) {
    // /dev/full opens, but every write to it fails for lack of space, so the failure shows only
    // after a write.
    auto file = EventLogFile::open("/dev/full");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->failed());
    file->write({.t = 1, .type = "ad-received"});
    EXPECT_TRUE(file->failed());
}

}  // namespace

}  // namespace torvane
