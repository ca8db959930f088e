#pragma once

// The texts of the page a web tab shows in place of a page that cannot be shown: a title, a
// reason chosen by what went wrong, and the Retry button, in the user's preferred language
// ("AppleLanguages"; English when none of them has a translation). Constant data; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

struct OfflinePageText {
    std::string title;
    std::string reason;
    std::string retry;

    // The texts for a failed load with the URL loading system's error `code`, or for a page whose
    // process ended (no code), in the first of `languages` (codes such as "de") translated.
    static OfflinePageText forFailure(std::optional<long> code,
                                      const std::vector<std::string>& languages);
    // The user's languages, most preferred first.
    static std::vector<std::string> preferredLanguages();
};

}  // namespace torvane
