#pragma once

// An error object: a domain, a negative code and an optional description, as the ad client and
// the JSON reader report failures.

#include <optional>
#include <string>

namespace kit {

struct Error {
    std::string domain;
    int code = 0;
    std::optional<std::string> description;

    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace kit
