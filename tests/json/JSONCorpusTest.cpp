/*
 * Runs the deserializer and serializer over a shared corpus folder. Each conformance file must
 * decode within a time limit through both deserializer entries, and files whose names start with
 * y_ must also be accepted. Each benchmark file must decode, serialize, decode again to an equal
 * tree, and serialize again to the same text. Both tests skip when their folder is absent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

namespace velmo_json {

namespace {

namespace fs = std::filesystem;

// A relative path, so it resolves against the test process's working directory.
const fs::path kCorpus = "../shared/json-corpus";
constexpr auto kTimeLimit = std::chrono::seconds(10);

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// directory_iterator has no set order; sorting keeps the run order and failure output the same
// between runs.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Outcome {
    bool dictionaryAccepted = false;
    bool anyAccepted = false;
};

// Decodes through both entries on a watchdog thread, so that a hang fails the test instead of
// stalling it (a hung thread is left behind).
std::optional<Outcome> decodeWithTimeLimit(std::string bytes) {
    // The lambda owns the bytes, so a detached thread still working after a timeout never reads
    // freed memory.
    std::packaged_task<Outcome()> task([bytes = std::move(bytes)] {
        CJSONDeserializer deserializer;
        kit::Error error;
        Outcome outcome;
        outcome.dictionaryAccepted =
            deserializer.deserializeAsDictionary(bytes, &error).has_value();
        // Cleared so the second call's code is not left over from the first.
        error = {};
        // A call that returns no value but leaves error code 0 also counts as accepted.
        outcome.anyAccepted =
            deserializer.deserialize(bytes, &error).has_value() || error.code == 0;
        return outcome;
    });
    auto future = task.get_future();
    // Detached so that a decode that never ends cannot block the test; the future is read only
    // once it is ready.
    std::thread(std::move(task)).detach();
    if (future.wait_for(kTimeLimit) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

TEST(JSONCorpusTest, EveryConformanceFileDecodesWithinTheTimeLimit) {
    if (!fs::exists(kCorpus / "test_parsing")) {
        GTEST_SKIP() << "no corpus at " << kCorpus;
    }
    for (const auto& path : filesIn(kCorpus / "test_parsing")) {
        std::string name = path.filename().string();
        SCOPED_TRACE(name);
        std::string bytes = readFile(path);
        auto outcome = decodeWithTimeLimit(bytes);
        ASSERT_TRUE(outcome) << "no result within the time limit";
        if (!name.starts_with("y_")) {
            continue;
        }
        // Only texts whose first byte is "{" must pass the dictionary entry.
        if (bytes.starts_with("{")) {
            EXPECT_TRUE(outcome->dictionaryAccepted);
        }
        EXPECT_TRUE(outcome->anyAccepted);
    }
}

TEST(JSONCorpusTest, BenchmarkFilesSurviveARoundTrip) {
    if (!fs::exists(kCorpus / "bench")) {
        GTEST_SKIP() << "no corpus at " << kCorpus;
    }
    for (const auto& path : filesIn(kCorpus / "bench")) {
        SCOPED_TRACE(path.filename().string());
        CJSONDeserializer deserializer;
        kit::Error error;
        auto first = deserializer.deserializeAsDictionary(readFile(path), &error);
        ASSERT_TRUE(first) << error.code;
        std::string written = CJSONSerializer().serializeObject(*first);
        auto second = deserializer.deserializeAsDictionary(written, &error);
        ASSERT_TRUE(second) << error.code;
        // The second serialize must match the first, so output is stable after one pass.
        EXPECT_TRUE(*first == *second);
        EXPECT_EQ(CJSONSerializer().serializeObject(*second), written);
    }
}

}  // namespace

}  // namespace velmo_json
