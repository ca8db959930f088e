/*
 * Parses and resolves URLs through libcurl's URL API after its own byte check, and escapes or
 * unescapes text byte by byte. `URLWithString` rejects empty or ill-formed text, lets curl parse
 * it, and keeps the text together with the scheme, host, path and query curl reports. `resolve`
 * loads the base and then the reference into one curl handle and sends curl's result back through
 * `URLWithString`. The escaping and checking helpers share compile-time byte tables.
 */
#include "kit/net/URL.h"

#include <curl/curl.h>

#include <memory>

#include "kit/core/Text.h"

namespace kit {

namespace {

struct CurlURLDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlURLHandle = std::unique_ptr<CURLU, CurlURLDeleter>;

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Gives an empty string both when curl_url_get fails and when the part is empty, so callers cannot
// tell an absent part from an empty one. The unique_ptr frees curl's string after it is copied
// into the result.
std::string part(CURLU* handle, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value) {
        return {};
    }
    std::unique_ptr<char, CurlStringDeleter> owned(value);
    return owned.get();
}

// A set of bytes looked up in one step: URLs are checked and escaped byte by byte.
class ByteSet {
  public:
    // constexpr, so each table is built at compile time; the alphanumeric loop adds ASCII letters
    // and digits only.
    constexpr ByteSet(std::string_view members, bool withAlphanumerics) {
        for (unsigned char c : members) {
            contains_[c] = true;
        }
        for (int c = 0; withAlphanumerics && c < 256; ++c) {
            contains_[c] = contains_[c] || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9');
        }
    }
    constexpr bool contains(unsigned char c) const { return contains_[c]; }

  private:
    bool contains_[256]{};
};

// The query-component set is the URL set without &, =, + and #, so a query value holding those is
// escaped and cannot end its own field or the query.
constexpr ByteSet kLeftByURLEscaping(";/?:@&=+$,#-_.!~*'()", true);
constexpr ByteSet kLeftByQueryComponentEscaping(";/?:@$,-_.!~*'()", true);
// Bytes a URL text may hold as they are (a "%" only to begin an escape): the unescaped ones and
// the brackets of IPv6 hosts.
constexpr ByteSet kAllowedInURLText("-._~:/?#[]@!$&'()*+,;=", true);

bool isLeftByURLEscaping(unsigned char c) {
    return kLeftByURLEscaping.contains(c);
}

bool isLeftByQueryComponentEscaping(unsigned char c) {
    return kLeftByQueryComponentEscaping.contains(c);
}

// Each byte outside the set becomes % and two uppercase hex digits: a space gives %20, and a
// multi-byte UTF-8 character gives one escape per byte.
template <typename Predicate>
std::string escape(std::string_view text, Predicate leftAsIs) {
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (unsigned char c : text) {
        if (leftAsIs(c)) {
            escaped += char(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    return escaped;
}

}  // namespace

std::optional<URL> URL::URLWithString(std::string_view text) {
    // The empty check is needed because isWellFormedURLText accepts empty text.
    if (text.empty() || !isWellFormedURLText(text)) {
        return std::nullopt;
    }
    CurlURLHandle handle(curl_url());
    // curl_url_set needs a NUL-terminated string, which a string_view does not promise; the copy
    // also becomes the stored text.
    std::string owned(text);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    URL url;
    url.text_ = std::move(owned);
    url.scheme_ = part(handle.get(), CURLUPART_SCHEME);
    url.host_ = part(handle.get(), CURLUPART_HOST);
    url.path_ = part(handle.get(), CURLUPART_PATH);
    url.query_ = part(handle.get(), CURLUPART_QUERY);
    return url;
}

std::optional<URL> URL::resolve(std::string_view relative) const {
    CurlURLHandle handle(curl_url());
    std::string reference(relative);
    // Setting CURLUPART_URL a second time with a relative reference makes curl resolve it against
    // the URL already in the handle.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    // The resolved text is parsed afresh, so it meets the same byte check as any other URL and
    // gives nullopt when it fails.
    return URLWithString(part(handle.get(), CURLUPART_URL));
}

std::string addingPercentEscapes(std::string_view text) {
    return escape(text, isLeftByURLEscaping);
}

std::string addingQueryComponentEscapes(std::string_view text) {
    return escape(text, isLeftByQueryComponentEscaping);
}

std::optional<std::string> removingPercentEscapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // A % needs two more characters; a truncated or non-hex escape makes the whole decode fail
        // rather than pass through.
        auto byte = i + 2 < text.size() ? hexValue(text.substr(i + 1, 2)) : std::nullopt;
        if (!byte) {
            return std::nullopt;
        }
        decoded += char(*byte);
        i += 2;
    }
    return decoded;
}

std::string schemeOfURLText(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return {};
    }
    std::string scheme(text.substr(0, colon));
    for (char& c : scheme) {
        auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') {
            return {};
        }
        c = char(std::tolower(byte));
    }
    return scheme;
}

bool isWellFormedURLText(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // The same rule as removingPercentEscapes: two hex digits must follow, so a trailing
            // %2 or %zz fails.
            if (i + 2 >= text.size() || !hexValue(text.substr(i + 1, 2))) {
                return false;
            }
            i += 2;
        } else if (!kAllowedInURLText.contains(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace kit
