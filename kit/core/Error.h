#pragma once

/// \file
/// kit::Error: a failure reported to a caller, as a domain, a negative code and an optional
/// description. kit::GenericException: the one exception type, for programming errors. Plain
/// values; any thread.

#include <optional>
#include <stdexcept>
#include <string>

namespace kit {

/// A failure reported to a caller.
struct Error {
    std::string domain;                      ///< The area the code belongs to.
    int code = 0;                            ///< Negative; its meaning depends on the domain.
    std::optional<std::string> description;  ///< Text for people, when there is one.

    /// Equal when domain, code and description are.
    friend bool operator==(const Error&, const Error&) = default;
};

/// Raised for programming errors only, such as handing the JSON writer a value it cannot write.
class GenericException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kit
