// velmo-json [--any] FILE|-: reads JSON bytes from a file or standard input, decodes them as a
// dictionary (or, with --any, as any value) and prints the value written back as JSON, with
// dictionary keys in ascending byte order. Prints "error DOMAIN CODE: DESCRIPTION" on a
// decoding failure. Exit codes: 0 decoded, 1 decoding failed, 2 usage or input error.
// velmo-json --help | --version: answers on standard output.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "kit/core/BundleInfo.h"

namespace {

constexpr int kExitDecoded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::optional<std::string> readAll(const std::string& path) {
    std::ostringstream bytes;
    if (path == "-") {
        bytes << std::cin.rdbuf();
        return bytes.str();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    bytes << file.rdbuf();
    return bytes.str();
}

constexpr const char* kUsage =
    "usage: velmo-json [--any] FILE|-\n       velmo-json --help | --version\n";

constexpr const char* kHelp =
    "\nReads JSON from FILE (or standard input for -) with the ad client's reader and writes it\n"
    "back, dictionary keys sorted; on a decoding failure prints\n"
    "\"error DOMAIN CODE: DESCRIPTION\".\n"
    "\n"
    "  --any      accept any JSON value (default: a dictionary)\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 decoded, 1 decoding failed, 2 usage or input error.\n";

int usage() {
    std::cerr << kUsage;
    return kExitUsage;
}

// Answers --help and --version; nothing for any other arguments.
std::optional<int> answerRequest(int argc, char** argv) {
    if (argc != 2) {
        return std::nullopt;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::cout << kUsage << kHelp;
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << "velmo-json " << kit::kBundleVersion << "\n";
        return 0;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto answered = answerRequest(argc, argv)) {
        return *answered;
    }
    bool any = argc == 3 && std::strcmp(argv[1], "--any") == 0;
    if (argc != 2 + any || (!any && std::strncmp(argv[1], "--", 2) == 0)) {
        return usage();
    }
    std::string path = argv[argc - 1];
    std::optional<std::string> bytes = readAll(path);
    if (!bytes) {
        std::cerr << "velmo-json: cannot read " << path << ": " << std::strerror(errno) << "\n";
        return kExitUsage;
    }
    velmo_json::CJSONDeserializer deserializer;
    kit::Error error;
    std::optional<kit::Value> value = any ? deserializer.deserialize(*bytes, &error)
                                          : deserializer.deserializeAsDictionary(*bytes, &error);
    if (!value && error.code != 0) {
        std::cout << "error " << error.domain << " " << error.code << ": "
                  << error.description.value_or("") << "\n";
        return kExitFailed;
    }
    std::cout << velmo_json::CJSONSerializer().serializeObject(value.value_or(kit::Value()))
              << "\n";
    return kExitDecoded;
}
