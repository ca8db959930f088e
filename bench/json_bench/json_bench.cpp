// Parses and writes the benchmark documents with our reader and writer and with two peers,
// reporting bytes per second, and measures the memory held by our parsed canada.json tree.
// Run from anywhere: the documents are found beside the source tree.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

namespace {

// Allocation accounting for the memory measurement; off while the throughput runs.
struct AllocationCounter {
    // Only while this is true do the replaced new and delete change live and peak; treeMemoryOurs
    // turns it on for one parse and off again, so the throughput runs pay only for this test.
    bool enabled = false;
    // Sum of malloc_usable_size over blocks allocated while counting, minus blocks freed while
    // counting, so it includes the allocator's rounding and not only the requested sizes.
    long long live = 0;
    // Highest value live has reached since counter was last reset.
    long long peak = 0;
};
AllocationCounter counter;

}  // namespace

// Replaces the global allocator for the whole program, peers included. A zero-byte request is
// raised to one byte so that a distinct non-null pointer comes back. Failure throws bad_alloc
// instead of returning null.
void* operator new(size_t size) {
    void* memory = std::malloc(size ? size : 1);
    if (!memory) {
        throw std::bad_alloc();
    }
    if (counter.enabled) {
        counter.live += static_cast<long long>(malloc_usable_size(memory));
        counter.peak = std::max(counter.peak, counter.live);
    }
    return memory;
}

// Must release with std::free because operator new takes memory from malloc; a null pointer skips
// the accounting.
void operator delete(void* memory) noexcept {
    if (counter.enabled && memory) {
        counter.live -= static_cast<long long>(malloc_usable_size(memory));
    }
    std::free(memory);
}

// Sized deallocation forwards here so that those frees are subtracted the same way.
void operator delete(void* memory, size_t) noexcept {
    operator delete(memory);
}

namespace {

namespace fs = std::filesystem;

// Built from the compile-time VELMO_SOURCE_DIR, so the working directory does not matter.
const fs::path kDocuments = fs::path(VELMO_SOURCE_DIR) / "../shared/json-corpus/bench";

// Binary mode keeps the bytes unchanged; a missing or unreadable file yields an empty string, not
// an error.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The deserializer is built once, outside the timed loop. Bytes processed are iterations times
// file size, e.g. 50 iterations of a 2,000,000-byte file give 100,000,000.
void parseOurs(benchmark::State& state, const std::string& text) {
    velmo_json::CJSONDeserializer deserializer;
    for (auto _ : state) {
        auto value = deserializer.deserializeAsDictionary(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The Document is created inside the loop, so building and freeing it is timed along with the
// parse.
void parseRapidJSON(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseNlohmann(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Throughput of writing is counted in bytes of the input document, so that read and write
// rates of one file compare.
void writeOurs(benchmark::State& state, const std::string& text) {
    // Parsed once, before timing, so only writing is measured; the result is dereferenced
    // unchecked, so the document must parse.
    auto value = velmo_json::CJSONDeserializer().deserializeAsDictionary(text);
    for (auto _ : state) {
        // A fresh string for each iteration, so the string's growth is part of the timed work.
        std::string out;
        velmo_json::CJSONSerializer::write(*value, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void writeRapidJSON(benchmark::State& state, const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    for (auto _ : state) {
        // Buffer and writer are recreated each iteration, so no output is reused between runs.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void writeNlohmann(benchmark::State& state, const std::string& text) {
    auto document = nlohmann::json::parse(text);
    for (auto _ : state) {
        std::string out = document.dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Bytes held by our parsed tree, and the peak while parsing, relative to the file's size.
void treeMemoryOurs(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // Zeroes live and peak and turns counting on, so only this parse's blocks are counted.
        counter = {true, 0, 0};
        auto value = velmo_json::CJSONDeserializer().deserializeAsDictionary(text);
        // Read while value still exists and before counting stops, so it is what the finished tree
        // occupies; peak also covers temporaries freed during the parse. For example, 6,000,000
        // held for a 2,000,000-byte file gives 3.0. The counter map's own allocations below come
        // after disabling and are not counted.
        long long held = counter.live;
        counter.enabled = false;
        state.counters["held_per_file_byte"] = static_cast<double>(held) / text.size();
        state.counters["peak_per_file_byte"] = static_cast<double>(counter.peak) / text.size();
        state.counters["held_bytes"] = static_cast<double>(held);
        benchmark::DoNotOptimize(value);
    }
}

using Bench = void (*)(benchmark::State&, const std::string&);

// Gives each document six timed benchmarks named prefix plus stem, e.g. "parse/ours/canada", and
// one memory benchmark. The memory benchmark runs a single iteration.
void registerAll(const std::string& name, const std::string& text) {
    static const std::pair<const char*, Bench> benches[] = {
        {"parse/ours/", parseOurs},           {"parse/rapidjson/", parseRapidJSON},
        {"parse/nlohmann/", parseNlohmann},   {"write/ours/", writeOurs},
        {"write/rapidjson/", writeRapidJSON}, {"write/nlohmann/", writeNlohmann},
    };
    for (const auto& [prefix, bench] : benches) {
        benchmark::RegisterBenchmark((prefix + name).c_str(), bench, text)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("memory/ours/" + name).c_str(), treeMemoryOurs, text)
        ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (!fs::exists(kDocuments)) {
        std::fprintf(stderr, "json_bench: no documents at %s\n", kDocuments.c_str());
        return 1;
    }
    // Static, so the texts live until the program exits.
    static std::vector<std::pair<std::string, std::string>> documents;
    // Every entry in the directory is read and named by its stem, so "canada.json" becomes
    // "canada".
    for (const auto& entry : fs::directory_iterator(kDocuments)) {
        documents.emplace_back(entry.path().stem().string(), readFile(entry.path()));
    }
    // Directory order is unspecified; sorting by name fixes the order of registration and output.
    std::sort(documents.begin(), documents.end());
    for (const auto& [name, text] : documents) {
        registerAll(name, text);
    }
    // All benchmarks are registered first; Initialize then applies command-line options such as
    // filters to them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
