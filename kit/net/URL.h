#pragma once

// kit::URL: an absolute URL parsed by libcurl's URL API, and the two percent-escaping rules the
// ad client uses when it builds addresses. A plain value; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class URL {
  public:
    // The URL for `text`, or nothing when the text is not a well-formed absolute URL (no scheme,
    // a character that may not stand in a URL, a "%" that does not begin an escape, a bad host or
    // port).
    static std::optional<URL> URLWithString(std::string_view text);

    // The text the URL was made from.
    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    const std::string& path() const { return path_; }
    const std::string& query() const { return query_; }

    // `relative` resolved against this URL (as a browser follows a link), or nothing.
    std::optional<URL> resolve(std::string_view relative) const;

  private:
    URL() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string path_;
    std::string query_;
};

// Escapes, as "%" and two upper-case hexadecimal digits, every byte that may not stand in a URL:
// spaces, control characters, non-ASCII bytes (as their UTF-8 bytes) and " % < > \ ^ ` { | } [ ].
// Reserved characters (; / ? : @ & = + $ , #) are left as they are.
std::string addingPercentEscapes(std::string_view text);

// The same, and also escapes "&", "=", "+" and "#", so a text can stand as one query key or value
// without changing the query's structure.
std::string addingQueryComponentEscapes(std::string_view text);

// Replaces every "%XX" escape by its byte; nothing when an escape is malformed.
std::optional<std::string> removingPercentEscapes(std::string_view text);

// The scheme of any URL text ("tel:" and "mailto:" included) in lower case; empty when the text
// does not start with a valid scheme.
std::string schemeOfURLText(std::string_view text);

// Whether `text` is a well-formed URL reference of any scheme (or a relative one): only characters
// that may stand in a URL, and "%" only as the start of an escape. URLWithString also requires a
// scheme and host it can fetch; this is for URLs handed to other handlers ("tel:", "mailto:").
bool isWellFormedURLText(std::string_view text);

}  // namespace kit
