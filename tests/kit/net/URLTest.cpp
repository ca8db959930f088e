/*
 * Table tests for kit's URL type and its escaping helpers. URLWithString must accept only
 * well-formed absolute text and give it back unchanged from absoluteString, and a parsed URL must
 * expose its parts and resolve relative references. Two escaping functions differ in which
 * reserved characters they leave alone, and schemeOfURLText pulls a lower-cased scheme out of any
 * text.
 */
#include "kit/net/URL.h"

#include <gtest/gtest.h>

namespace {

// Rejected text includes raw spaces, quotes, angle brackets, non-ASCII bytes, a port above 65535,
// a relative path, and a % not followed by two hex digits. An escaped %20 is accepted.
TEST(URLTest, MakesURLsOnlyFromWellFormedText) {
    static const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"http://127.0.0.1:8080/ad_source.php?s=a&l=en", true},
        {"https://example.com", true},
        {"http://example.com/a%20b", true},
        {"http://[::1]:80/", true},
        {"", false},
        {"no scheme", false},
        {"http://example.com/a b", false},
        {"http://example.com/\"quoted\"", false},
        {"http://example.com/<tag>", false},
        {"http://example.com/caf\xC3\xA9", false},
        {"http://example.com:99999/", false},
        {"/relative/path", false},
        {"http://example.com/100%", false},
        {"http://example.com/a%y1", false},
        {"http://example.com/?q=%4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = kit::URL::URLWithString(c.text);
        EXPECT_EQ(url.has_value(), c.valid);
        if (url) {
            // Accepted text must come back byte for byte, so parsing must neither normalise nor
            // re-escape it.
            EXPECT_EQ(url->absoluteString(), c.text);
        }
    }
}

TEST(URLTest, ExposesPartsAndResolvesRelativeReferences) {
    auto url = kit::URL::URLWithString("http://host:81/a/b?x=1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->host(), "host");
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_EQ(url->query(), "x=1");
    // The base directory of /a/b is /a/, and ../ climbs to /, so the result is /c with scheme,
    // host and port 81 kept.
    auto resolved = url->resolve("../c");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->absoluteString(), "http://host:81/c");
}

// addingPercentEscapes leaves reserved characters such as ;/?:@&=+$,# as they are.
// addingQueryComponentEscapes also escapes &, =, + and #, so a value can sit inside a query pair.
// Both escape space, quote, %, angle brackets, backslash, braces, control bytes and UTF-8 bytes,
// and removingPercentEscapes reverses the query form.
TEST(URLTest, EscapesByTheTwoRules) {
    static const struct {
        const char* text;
        const char* url;
        const char* queryComponent;
    } cases[] = {
        {.text = "zh-Hans", .url = "zh-Hans", .queryComponent = "zh-Hans"},
        {.text = "a b\"%<>", .url = "a%20b%22%25%3C%3E", .queryComponent = "a%20b%22%25%3C%3E"},
        {.text = ";/?:@&=+$,#", .url = ";/?:@&=+$,#", .queryComponent = ";/?:@%26%3D%2B$,%23"},
        {.text = "-_.!~*'()", .url = "-_.!~*'()", .queryComponent = "-_.!~*'()"},
        {.text = "\\^`{|}[]",
         .url = "%5C%5E%60%7B%7C%7D%5B%5D",
         .queryComponent = "%5C%5E%60%7B%7C%7D%5B%5D"},
        {.text = "\n\x7F", .url = "%0A%7F", .queryComponent = "%0A%7F"},
        {.text = "caf\xC3\xA9", .url = "caf%C3%A9", .queryComponent = "caf%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::addingPercentEscapes(c.text), c.url);
        EXPECT_EQ(kit::addingQueryComponentEscapes(c.text), c.queryComponent);
        EXPECT_EQ(kit::removingPercentEscapes(c.queryComponent), c.text);
    }
}

// A scheme must start with a letter and contain no space. Otherwise, or when the part before the
// colon is empty, the result is an empty string.
TEST(URLTest, SchemeOfAnyURLTextInLowerCase) {
    static const struct {
        const char* text;
        const char* scheme;
    } cases[] = {
        {"HTTPS://example.test/", "https"},
        {"tel:5551234", "tel"},
        {"itms-apps://x", "itms-apps"},
        {"javascript:alert(1)", "javascript"},
        {"no scheme", ""},
        {":empty", ""},
        {"1http://x", ""},
        {"ht tp://x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::schemeOfURLText(c.text), c.scheme);
    }
}

// Each % needs exactly two hex digits after it; anything else yields no value rather than passing
// the bytes through.
TEST(URLTest, RejectsMalformedEscapes) {
    for (const char* text : {"%", "%4", "%G0", "abc%2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(kit::removingPercentEscapes(text));
    }
}

}  // namespace
