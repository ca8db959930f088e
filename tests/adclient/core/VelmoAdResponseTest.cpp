// Reading the ad server's answer into a VelmoAdResponse: which key fills which field, how the
// medium and the image URL are decided, and what is read for values of the wrong type.

#include "adclient/core/VelmoAdResponse.h"
#include "adclient/core/VelmoView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

namespace velmo {

namespace {

// Prints an optional string in failure messages: quoted text when it is set and "none" when it is
// not, so an empty value ("") and a missing one read differently, as in the empty pixel URL case.
std::ostream& operator<<(std::ostream& out, const std::optional<std::string>& text) {
    return text ? out << '"' << *text << '"' : out << "none";
}

}  // namespace

// Lets GoogleTest print a whole VelmoAdResponse when EXPECT_EQ fails. The optional fields go
// through the printer above, the medium as its integer and the markup as serialized JSON. It sits
// in velmo itself, not in the unnamed namespace, because argument-dependent lookup (how GoogleTest
// finds PrintTo) ignores the using-directive an unnamed namespace relies on.
void PrintTo(const VelmoAdResponse& r, std::ostream* out) {
    *out << "{text " << r.text << ", action " << r.action << ", actionImageName "
         << r.actionImageName << ", userString " << r.userString << ", jsonpUrl " << r.jsonpUrl
         << ", suggestionUrl " << r.suggestionUrl << ", searchPlaceholder " << r.searchPlaceholder
         << ", searchHelpURL " << r.searchHelpURL << ", medium " << int(r.medium) << ", imageURL "
         << r.imageURL << ", accountingPixelUrl " << r.accountingPixelUrl << ", trackingPixelUrl "
         << r.trackingPixelUrl << ", markup "
         << (r.markup ? velmo_json::CJSONSerializer::serializer()->serializeObject(*r.markup)
                      : "none")
         << "}";
}

namespace {

constexpr const char* kStaticBase = "http://127.0.0.1:9001";

class VelmoAdResponseTest : public ::testing::Test {
  protected:
    // fromDictionary resolves relative image paths against the static content base, so the base
    // must be set before any case is read.
    void SetUp() override { VelmoView::setStaticContentBase(kStaticBase); }
    // Clears the base so it does not carry into other tests in the same process.
    void TearDown() override { VelmoView::setStaticContentBase(""); }

    // Parses the JSON text and reads it as an answer. A parse failure is reported with the
    // offending text, and the answer is then read from a default value, so the case still compares
    // instead of aborting. For the "null" and array cases the decoded value is no dictionary, and
    // the expected result is an all-default response.
    static VelmoAdResponse read(const char* json) {
        auto decoded = velmo_json::CJSONDeserializer::deserializer()->deserialize(json);
        EXPECT_TRUE(decoded) << json;
        return VelmoAdResponse::fromDictionary(decoded.value_or(kit::Value()));
    }
};

// Each expected response is built with designated initializers, so every field a case leaves out
// must stay at its default; the comparison thus also proves that no other key filled anything. The
// cases show the rules. "6" names the action and doubles as the icon name unless "18" gives one.
// Any "20" key, even null, makes a search ad. Pixels are read only for a banner image ad. Numbers
// and booleans become their JSON text (true reads "1", 2.5 reads "2.5").
TEST_F(VelmoAdResponseTest, KeysFillTheirFields) {
    static const struct {
        const char* name;
        const char* json;
        VelmoAdResponse expected;
    } cases[] = {
        {.name = "text ad with every text",
         .json = R"({"text": "Hello", "6": "url", "18": "go", "8": "Sub", "jsonp_url": "J",
                     "suggestion_url": "S", "21": "Find", "22": "H", "204": "/img/t.png"})",
         .expected = {.text = "Hello",
                      .action = "url",
                      .actionImageName = "go",
                      .userString = "Sub",
                      .jsonpUrl = "J",
                      .suggestionUrl = "S",
                      .searchPlaceholder = "Find",
                      .searchHelpURL = "H",
                      .imageURL = "http://127.0.0.1:9001/img/t.png"}},
        {.name = "icon name defaults to the action",
         .json = R"({"6": "call"})",
         .expected = {.action = "call", .actionImageName = "call"}},
        {.name = "banner image with pixels",
         .json = R"({"banner": "http://b/x.png", "cpm_url": "C", "tracking_pixel": "T"})",
         .expected = {.medium = VelmoAdMedium::BannerImage,
                      .imageURL = "http://b/x.png",
                      .accountingPixelUrl = "C",
                      .trackingPixelUrl = "T"}},
        {.name = "empty pixel URL reads as none",
         .json = R"({"banner": "http://b/x.png", "cpm_url": "", "tracking_pixel": "T"})",
         .expected = {.medium = VelmoAdMedium::BannerImage,
                      .imageURL = "http://b/x.png",
                      .trackingPixelUrl = "T"}},
        {.name = "banner and search marker: a search ad without pixels",
         .json = R"({"banner": "http://b/x.png", "20": 1, "cpm_url": "C"})",
         .expected = {.medium = VelmoAdMedium::Search, .imageURL = "http://b/x.png"}},
        {.name = "search marker of any value",
         .json = R"({"20": null, "204": "/t.png"})",
         .expected = {.medium = VelmoAdMedium::Search, .imageURL = "http://127.0.0.1:9001/t.png"}},
        {.name = "pixels of a text ad are not read",
         .json = R"({"204": "/t.png", "cpm_url": "C", "tracking_pixel": "T"})",
         .expected = {.imageURL = "http://127.0.0.1:9001/t.png"}},
        {.name = "banner wins over the image path",
         .json = R"({"banner": "http://b/x.png", "204": "/t.png"})",
         .expected = {.medium = VelmoAdMedium::BannerImage, .imageURL = "http://b/x.png"}},
        {.name = "banner that is not text: a banner image ad with no image",
         .json = R"({"banner": null, "204": "/t.png"})",
         .expected = {.medium = VelmoAdMedium::BannerImage}},
        {.name = "numbers and booleans read as their JSON text",
         .json = R"({"text": 2.5, "6": 7, "8": true, "jsonp_url": false})",
         .expected = {.text = "2.5",
                      .action = "7",
                      .actionImageName = "7",
                      .userString = "1",
                      .jsonpUrl = "0"}},
        {.name = "null, arrays and objects read as nothing",
         .json = R"({"text": null, "6": ["url"], "jsonp_url": {"u": 1}, "18": null})",
         .expected = {}},
        {.name = "markup object",
         .json = R"({"6": "url", "markup": {"v": 1}})",
         .expected = {.action = "url",
                      .actionImageName = "url",
                      .markup = kit::Value::dictionary({{"v", 1.0}})}},
        {.name = "markup that is not an object is ignored",
         .json = R"({"6": "url", "markup": [1, 2]})",
         .expected = {.action = "url", .actionImageName = "url"}},
        {.name = "an array reads as an empty answer", .json = R"([{"6": "url"}])", .expected = {}},
        {.name = "null reads as an empty answer", .json = "null", .expected = {}},
    };
    // EXPECT_EQ relies on VelmoAdResponse's equality and, on a mismatch, on PrintTo above;
    // SCOPED_TRACE puts the case name on any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.json), c.expected);
    }
}

// Checks the two completeness predicates. Per the cases, hasActionAndClickURL needs both "6" and
// "jsonp_url". hasClassicAdParts needs three things: an image (from "banner" or "204"), an icon
// name ("18" alone is enough, or one defaulted from "6"), and text unless the ad is a banner image
// or search ad.
TEST_F(VelmoAdResponseTest, RequiredPartsAreTold) {
    static const struct {
        const char* name;
        const char* json;
        bool hasActionAndClickURL;
        bool hasClassicAdParts;
    } cases[] = {
        {.name = "complete text ad",
         .json = R"({"text": "T", "6": "url", "jsonp_url": "J", "204": "/t.png"})",
         .hasActionAndClickURL = true,
         .hasClassicAdParts = true},
        {.name = "no action",
         .json = R"({"text": "T", "18": "go", "jsonp_url": "J", "204": "/t.png"})",
         .hasActionAndClickURL = false,
         .hasClassicAdParts = true},
        {.name = "no click URL",
         .json = R"({"text": "T", "6": "url", "204": "/t.png"})",
         .hasActionAndClickURL = false,
         .hasClassicAdParts = true},
        {.name = "text ad without text",
         .json = R"({"6": "url", "jsonp_url": "J", "204": "/t.png"})",
         .hasActionAndClickURL = true,
         .hasClassicAdParts = false},
        {.name = "banner image without text",
         .json = R"({"6": "url", "jsonp_url": "J", "banner": "http://b/x.png"})",
         .hasActionAndClickURL = true,
         .hasClassicAdParts = true},
        {.name = "search ad without text",
         .json = R"({"6": "url", "jsonp_url": "J", "20": 1, "204": "/t.png"})",
         .hasActionAndClickURL = true,
         .hasClassicAdParts = true},
        {.name = "no image",
         .json = R"({"text": "T", "6": "url", "jsonp_url": "J"})",
         .hasActionAndClickURL = true,
         .hasClassicAdParts = false},
        {.name = "no icon name",
         .json = R"({"text": "T", "jsonp_url": "J", "204": "/t.png"})",
         .hasActionAndClickURL = false,
         .hasClassicAdParts = false},
    };
    // Both predicates are checked for every case, so a case lacking one part also shows that the
    // other predicate does not depend on that part.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = read(c.json);
        EXPECT_EQ(response.hasActionAndClickURL(), c.hasActionAndClickURL);
        EXPECT_EQ(response.hasClassicAdParts(), c.hasClassicAdParts);
    }
}

}  // namespace

}  // namespace velmo
