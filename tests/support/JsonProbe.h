#pragma once

// Small probes into the flat JSON texts the emulator serves, so that these tests depend on no
// JSON reader. Only for well-formed test data with string values.

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace velmo::test {

// The string value of the first "key": "value" pair in json, with \" and \\ unescaped.
inline std::optional<std::string> stringValue(const std::string& json, const std::string& key) {
    const std::regex pattern("\"" + key + "\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\"");
    std::smatch match;
    if (!std::regex_search(json, match, pattern)) {
        return std::nullopt;
    }
    return std::regex_replace(match[1].str(), std::regex("\\\\([\"\\\\])"), "$1");
}

// Whether json has the key with any value.
inline bool hasKey(const std::string& json, const std::string& key) {
    return json.find("\"" + key + "\":") != std::string::npos ||
           json.find("\"" + key + "\" :") != std::string::npos;
}

// The strings of a flat JSON array of strings.
inline std::vector<std::string> stringArray(const std::string& json) {
    std::vector<std::string> items;
    const std::regex item("\"((?:[^\"\\\\]|\\\\.)*)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), item);
         it != std::sregex_iterator(); ++it) {
        items.push_back((*it)[1].str());
    }
    return items;
}

}  // namespace velmo::test
