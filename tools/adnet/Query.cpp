/*
 * Parses URL query strings into ordered, decoded key-value pairs, and splits comma lists.
 * Query::parse cuts the text into pieces at '&', splits each piece at its first '=', and decodes
 * both sides with percentDecoded. find scans the stored pairs from the end.
 */
#include "Query.h"

#include <sstream>

#include "kit/core/Text.h"

namespace adnet {

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%'. If they are missing or either is not
        // hexadecimal, the '%' is copied and the loop moves on one byte. For example, "a%2Fb"
        // gives "a/b", while "%G1" stays as it is.
        const bool escape = text[i] == '%' && i + 2 < text.size();
        const int high = escape ? kit::hexDigitValue(text[i + 1]) : -1;
        const int low = escape ? kit::hexDigitValue(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Query Query::parse(std::string_view raw) {
    Query query;
    while (!raw.empty()) {
        const size_t ampersand = raw.find('&');
        const std::string_view piece = raw.substr(0, ampersand);
        raw = ampersand == std::string_view::npos ? std::string_view() : raw.substr(ampersand + 1);
        // Empty pieces, as from "a=1&&b=2" or a trailing '&', add no pair. A piece without '='
        // adds its key with an empty value.
        if (piece.empty()) {
            continue;
        }
        const size_t equals = piece.find('=');
        const std::string_view key = piece.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        query.pairs_.emplace_back(percentDecoded(key), percentDecoded(value));
    }
    return query;
}

std::optional<std::string> Query::find(std::string_view key) const {
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
        if (it->first == key) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream stream(text);
    // Empty items, as from "a,,b" or a leading comma, are dropped.
    for (std::string item; std::getline(stream, item, ',');) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

}  // namespace adnet
