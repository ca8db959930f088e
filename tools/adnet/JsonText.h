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

// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace adnet
