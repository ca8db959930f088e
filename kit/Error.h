#pragma once

// kit::Error: a failure reported to a caller, as a domain, a negative code and an optional
// description. A plain value; any thread.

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
