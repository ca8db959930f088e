// The ad network's addresses, and the encoding of the ad request's query.

#include "adclient/net/VelmoAdNetwork.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmo {

namespace {

// The application chooses the addresses; the environment has no say.
TEST(VelmoAdNetworkTest, AddressesAreTheApplicationsChoice) {
    // Both addresses are cleared first, so the built-in defaults apply; the environment variables
    // set next must not change what the getters return.
    VelmoAdNetwork::setAdServerEndpoint("");
    VelmoAdNetwork::setStaticContentBase("");
    ::setenv("VELMO_AD_SERVER", "http://127.0.0.1:9000/elsewhere.php", 1);
    ::setenv("VELMO_STATIC_BASE", "http://127.0.0.1:9000", 1);
    EXPECT_EQ(VelmoAdNetwork::adServerEndpoint(), "http://ads.velmo.example/ad_source.php");
    EXPECT_EQ(VelmoAdNetwork::browserIconURL("back"),
              "http://static.velmo.example/static/iphone/browser/back.png");

    // An ad server given with no path, or with only "/", gets "/ad_source.php" added; one with a
    // path of its own is used as given.
    static const struct {
        const char* adServer;
        const char* endpoint;
    } cases[] = {
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000/ad_source.php"},
        {"http://127.0.0.1:9000/", "http://127.0.0.1:9000/ad_source.php"},
        {"http://127.0.0.1:9000/other.php", "http://127.0.0.1:9000/other.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adServer);
        VelmoAdNetwork::setAdServerEndpoint(c.adServer);
        EXPECT_EQ(VelmoAdNetwork::adServerEndpoint(), c.endpoint);
    }
    // The trailing slash of the base is not doubled when paths are joined, and the space in "zh
    // Hans" is escaped as %20 in the file name.
    VelmoAdNetwork::setStaticContentBase("http://127.0.0.1:9001/");
    EXPECT_EQ(VelmoAdNetwork::stringsTableURL("zh Hans"),
              "http://127.0.0.1:9001/static/iphone/i18n/20090609/zh%20Hans.strings");
    EXPECT_EQ(VelmoAdNetwork::actionIconURL("call"),
              "http://127.0.0.1:9001/static/iphone/img/call.png");
    EXPECT_EQ(VelmoAdNetwork::canvasPageURL(), "http://127.0.0.1:9001/static/iphone/canvas.html");
    // Clears the addresses and the environment again, so later tests in the same process see the
    // defaults.
    VelmoAdNetwork::setAdServerEndpoint("");
    VelmoAdNetwork::setStaticContentBase("");
    ::unsetenv("VELMO_AD_SERVER");
    ::unsetenv("VELMO_STATIC_BASE");
}

// Keys and values are both escaped, so "&", "=", "+", "#", brackets, quotes, angle brackets, "%"
// and spaces become %XX; the characters of ";/?:@$," and the commas in "1.5,2.5" stay as they are,
// and no parameters give an empty string.
TEST(VelmoAdNetworkTest, QueryEscapesEachKeyAndValue) {
    static const struct {
        VelmoParameters parameters;
        const char* query;
    } cases[] = {
        {{}, ""},
        {{{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
        {{{"d[coord]", "1.5,2.5"}}, "d%5Bcoord%5D=1.5,2.5"},
        {{{"k", "a b\"<>%"}}, "k=a%20b%22%3C%3E%25"},
        {{{"search", "x&y=z+w#v"}}, "search=x%26y%3Dz%2Bw%23v"},
        {{{"a&b", "c"}}, "a%26b=c"},
        {{{"t", "caf\xc3\xa9"}}, "t=caf%C3%A9"},
        {{{"p", ";/?:@$,"}}, "p=;/?:@$,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(VelmoAdNetwork::queryStringFromDictionary(c.parameters), c.query);
    }
}

// The "?" is added even when the query is empty.
TEST(VelmoAdNetworkTest, AdRequestURLJoinsEndpointAndQuery) {
    EXPECT_EQ(VelmoAdNetwork::adRequestURL("http://127.0.0.1:9000/ad_source.php", ""),
              "http://127.0.0.1:9000/ad_source.php?");
    EXPECT_EQ(VelmoAdNetwork::adRequestURL("http://127.0.0.1:9000/ad_source.php", "s=1&f=jsonp"),
              "http://127.0.0.1:9000/ad_source.php?s=1&f=jsonp");
}

}  // namespace

}  // namespace velmo
