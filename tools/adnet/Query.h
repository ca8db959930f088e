#pragma once

// A URL query split into its pairs, in the order they came. Values are immutable once parsed;
// safe to read from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace adnet {

class Query {
  public:
    // Splits at "&" and the first "=" of each piece, and replaces %XX escapes. A "+" stays a
    // "+": the client escapes spaces as %20 and sends "+" as it is.
    static Query parse(std::string_view raw);

    // The last value given for key, if any.
    std::optional<std::string> find(std::string_view key) const;

    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// The non-empty items of a comma-separated list, in order.
std::vector<std::string> splitAtCommas(const std::string& text);

// Replaces %XX escapes; a "%" not followed by two hexadecimal digits stays as it is.
std::string percentDecoded(std::string_view text);

}  // namespace adnet
