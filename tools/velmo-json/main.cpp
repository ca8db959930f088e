// velmo-json [--any] FILE|-: reads JSON bytes from a file or standard input, decodes them as a
// dictionary (or, with --any, as any value) and prints the value written back as JSON, with
// dictionary keys in ascending byte order. Prints "error DOMAIN CODE: DESCRIPTION" on a
// decoding failure. Exit codes: 0 decoded, 1 decoding failed, 2 usage or input error.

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

int usage() {
    std::cerr << "usage: velmo-json [--any] FILE|-\n";
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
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
