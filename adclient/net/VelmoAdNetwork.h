#pragma once

// Everything the ad client sends to the ad network or relies on in its answers: addresses, paths,
// query keys and their encoding, response keys, click types, request headers, time-outs, formats
// and constants. Every class that talks to the network takes them from here. The hosts are
// placeholders; the application may choose its own endpoints. Main thread.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo {

// Request parameters in the order they were added; keys are unique.
using VelmoParameters = std::vector<std::pair<std::string, std::string>>;

namespace VelmoAdNetwork {

// Addresses.
inline constexpr std::string_view kDefaultAdServerEndpoint =
    "http://ads.velmo.example/ad_source.php";
inline constexpr std::string_view kDefaultStaticContentBase = "http://static.velmo.example";
inline constexpr std::string_view kAdServerPath = "/ad_source.php";

// The endpoints the application chose; an empty text restores the built-in one.
void setAdServerEndpoint(std::string_view url);
void setStaticContentBase(std::string_view url);
// The ad server endpoint: the chosen one (its path defaults to kAdServerPath), else the built-in
// one.
std::string adServerEndpoint();
// The static-content server base, without a trailing slash: the chosen one, else the built-in
// one.
std::string staticContentBase();

// The client's identity: kClientDate is also the version the ad view reports.
inline constexpr std::string_view kClientDate = "20090609";
inline constexpr std::string_view kClientVersion = "13751364-zPFT-2664rm843jdgqj32";
// Filled with model, system name, system version ("." as "_"), hardware name, lower-case locale
// and kClientDate.
inline constexpr const char* kUserAgentFormat =
    "Mozilla/5.0 (%s; U; CPU %s %s like Mac OS X; HW %s; %s) AppleWebKit/525.18.1 (KHTML, like "
    "Gecko) (Velmo-iSDK-%s)";

// Every request.
inline constexpr std::string_view kUserAgentHeader = "USER-AGENT";
inline constexpr std::string_view kDeviceIdentifierHeader = "X-VELMO-ISU";
// Seconds.
inline constexpr double kRequestTimeout = 60;
// The method of a request with a body (click reports); one without a body is a GET.
inline constexpr std::string_view kPostMethod = "POST";
// A status at or above this is a failure.
inline constexpr int kFailureStatusCode = 400;
// The answers that say a resource is not there (rather than a passing failure).
inline constexpr int kNotFoundStatusCode = 404;
inline constexpr int kGoneStatusCode = 410;

// Static content.
inline constexpr std::string_view kBrowserIconPath = "/static/iphone/browser/";
inline constexpr std::array<std::string_view, 4> kBrowserIconNames = {"back", "back_disable",
                                                                      "forward", "forward_disable"};
inline constexpr std::string_view kActionIconPath = "/static/iphone/img/";
inline constexpr std::string_view kImageExtension = ".png";
inline constexpr std::string_view kStringsTablePath = "/static/iphone/i18n/20090609/";
inline constexpr std::string_view kStringsTableExtension = ".strings";
inline constexpr std::string_view kCanvasPagePath = "/static/iphone/canvas.html";

// "%@%@%@.png" of the static-content base, the browser icon path and the name.
std::string browserIconURL(std::string_view name);
// The static-content base, the action icon path, the name and ".png".
std::string actionIconURL(std::string_view name);
// The strings table of a language (percent-escaped).
std::string stringsTableURL(std::string_view language);
std::string canvasPageURL();

// "key=value" pairs joined by "&", in the parameters' order, each key and value percent-escaped
// (also "&", "=", "+" and "#", so a value cannot break the query apart).
std::string queryStringFromDictionary(const VelmoParameters& parameters);
// "%@?%@" of the endpoint and the query.
std::string adRequestURL(std::string_view endpoint, std::string_view query);

// Ad request query keys.
namespace RequestKey {
inline constexpr std::string_view kPublisherId = "s";
inline constexpr std::string_view kFormat = "f";
inline constexpr std::string_view kVersion = "v";
inline constexpr std::string_view kExtended = "ex";
inline constexpr std::string_view kClientSDK = "client_sdk";
inline constexpr std::string_view kAdType = "ad_type";
inline constexpr std::string_view kAdRoller = "pub_data[ar]";
inline constexpr std::string_view kDeviceIdentifier = "isu";
inline constexpr std::string_view kDisplayName = "pub_data[display_name]";
inline constexpr std::string_view kName = "pub_data[name]";
inline constexpr std::string_view kIdentifier = "pub_data[identifier]";
inline constexpr std::string_view kMode = "m";
inline constexpr std::string_view kTestAction = "test_action";
inline constexpr std::string_view kCoordinate = "d[coord]";
inline constexpr std::string_view kCoordinateTimestamp = "d[coord_timestamp]";
inline constexpr std::string_view kPostalCode = "d[pc]";
inline constexpr std::string_view kAreaCode = "d[ac]";
inline constexpr std::string_view kGender = "d[gender]";
inline constexpr std::string_view kDateOfBirth = "d[dob]";
inline constexpr std::string_view kLanguage = "l";
inline constexpr std::string_view kSearch = "search";
inline constexpr std::string_view kKeywords = "k";
// The user's privacy choices, last in the query when any is made.
inline constexpr std::string_view kLimitAdTracking = "privacy[lat]";
inline constexpr std::string_view kConsent = "privacy[consent]";
inline constexpr std::string_view kChildDirected = "privacy[child]";
}  // namespace RequestKey

// Ad request query values.
namespace RequestValue {
inline constexpr std::string_view kFormatJSONP = "jsonp";
inline constexpr std::string_view kOne = "1";
inline constexpr std::string_view kAdTypeBar = "bar";
inline constexpr std::string_view kAdTypeFullScreen = "full_screen";
inline constexpr std::string_view kModeTest = "test";
// The date of birth as year, month and day ("yyyyMMdd"), in the device's time zone.
inline constexpr const char* kDateOfBirthFormat = "%Y%m%d";
}  // namespace RequestValue

// Ad response keys.
namespace ResponseKey {
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kAction = "6";
inline constexpr std::string_view kActionImageName = "18";
inline constexpr std::string_view kUserString = "8";
inline constexpr std::string_view kJSONPURL = "jsonp_url";
inline constexpr std::string_view kSuggestionURL = "suggestion_url";
inline constexpr std::string_view kSearchMarker = "20";
inline constexpr std::string_view kSearchPlaceholder = "21";
inline constexpr std::string_view kSearchHelpURL = "22";
inline constexpr std::string_view kBanner = "banner";
inline constexpr std::string_view kImagePath = "204";
inline constexpr std::string_view kAccountingPixel = "cpm_url";
inline constexpr std::string_view kTrackingPixel = "tracking_pixel";
inline constexpr std::string_view kMarkup = "markup";
// A flex asset's image URL.
inline constexpr std::string_view kAssetURL = "u";
}  // namespace ResponseKey

// Click types (the response's "6").
namespace ClickType {
inline constexpr std::string_view kURL = "url";
inline constexpr std::string_view kCanvas = "canvas";
inline constexpr std::string_view kCall = "call";
inline constexpr std::string_view kContact = "contact";
inline constexpr std::string_view kApp = "app";
inline constexpr std::string_view kITunes = "itunes";
}  // namespace ClickType

// Click data keys (the body of a click report).
namespace ClickDataKey {
// The touch records of a banner, or the interaction history of a flex ad.
inline constexpr std::string_view kInteractions = "interactions";
// The search words of a search page's click, beside the demographic pairs.
inline constexpr std::string_view kQuery = "query";
}  // namespace ClickDataKey

// Click response keys.
namespace ClickResponseKey {
inline constexpr std::string_view kRedirectURL = "redirect_url";
inline constexpr std::string_view kAcquisitionURL = "acquisition_url";
inline constexpr std::string_view kContact = "contact";
}  // namespace ClickResponseKey

// The keys of the business card under ClickResponseKey::kContact.
namespace ContactKey {
inline constexpr std::string_view kOrganization = "organization";
inline constexpr std::string_view kPhoneNumbers = "phonenums";
inline constexpr std::string_view kEmailAddresses = "emails";
inline constexpr std::string_view kAddresses = "addresses";
inline constexpr std::string_view kLinks = "links";
inline constexpr std::string_view kNote = "note";
inline constexpr std::string_view kImage = "image";
}  // namespace ContactKey

// The canvas page's script bridge: "velmo://COMMAND?QUERY" from the page.
namespace Canvas {
inline constexpr std::string_view kScheme = "velmo";
inline constexpr std::string_view kLaunchCommand = "launch";
inline constexpr std::string_view kCloseCommand = "closecanvas";
inline constexpr std::string_view kURLParameter = "url";
}  // namespace Canvas

// Search suggestions: the suggestion URL, then "&query=" and the escaped text; the answer's
// suggestions are the texts of its "data" array.
namespace Suggestions {
inline constexpr std::string_view kQueryParameter = "&query=";
inline constexpr std::string_view kResultsKey = "data";
}  // namespace Suggestions

}  // namespace VelmoAdNetwork

}  // namespace velmo
