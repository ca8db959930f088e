// Every exchange of the ad client with the local ad network, answered from the default
// catalogue: ads, click responses, images, pixels, strings tables, canvas page, suggestions.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "tests/support/AdnetProcess.h"
#include "tests/support/JsonProbe.h"

namespace velmo::test {
namespace {

// The leading bytes every PNG file begins with; `expectPng` compares a body's first bytes against
// them.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// Each test builds its own `AdnetProcess`, serving the default catalogue.
class AdnetServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(adnet.started()); }

    HttpResult get(const std::string& path) { return httpExchange(adnet.url(path)); }

    std::vector<std::string> adNames() { return stringArray(get("/__ads").body); }

    // Checks status, content type and leading bytes; the scoped trace names the URL of any
    // failure.
    void expectPng(const std::string& url) {
        SCOPED_TRACE(url);
        const HttpResult image = httpExchange(url);
        EXPECT_EQ(image.status, 200);
        EXPECT_EQ(image.contentType, "image/png");
        EXPECT_EQ(image.body.substr(0, kPngSignature.size()), kPngSignature);
    }

    AdnetProcess adnet;
};

TEST_F(AdnetServicesTest, PrintsItsLoopbackBaseURL) {
    // The base must be the loopback address with a port that has no leading zero.
    EXPECT_TRUE(std::regex_match(adnet.baseURL(), std::regex(R"(http://127\.0\.0\.1:[1-9]\d*)")))
        << adnet.baseURL();
    EXPECT_EQ(adnet.adEndpoint(), adnet.baseURL() + "/ad_source.php");
}

// Each ad of the catalogue, with everything the client then fetches for it.
TEST_F(AdnetServicesTest, EveryAdAndWhatItPointsAtIsServed) {
    const std::vector<std::string> names = adNames();
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // `adnet_ad` picks each ad by name, so the loop covers every listed ad without relying on
        // the rotation.
        const HttpResult ad = httpExchange(adnet.adEndpoint() + "?s=pub&adnet_ad=" + name);
        ASSERT_EQ(ad.status, 200);
        EXPECT_EQ(ad.contentType, "application/json; charset=utf-8");
        EXPECT_EQ(ad.header("X-Adnet-Ad"), name);
        // No {{base}} placeholder may be left unsubstituted.
        EXPECT_EQ(ad.body.find("{{base}}"), std::string::npos);

        // Key "6" holds the ad's action, and the click URL must start with the endpoint for it:
        // action "url" needs a click URL beginning with base/click/url?.
        const auto action = stringValue(ad.body, "6");
        const auto clickURL = stringValue(ad.body, "jsonp_url");
        ASSERT_TRUE(action && clickURL);
        EXPECT_EQ(clickURL->rfind(adnet.url("/click/" + *action + "?"), 0), 0u) << *clickURL;

        // For a flex ad, each "u" member anywhere in the body is taken as an asset URL, and every
        // one must be a PNG.
        if (hasKey(ad.body, "markup")) {
            // A flex ad: every asset its markup names is served.
            static const std::regex assetURL(R"re("u"\s*:\s*"([^"]+)")re");
            size_t assets = 0;
            for (std::sregex_iterator it(ad.body.begin(), ad.body.end(), assetURL), end; it != end;
                 ++it, ++assets) {
                expectPng((*it)[1].str());
            }
            EXPECT_GT(assets, 0u);
            // Flex ads skip the banner, icon and pixel checks below.
            continue;
        }
        const auto banner = stringValue(ad.body, "banner");
        // `banner` holds a whole URL, while "204" holds a path under the base URL.
        const auto imagePath = stringValue(ad.body, "204");
        ASSERT_TRUE(banner || imagePath);
        expectPng(banner ? *banner : adnet.url(*imagePath));
        // The icon is named by key "18", or by the action when that key is absent.
        const std::string iconName = stringValue(ad.body, "18").value_or(*action);
        expectPng(adnet.url("/static/iphone/img/" + iconName + ".png"));

        for (const char* pixelKey : {"cpm_url", "tracking_pixel"}) {
            const auto pixel = stringValue(ad.body, pixelKey);
            // An empty pixel URL means no pixel, so nothing is fetched for it.
            if (pixel && !pixel->empty()) {
                EXPECT_EQ(httpExchange(*pixel).status, 200) << pixelKey;
            }
        }
    }
}

TEST_F(AdnetServicesTest, CatalogueCoversEveryClickTypeAndMedium) {
    std::set<std::string> actions;
    std::set<std::string> media;
    for (const auto& name : adNames()) {
        const std::string body = get("/ad_source.php?adnet_ad=" + name).body;
        actions.insert(stringValue(body, "6").value_or(""));
        // Key "20" makes an ad a search ad even if it also has a banner; otherwise `banner`
        // decides between banner and text.
        media.insert(hasKey(body, "20") ? "search" : hasKey(body, "banner") ? "banner" : "text");
    }
    // An ad without key "6" would add an empty action and fail this equality.
    EXPECT_EQ(actions,
              (std::set<std::string>{"url", "canvas", "call", "contact", "app", "itunes"}));
    EXPECT_EQ(media, (std::set<std::string>{"text", "banner", "search"}));
}

TEST_F(AdnetServicesTest, ClickResponsesCarryWhatTheirTypeNeeds) {
    // Each click type lists the keys its response must carry; `call_direct` is checked even though
    // no ad of the catalogue uses it.
    static const struct {
        const char* type;
        std::vector<const char*> keys;
    } cases[] = {
        {"url", {"redirect_url"}},
        {"canvas", {"redirect_url"}},
        {"call", {"redirect_url", "acquisition_url"}},
        {"call_direct", {"redirect_url"}},
        {"contact", {"contact", "organization", "acquisition_url"}},
        {"app", {"redirect_url"}},
        {"itunes", {"redirect_url"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string url = adnet.url(std::string("/click/") + c.type + "?ad=x");
        // Both methods must give the same keys; the POST sends an interactions body.
        for (const std::string method : {"GET", "POST"}) {
            const HttpResult click =
                httpExchange(url, method, method == "POST" ? R"({"interactions": []})" : "");
            ASSERT_EQ(click.status, 200) << method;
            EXPECT_EQ(click.contentType, "application/json; charset=utf-8");
            EXPECT_EQ(click.body.find("{{base}}"), std::string::npos);
            for (const char* key : c.keys) {
                EXPECT_TRUE(hasKey(click.body, key)) << method << " " << key;
            }
        }
    }
    // An unknown click type gets 404.
    EXPECT_EQ(get("/click/flying").status, 404);
}

TEST_F(AdnetServicesTest, AcquisitionsAndTheStoreRedirectAnswer) {
    EXPECT_EQ(get("/acquisition?type=call").status, 200);
    // The app's redirect URL goes through /redirect, whose `to` value keeps the store page's query
    // percent-encoded (%3F and %3D), so the first hop keeps that query inside `to` and the second
    // hop decodes it to ?id=100.
    const auto app = stringValue(get("/click/app").body, "redirect_url");
    ASSERT_TRUE(app);
    // Two hops to the store page.
    const HttpResult hop = httpExchange(*app);
    EXPECT_EQ(hop.status, 302);
    EXPECT_EQ(hop.header("Location"),
              adnet.url("/redirect?to=") + adnet.url("/pages/store.html%3Fid%3D100"));
    const HttpResult second = httpExchange(hop.header("Location"));
    EXPECT_EQ(second.status, 302);
    EXPECT_EQ(second.header("Location"), adnet.url("/pages/store.html?id=100"));
    EXPECT_EQ(httpExchange(second.header("Location")).status, 200);
    // /redirect without a `to` parameter is refused with 400.
    EXPECT_EQ(get("/redirect").status, 400);
}

TEST_F(AdnetServicesTest, PixelsAnswerWithAOnePixelGif) {
    const HttpResult pixel = get("/pixel/cpm?ad=banner_url");
    EXPECT_EQ(pixel.status, 200);
    EXPECT_EQ(pixel.contentType, "image/gif");
    EXPECT_EQ(pixel.body.substr(0, 6), "GIF89a");
}

TEST_F(AdnetServicesTest, BrowserIconsAreServed) {
    for (const char* name : {"back", "back_disable", "forward", "forward_disable"}) {
        expectPng(adnet.url(std::string("/static/iphone/browser/") + name + ".png"));
    }
}

// The keys are the English texts the client shows; each table translates all of them.
TEST_F(AdnetServicesTest, StringsTablesTranslateEveryVisibleText) {
    static const std::vector<std::string> keys = {"Cancel",
                                                  "Ok",
                                                  "Whoops",
                                                  "Launch Safari",
                                                  "Email link",
                                                  "Ads by Velmo",
                                                  "Call %@?",
                                                  "Call",
                                                  "Add %@ to your Address Book?",
                                                  "Add",
                                                  "That page is not supported.",
                                                  "Couldn't connect to that page.",
                                                  "That file can't be displayed.",
                                                  "That page is too large to load.",
                                                  "That page is not secure.",
                                                  "That page could not be loaded.",
                                                  "Couldn't add %@ to your Address Book."};
    // Matches lines of the form "key" = "value"; with backslash escapes allowed inside the quotes;
    // captures are kept raw, without unescaping.
    const std::regex line(R"re("((?:[^"\\]|\\.)*)" = "((?:[^"\\]|\\.)*)";)re");
    for (const std::string language : {"en", "de", "fr", "es", "ja"}) {
        SCOPED_TRACE(language);
        const HttpResult table = get("/static/iphone/i18n/20090609/" + language + ".strings");
        ASSERT_EQ(table.status, 200);
        std::map<std::string, std::string> strings;
        for (auto it = std::sregex_iterator(table.body.begin(), table.body.end(), line);
             it != std::sregex_iterator(); ++it) {
            strings[(*it)[1].str()] = (*it)[2].str();
        }
        for (const auto& key : keys) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(strings.contains(key));
            EXPECT_FALSE(strings[key].empty());
            // A translation holds the %@ placeholder exactly when its key does.
            EXPECT_EQ(key.find("%@") != std::string::npos,
                      strings[key].find("%@") != std::string::npos);
            // The English table maps each key to itself.
            if (language == "en") {
                EXPECT_EQ(strings[key], key);
            }
        }
    }
    // Unlisted languages get 404, and so does "EN": language names are matched with their case.
    for (const std::string language : {"it", "zh-Hans", "EN"}) {
        EXPECT_EQ(get("/static/iphone/i18n/20090609/" + language + ".strings").status, 404)
            << language;
    }
}

TEST_F(AdnetServicesTest, CanvasPageDefinesTheBridge) {
    const HttpResult page = get("/static/iphone/canvas.html");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    for (const char* part :
         {"var velmo =", "function cb(url, title)", "velmo://launch?url=", "velmo://closecanvas"}) {
        EXPECT_NE(page.body.find(part), std::string::npos) << part;
    }
}

TEST_F(AdnetServicesTest, SearchAdSuggestsFromTheQueryAndHasAHelpPage) {
    const std::string ad = get("/ad_source.php?adnet_ad=search_box").body;
    const auto suggestionURL = stringValue(ad, "suggestion_url");
    const auto helpURL = stringValue(ad, "22");
    ASSERT_TRUE(suggestionURL && helpURL && stringValue(ad, "21"));

    // The query "café au" arrives percent-encoded with an extra d[pc] parameter, and the first
    // suggestion must echo it decoded.
    const HttpResult suggestions =
        httpExchange(*suggestionURL + "&query=caf%C3%A9%20au&d%5Bpc%5D=12345");
    EXPECT_EQ(suggestions.status, 200);
    EXPECT_EQ(suggestions.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(suggestions.body.rfind("{\"data\": [\"café au\", ", 0), 0u) << suggestions.body;

    // An empty query gives an empty data array in exactly this text.
    EXPECT_EQ(httpExchange(*suggestionURL + "&query=").body, "{\"data\": []}\n");
    // Quotes in the query are JSON-escaped in the echo; 17 is the length of the expected prefix.
    EXPECT_EQ(httpExchange(*suggestionURL + "&query=%22q%22").body.substr(0, 17),
              R"({"data": ["\"q\"")");

    const HttpResult help = httpExchange(*helpURL);
    EXPECT_EQ(help.status, 200);
    EXPECT_EQ(help.contentType, "text/html; charset=utf-8");
}

}  // namespace
}  // namespace velmo::test
