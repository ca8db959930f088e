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

std::string part(CURLU* handle, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value) {
        return {};
    }
    std::unique_ptr<char, CurlStringDeleter> owned(value);
    return owned.get();
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_.!~*'()").find(char(c)) != std::string_view::npos;
}

bool isLeftByURLEscaping(unsigned char c) {
    return isUnreserved(c) ||
           std::string_view(";/?:@&=+$,#").find(char(c)) != std::string_view::npos;
}

bool isLeftByQueryComponentEscaping(unsigned char c) {
    return isUnreserved(c) || std::string_view(";/?:@$,").find(char(c)) != std::string_view::npos;
}

// Bytes a URL text may hold as they are: the unescaped ones, "%" of escapes, and the brackets of
// IPv6 hosts.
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
    if (text.empty() || !isWellFormedURLText(text)) {
        return std::nullopt;
    }
    CurlURLHandle handle(curl_url());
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
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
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
    static constexpr std::string_view kAllowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !hexValue(text.substr(i + 1, 2))) {
                return false;
            }
            i += 2;
        } else if (kAllowed.find(text[i]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace kit
