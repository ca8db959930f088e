#pragma once

// Text helpers for the JSON the emulator writes by hand (request log, suggestions, control
// answers). Free functions, safe on any thread.

#include <string>
#include <string_view>
#include <vector>

namespace adnet {

// The bytes as a quoted JSON string. Control characters, quotes and backslashes are escaped;
// a byte that does not belong to well-formed UTF-8 becomes U+FFFD.
std::string jsonQuoted(std::string_view bytes);

// A JSON array of quoted strings.
std::string jsonStringArray(const std::vector<std::string>& items);

// The JSON text with the string values of the members with these names that start with
// `from` made to start with `to` instead. Members are found by their quoted names, so the text
// is one the emulator trusts (its catalogue), not any JSON.
std::string withMembersRebased(std::string json, const std::vector<std::string>& names,
                               const std::string& from, const std::string& to);

// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace adnet
