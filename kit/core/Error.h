#pragma once

// kit::Error: a failure reported to a caller, as a domain, a negative code and an optional
// description. kit::GenericException: the one exception type, for programming errors. Plain
// values; any thread.

#include <optional>
#include <stdexcept>
#include <string>

namespace kit {

struct Error {
    std::string domain;
    int code = 0;
    std::optional<std::string> description;

    friend bool operator==(const Error&, const Error&) = default;
};

// Raised for programming errors only, such as handing the JSON writer a value it cannot write.
class GenericException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kit
