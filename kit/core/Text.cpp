#include "kit/core/Text.h"

namespace kit {

std::string_view trimmingWhitespace(std::string_view text) {
    const char* blanks = " \t\n\v\f\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view trimmingUnicodeWhitespace(std::string_view text) {
    static constexpr std::string_view blanks[] = {
        " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
        "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
        "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
    };
    // A whole UTF-8 sequence at either end is a whole character, since lead bytes never occur
    // inside one.
    auto blankAt = [&](auto matches) {
        for (auto blank : blanks) {
            if (matches(blank)) {
                return blank.size();
            }
        }
        return size_t(0);
    };
    while (size_t length = blankAt([&](std::string_view b) { return text.starts_with(b); })) {
        text.remove_prefix(length);
    }
    while (size_t length = blankAt([&](std::string_view b) { return text.ends_with(b); })) {
        text.remove_suffix(length);
    }
    return text;
}

}  // namespace kit
