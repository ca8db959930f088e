// The installed programs' command lines, run as child processes: --help and --version answer on
// standard output with status 0, bad arguments fail with status 2 on standard error, and a run
// whose screenshot or event log cannot be written ends with status 1 and says which.

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TemporaryFolder.h"

namespace torvane {

namespace {

// status stays -1 when the spawn fails or the child does not exit normally, for example when a
// signal kills it.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `program` with `arguments`, standard output and error into files of `folder`.
ProgramRun run(const std::string& program, std::vector<std::string> arguments,
               const TemporaryFolder& folder) {
    // Both files sit in the test's folder and are truncated on each run, so out and err hold only
    // that run's output.
    auto outPath = folder.path() / "out", errPath = folder.path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so a program that reads input sees its end at once
    // instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The program path becomes argv[0]; arguments is taken by value, so data() gives writable
    // pointers that stay valid until the spawn, and the array ends with a null pointer.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ProgramRun result;
    pid_t pid = -1;
    // environ hands the child the test's environment, including the variables SetUp sets.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

class ProgramCommandLineTest : public ::testing::Test {
  protected:
    // setenv with overwrite 1 replaces any value the runner had; TearDown removes the variables so
    // later tests do not inherit them.
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        // Runs reach only loopback, where nothing answers, and keep their files in the folder.
        ::setenv("VELMO_AD_SERVER", "http://127.0.0.1:9/ad_source.php", 1);
        ::setenv("VELMO_STATIC_BASE", "http://127.0.0.1:9", 1);
        ::setenv("TORVANE_DOCUMENTS", (folder.path() / "documents").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELMO_AD_SERVER");
        ::unsetenv("VELMO_STATIC_BASE");
        ::unsetenv("TORVANE_DOCUMENTS");
    }

    TemporaryFolder folder{"torvane-command-line"};
};

// Each program answers --help and -h with a usage line starting with its own name and mentioning
// --version, and --version prints the name, a space, TORVANE_VERSION and a newline, all with
// status 0 and nothing on standard error.
TEST_F(ProgramCommandLineTest, HelpAndVersionAnswerOnStandardOutput) {
    static const struct {
        const char* program;
        const char* name;
    } programs[] = {
        {TORVANE_EXECUTABLE, "torvane"},
        {VELMO_JSON_EXECUTABLE, "velmo-json"},
        {TORVANE_CONTACTS_EXECUTABLE, "torvane-contacts"},
        {VELMO_ADNET_EXECUTABLE, "velmo-adnet"},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        for (const char* help : {"--help", "-h"}) {
            auto answer = run(program.program, {help}, folder);
            EXPECT_EQ(answer.status, 0);
            EXPECT_TRUE(answer.out.starts_with(std::string("usage: ") + program.name))
                << answer.out;
            EXPECT_NE(answer.out.find("--version"), std::string::npos);
            EXPECT_EQ(answer.err, "");
        }
        auto version = run(program.program, {"--version"}, folder);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(program.name) + " " + TORVANE_VERSION + "\n");
        EXPECT_EQ(version.err, "");
    }
}

// "--host nowhere" is taken by the parser, yet the program still refuses it as a usage error;
// extra arguments after --help or --version are refused by these programs as well.
TEST_F(ProgramCommandLineTest, BadArgumentsAreUsageErrors) {
    static const struct {
        const char* program;
        std::vector<std::string> arguments;
    } cases[] = {
        {TORVANE_EXECUTABLE, {"--bogus"}},
        {TORVANE_EXECUTABLE, {"--run-for"}},
        {TORVANE_EXECUTABLE, {"--host", "nowhere"}},
        {VELMO_JSON_EXECUTABLE, {}},
        {VELMO_JSON_EXECUTABLE, {"--help", "extra"}},
        {TORVANE_CONTACTS_EXECUTABLE, {"--version", "list"}},
        {VELMO_ADNET_EXECUTABLE, {"--port"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + (" " + testing::PrintToString(c.arguments)));
        auto answer = run(c.program, c.arguments, folder);
        EXPECT_EQ(answer.status, 2);
        EXPECT_EQ(answer.out, "");
        EXPECT_NE(answer.err.find("usage: "), std::string::npos) << answer.err;
    }
}

// A run goes to its end; then a file it could not write makes its status 1, named on stderr.
TEST_F(ProgramCommandLineTest, AFileTheRunCannotWriteIsAnErrorAfterTheRun) {
    // The "missing" folder is never made, so a screenshot or event log under it cannot be written;
    // "written" is shared by all cases.
    auto missing = (folder.path() / "missing" / "shot.png").string();
    auto written = (folder.path() / "shot.png").string();
    auto events = (folder.path() / "events.jsonl").string();
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string complaint;
        bool screenshotWritten;
    } cases[] = {
        {{"--screenshot-at", "0.2:" + written, "--events", events}, 0, "", true},
        {{"--screenshot-at", "0.2:" + missing, "--screenshot-at", "0.3:" + written},
         1,
         "torvane: exit status 1: the screenshot " + missing + " could not be written\n",
         true},
        {{"--events", "/dev/full", "--screenshot-at", "0.2:" + written},
         1,
         "torvane: exit status 1: the event log /dev/full could not be written\n",
         true},
        // Refused before the run.
        {{"--events", missing, "--screenshot-at", "0.2:" + written},
         1,
         "torvane: cannot open the event log " + missing + "\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Removing the shot first makes its existence below reflect this case alone.
        std::filesystem::remove(written);
        // A run of 0.5 seconds leaves the screenshots at 0.2 and 0.3 seconds inside it.
        std::vector<std::string> arguments = {"--headless", "--run-for", "0.5"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto answer = run(TORVANE_EXECUTABLE, arguments, folder);
        EXPECT_EQ(answer.status, c.status) << answer.err;
        // Only the end of standard error is compared, so earlier output is allowed, and the empty
        // complaint of the first case matches any text.
        EXPECT_TRUE(answer.err.ends_with(c.complaint)) << answer.err;
        // When a file fails during the run, the good screenshot is still written, showing the run
        // went on; an event log refused at open stops it before any shot.
        EXPECT_EQ(std::filesystem::exists(written), c.screenshotWritten);
    }
}

// The width and height a PNG file's header gives, or 0 × 0 when it is no PNG file.
std::pair<int, int> pngSize(const std::filesystem::path& path) {
    std::string bytes = readFile(path);
    // A PNG file starts with an 8-byte signature, then the first chunk's 4-byte length and 4-byte
    // type, so the width and height of 4 bytes each sit at offsets 16 and 20 and need 24 bytes;
    // only the first four signature bytes are checked.
    if (bytes.size() < 24 || !bytes.starts_with("\x89PNG")) {
        return {0, 0};
    }
    // Reads four bytes as a big-endian number: bytes 00 00 01 40 give 1 × 256 + 64 = 320.
    auto bigEndian = [&](size_t at) {
        int value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            value = value * 256 + static_cast<unsigned char>(bytes[i]);
        }
        return value;
    };
    return {bigEndian(16), bigEndian(20)};
}

// Screenshots hold the screen's device pixels: 320 × 480 points at the scale asked for.
TEST_F(ProgramCommandLineTest, ScreenshotsAreInDevicePixelsAtTheScaleAsked) {
    auto shot = (folder.path() / "scaled.png").string();
    static const struct {
        std::vector<std::string> scale;
        std::pair<int, int> size;
    } cases[] = {
        {{}, {320, 480}},
        {{"--scale", "2"}, {640, 960}},
        {{"--scale", "1.5"}, {480, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.scale));
        std::vector<std::string> arguments = {"--headless", "--run-for", "0.3", "--screenshot-at",
                                              "0.2:" + shot};
        arguments.insert(arguments.end(), c.scale.begin(), c.scale.end());
        auto answer = run(TORVANE_EXECUTABLE, arguments, folder);
        EXPECT_EQ(answer.status, 0) << answer.err;
        EXPECT_EQ(pngSize(shot), c.size);
    }
}

}  // namespace

}  // namespace torvane
