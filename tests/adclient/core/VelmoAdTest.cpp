/*
 * Drives VelmoAd end to end against a local AdServer. It covers what the ad request sends for each
 * kind of publisher delegate and privacy choice, how answers become ready or failed ads, which
 * images get fetched, and how clicks and pixels go out and end. The VelmoAdTest fixture resets the
 * main run loop to a real clock, empties the image cache and seeds the four browser icons, so a
 * load usually fetches only the ad and its own images. loadAd starts a request and runs the main
 * loop until RecordingAdDelegate has counted a load or a failure; assertions then read the
 * server's recorded exchanges through lastAdQuery, exchanges and pathsTo. VelmoAdClickTest adds a
 * ready ad and a wait for one click outcome, and tests that load more than once replace adDelegate
 * first because its counters accumulate.
 */
#include "adclient/core/VelmoAd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <set>

#include "adclient/core/VelmoAppData.h"
#include "adclient/core/VelmoLocationManager.h"
#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/net/VelmoImageCache.h"
#include "adclient/net/VelmoLocalizer.h"
#include "json/CJSONDeserializer.h"
#include "kit/core/ClassRegistry.h"
#include "kit/core/Device.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/net/URL.h"
#include "kit/services/LocationManager.h"
#include "tests/support/AdServer.h"
#include "tests/support/Spin.h"
#include "tests/support/TemporaryDocuments.h"
#include "tests/support/ThreadsNamed.h"

namespace velmo {

namespace {

using Query = std::multimap<std::string, std::string>;

// Answers only the publisher id and leaves every other question unanswered, so the request carries
// just the parameters of baseQuery.
class MinimalDelegate : public VelmoDelegate {
  public:
    std::optional<std::string> publisherId() override { return "a1b2c3d4e5f6071"; }
};

// Answers every targeting question, and each answer shows up as a parameter. useTestAd's true
// becomes "m=test", and the location goes out as "d[coord]" with six decimals, so 48.8566 gives
// "48.856600".
class FullDelegate : public MinimalDelegate {
  public:
    std::optional<bool> useTestAd() override { return true; }
    std::optional<std::string> testAdAction() override { return "canvas"; }
    std::optional<bool> mayAskForLocation() override { return true; }
    // The outer optional says the question is answered; the inner one says whether a location is
    // known.
    std::optional<std::optional<VelmoCoordinate>> location() override {
        return VelmoCoordinate{48.8566, 2.3522};
    }
    std::optional<std::string> postalCode() override { return "75001"; }
    std::optional<std::string> areaCode() override { return "01"; }
    std::optional<std::string> gender() override { return "f"; }
    std::optional<double> dateOfBirth() override { return 631152000 + 12 * 3600; }  // 1990-01-01
    std::optional<std::string> keywords() override { return "coffee tea"; }
    std::optional<std::string> searchString() override { return "cafe & bar"; }
};

// A delegate that asks for the location but leaves it to the client's location cache.
class CachedLocationDelegate : public MinimalDelegate {
  public:
    // Asks for the location but leaves location() unanswered, which sends the client to its
    // location cache.
    std::optional<bool> mayAskForLocation() override { return true; }
};

// Counts each outcome the ad reports. Click responses are kept whole, so a success without a
// readable body (an empty optional) can be told from one carrying JSON. The 320 by 48 size is the
// frame a flex ad's container is later expected to take.
class RecordingAdDelegate : public VelmoAdDelegate {
  public:
    kit::Size adSize() override { return {320, 48}; }
    void adDidLoad(VelmoAd&) override { ++loaded; }
    void adDidFailToLoad(VelmoAd&) override { ++failed; }
    void clickDidSucceed(VelmoAd&, const std::optional<kit::Value>& response) override {
        responses.push_back(response);
    }
    void clickDidFail(VelmoAd&) override { ++clickFailures; }

    int loaded = 0;
    int failed = 0;
    int clickFailures = 0;
    std::vector<std::optional<kit::Value>> responses;
};

class VelmoAdTest : public ::testing::Test {
  protected:
    // The real clock lets the main loop wait on real sockets. The browser icons are stored as 2 by
    // 2 PNGs so loads do not fetch them; tests that check those fetches empty the cache again
    // themselves.
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        TemporaryDocuments::empty(VelmoImageCache::cacheFolder());
        for (auto name : {"back", "back_disable", "forward", "forward_disable"}) {
            VelmoImageCache::sharedCache().storeImageData(AdServer::pngBytes(2, 2), name);
        }
    }
    // Lets callbacks still on their way run out before the loop is reset, so they do not reach the
    // next test.
    void TearDown() override {
        spin(0.05);
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
    }

    // Keeps the host delegate in the fixture, so it lives for the rest of the test.
    std::shared_ptr<VelmoAd> startAd(std::shared_ptr<VelmoDelegate> hostDelegate) {
        host = std::move(hostDelegate);
        auto ad = VelmoAd::create(0);
        ad->setDelegate(host);
        ad->setAdDelegate(adDelegate);
        ad->request();
        return ad;
    }
    // Requests an ad and waits until it is ready or failed.
    std::shared_ptr<VelmoAd> loadAd(std::shared_ptr<VelmoDelegate> hostDelegate = nullptr) {
        // Waits up to 10 seconds. The result of runUntil is not checked here; callers assert on
        // the counters instead.
        auto ad = startAd(hostDelegate ? hostDelegate : std::make_shared<MinimalDelegate>());
        kit::RunLoop::main().runUntil([&] { return adDelegate->loaded + adDelegate->failed > 0; },
                                      10);
        return ad;
    }
    // Query of the last ad request the server saw, or an empty one when none arrived, so a missing
    // request fails the comparison instead of indexing an empty list.
    Query lastAdQuery() {
        auto requests = server.exchangesTo("/ad_source.php");
        return requests.empty() ? Query{} : requests.back().query;
    }
    void waitFor(const std::function<bool()>& done) {
        ASSERT_TRUE(kit::RunLoop::main().runUntil(done, 10));
    }

    AdServer server;
    std::shared_ptr<VelmoDelegate> host;
    // Counts accumulate across loads, so tests that load several ads create a fresh delegate
    // before each.
    std::shared_ptr<RecordingAdDelegate> adDelegate = std::make_shared<RecordingAdDelegate>();
};

// A complete text ad. "CLICK" is a placeholder that withClickURL turns into the server's click
// address.
const char* kTextAd = R"({"text": "Hello", "6": "url", "8": "Sub", "204": "/images/tile.png",
                          "jsonp_url": "CLICK"})";

// Points the ad's click URL ("CLICK") and image and pixel URLs ("BASE/...") at the server.
std::string withClickURL(std::string body, const AdServer& server) {
    // Replaces every occurrence of each placeholder: "CLICK" becomes the server's base plus
    // "/click", and "BASE" becomes the base itself. This lets one body work against any server
    // port.
    for (auto [placeholder, replacement] :
         {std::pair{"CLICK", server.base() + "/click"}, std::pair{"BASE", server.base()}}) {
        for (size_t at; (at = body.find(placeholder)) != std::string::npos;) {
            body.replace(at, std::string_view(placeholder).size(), replacement);
        }
    }
    return body;
}

// The parameters every request carries whatever the delegate answers: the fixed six, the device
// identifier and each app name or identifier only when present, and the preferred language.
// Multimap equality compares entries in key order, so the order on the wire is not checked here;
// WithoutPrivacyChoicesTheRequestIsUnchanged checks it.
Query baseQuery() {
    Query query{{"s", "a1b2c3d4e5f6071"},
                {"f", "jsonp"},
                {"v", "13751364-zPFT-2664rm843jdgqj32"},
                {"ex", "1"},
                {"client_sdk", "1"},
                {"ad_type", "bar"}};
    if (auto isu = kit::Device::currentDevice().uniqueIdentifier()) {
        query.emplace("isu", *isu);
    }
    const auto& app = VelmoAppData::sharedAppData();
    for (auto [key, value] : {std::pair{"pub_data[display_name]", app.bundleDisplayName()},
                              std::pair{"pub_data[name]", app.bundleName()},
                              std::pair{"pub_data[identifier]", app.bundleIdentifier()}}) {
        if (value) {
            query.emplace(key, *value);
        }
    }
    query.emplace("l", VelmoLocalizer::sharedLocalizer().preferredLanguage());
    return query;
}

// A delegate that answers only the publisher id adds nothing beyond baseQuery, not even empty
// targeting keys.
TEST_F(VelmoAdTest, MinimalDelegateSendsOnlyTheFixedParameters) {
    server.setAd(withClickURL(kTextAd, server));
    loadAd();
    EXPECT_EQ(lastAdQuery(), baseQuery());
}

TEST_F(VelmoAdTest, FullDelegateSendsEveryTargetingParameter) {
    server.setAd(withClickURL(kTextAd, server));
    loadAd(std::make_shared<FullDelegate>());
    // This comparison sees decoded values, so "cafe & bar" must arrive whole as a single value
    // despite its "&".
    Query expected = baseQuery();
    expected.insert({{"m", "test"},
                     {"test_action", "canvas"},
                     {"d[coord]", "48.856600,2.352200"},
                     {"d[pc]", "75001"},
                     {"d[ac]", "01"},
                     {"d[gender]", "f"},
                     {"d[dob]", "19900101"},
                     {"k", "coffee tea"},
                     {"search", "cafe & bar"}});
    EXPECT_EQ(lastAdQuery(), expected);
}

// Every targeting question a full delegate answers, counted.
class CountingFullDelegate : public FullDelegate {
  public:
    // Only the location permission and the postal code are counted. asked above zero shows that
    // the client put a targeting question to the delegate at all.
    std::optional<bool> mayAskForLocation() override {
        ++asked;
        return FullDelegate::mayAskForLocation();
    }
    std::optional<std::string> postalCode() override {
        ++asked;
        return FullDelegate::postalCode();
    }
    int asked = 0;
};

// The query as it goes on the wire, built from the parameters of a full delegate's request.
std::string wireQuery(const VelmoAd& ad) {
    // Encodes the parameters of the built request exactly as they go on the wire.
    return VelmoAdNetwork::queryStringFromDictionary(ad.buildParams().value());
}

// Without privacy choices the request is the one the client has always sent, byte for byte.
TEST_F(VelmoAdTest, WithoutPrivacyChoicesTheRequestIsUnchanged) {
    // Clears privacy choices left by other tests; they are set through a static call and so shared
    // by every ad.
    VelmoView::setPrivacy({});
    server.setAd(withClickURL(kTextAd, server));
    auto ad = loadAd(std::make_shared<FullDelegate>());
    // The identity part percent-escapes brackets and values: "pub_data[name]" goes out as
    // "pub_data%5Bname%5D".
    std::string identity;
    if (auto isu = kit::Device::currentDevice().uniqueIdentifier()) {
        identity += "&isu=" + kit::addingQueryComponentEscapes(*isu);
    }
    const auto& app = VelmoAppData::sharedAppData();
    for (auto [key, value] : {std::pair{"pub_data%5Bdisplay_name%5D", app.bundleDisplayName()},
                              std::pair{"pub_data%5Bname%5D", app.bundleName()},
                              std::pair{"pub_data%5Bidentifier%5D", app.bundleIdentifier()}}) {
        if (value) {
            identity += std::string("&") + key + "=" + kit::addingQueryComponentEscapes(*value);
        }
    }
    // The order is checked byte for byte: fixed parameters, identity, targeting, then language,
    // search and keywords. Spaces become %20 and "&" becomes %26, while the comma in the
    // coordinate stays as it is.
    EXPECT_EQ(wireQuery(*ad),
              "s=a1b2c3d4e5f6071&f=jsonp&v=13751364-zPFT-2664rm843jdgqj32&ex=1&client_sdk=1&"
              "ad_type=bar" +
                  identity +
                  "&m=test&test_action=canvas&d%5Bcoord%5D=48.856600,2.352200&d%5Bpc%5D=75001&"
                  "d%5Bac%5D=01&d%5Bgender%5D=f&d%5Bdob%5D=19900101&l=" +
                  VelmoLocalizer::sharedLocalizer().preferredLanguage() +
                  "&search=cafe%20%26%20bar&k=coffee%20tea");
}

// What each privacy choice removes from a full delegate's request and adds to it; the device
// identifier header goes with "isu".
TEST_F(VelmoAdTest, PrivacyChoicesWithholdPersonalDataAndSaySo) {
    // A null consent is none; the table holds plain values so it is a constant aggregate.
    const struct {
        const char* name;
        bool limitAdTracking;
        const char* consent;
        bool childDirected;
        // Limiting ad tracking or marking the app child-directed withholds personal data. A
        // consent string alone does not, and an empty consent is still sent as an empty value.
        bool withholds;
        // Parameters each case must carry exactly once, with exactly these values.
        Query added;
    } cases[] = {
        {"none", false, nullptr, false, false, {}},
        {"limit ad tracking", true, nullptr, false, true, {{"privacy[lat]", "1"}}},
        {"consent", false, "CPx&y=1 z", false, false, {{"privacy[consent]", "CPx&y=1 z"}}},
        {"empty consent", false, "", false, false, {{"privacy[consent]", ""}}},
        {"child-directed", false, nullptr, true, true, {{"privacy[child]", "1"}}},
        {"all three",
         true,
         "C",
         true,
         true,
         {{"privacy[lat]", "1"}, {"privacy[consent]", "C"}, {"privacy[child]", "1"}}},
    };
    const auto isu = kit::Device::currentDevice().uniqueIdentifier();
    // Without a device identifier the test could not tell a withheld "isu" from one that is never
    // sent.
    ASSERT_TRUE(isu) << "the device has an identifier to withhold";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoPrivacy privacy;
        privacy.limitAdTracking = c.limitAdTracking;
        privacy.childDirected = c.childDirected;
        if (c.consent) {
            privacy.consent = c.consent;
        }
        VelmoView::setPrivacy(privacy);
        server.setAd(withClickURL(kTextAd, server));
        auto delegate = std::make_shared<CountingFullDelegate>();
        // Fresh delegates per case, so both the load counts and the asked counter start at zero.
        adDelegate = std::make_shared<RecordingAdDelegate>();
        // Marks where this case's exchanges begin, so the header check below covers only its own
        // ad request and image downloads.
        const size_t earlier = server.exchanges().size();
        loadAd(delegate);
        Query query = lastAdQuery();
        for (const auto& [key, value] : c.added) {
            ASSERT_EQ(query.count(key), 1u) << key;
            EXPECT_EQ(query.find(key)->second, value);
        }
        EXPECT_EQ(query.contains("isu"), !c.withholds);
        bool anyDemographic = std::any_of(query.begin(), query.end(), [](const auto& pair) {
            return pair.first.starts_with("d[");
        });
        EXPECT_EQ(anyDemographic, !c.withholds);
        EXPECT_EQ(delegate->asked > 0, !c.withholds) << "withheld data is not even asked for";
        auto exchanges = server.exchanges();
        // Every request of the case, image fetches included, carries the device identifier header
        // exactly when the identifier is not withheld.
        for (const auto& exchange : std::vector(exchanges.begin() + earlier, exchanges.end())) {
            EXPECT_EQ(exchange.headers.count("X-VELMO-ISU"), c.withholds ? 0u : 1u)
                << exchange.path;
        }
        EXPECT_EQ(query.count("m"), 1u) << "everything else is still sent";
    }
    // Leaves no privacy choice behind for the tests that follow.
    VelmoView::setPrivacy({});
}

// The cache file holds "48.850000,2.350000" with a modification time 60 seconds back. That time
// reaches the query too: a stamp of S seconds goes out as S followed by ".000000". The simulated
// device location holds the same coordinate.
TEST_F(VelmoAdTest, LocationComesFromTheCacheWhenTheDelegateHasNone) {
    kit::setSimulatedLocation(48.85, 2.35, 50);
    auto& cache = VelmoLocationManager::sharedManager();
    cache.resetForTesting();
    const auto& path = VelmoLocationManager::locationCachePath();
    ASSERT_TRUE(kit::FileManager::writeAtomically(path, "48.850000,2.350000"));
    // Whole seconds, so the stored modification time and the expected six-decimal text match
    // exactly.
    auto stamp = int64_t(kit::secondsSince1970Now()) - 60;
    ASSERT_TRUE(kit::FileManager::setModificationDate(path, double(stamp)));

    // The request is built under a comma-decimal locale, as a desktop toolkit would set it.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "run scripts/install-deps.sh";
    server.setAd(withClickURL(kTextAd, server));
    loadAd(std::make_shared<CachedLocationDelegate>());
    // The locale, the simulated location and the cache are undone before any assertion, so a
    // failing check cannot leave them set for other tests.
    std::setlocale(LC_NUMERIC, "C");
    auto query = lastAdQuery();
    kit::clearSimulatedLocation();
    cache.resetForTesting();

    // Under the comma-decimal locale set above, a locale-aware format would write "48,850000";
    // expecting a point shows the coordinate is written independently of the locale.
    EXPECT_EQ(query.find("d[coord]")->second, "48.850000,2.350000");
    ASSERT_TRUE(query.contains("d[coord_timestamp]"));
    EXPECT_EQ(query.find("d[coord_timestamp]")->second, std::to_string(stamp) + ".000000");
}

// A publisher that answers the look questions with what the test sets.
class LookDelegate : public MinimalDelegate {
  public:
    // An empty outer optional means the question is not implemented. An outer value holding an
    // empty inner one means it is implemented and answers nil. Both must fall back to the
    // defaults.
    std::optional<std::optional<kit::Color>> adBackgroundColor() override { return background; }
    std::optional<std::optional<kit::Color>> primaryTextColor() override { return text; }
    std::optional<bool> useGraySpinner() override { return gray; }
    std::optional<std::optional<kit::Color>> background;
    std::optional<std::optional<kit::Color>> text;
    std::optional<bool> gray;
};

// Needs no server, since only the ad's look is read and no request is started. A gray answer of
// false keeps the white spinner, and only true turns it gray. An ad with no delegate at all also
// gets the defaults.
TEST(VelmoAdLookTest, ColoursAndSpinnerStyleFollowThePublisherOrTheirDefaults) {
    using Answer = std::optional<std::optional<kit::Color>>;
    const kit::Color defaultBackground{0.443, 0.514, 0.631, 1.0};
    const kit::Color white{1, 1, 1, 1};
    const kit::Color red{1, 0, 0, 1};
    const kit::Color blue{0, 0, 1, 0.5};
    static const struct {
        const char* name;
        Answer background, text;
        std::optional<bool> gray;
        kit::Color expectedBackground, expectedText;
        VelmoSpinnerStyle spinner;
    } cases[] = {
        {"not implemented", std::nullopt, std::nullopt, std::nullopt, defaultBackground, white,
         VelmoSpinnerStyle::White},
        {"implemented, answering nil", Answer(std::nullopt), Answer(std::nullopt), false,
         defaultBackground, white, VelmoSpinnerStyle::White},
        {"publisher's own", Answer(red), Answer(blue), true, red, blue, VelmoSpinnerStyle::Gray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto publisher = std::make_shared<LookDelegate>();
        publisher->background = c.background;
        publisher->text = c.text;
        publisher->gray = c.gray;
        auto ad = VelmoAd::create(0);
        ad->setDelegate(publisher);
        EXPECT_EQ(ad->backgroundColor(), c.expectedBackground);
        EXPECT_EQ(ad->textColor(), c.expectedText);
        EXPECT_EQ(ad->spinnerStyle(), c.spinner);
    }
    auto orphan = VelmoAd::create(0);
    EXPECT_EQ(orphan->backgroundColor(), defaultBackground);
    EXPECT_EQ(orphan->spinnerStyle(), VelmoSpinnerStyle::White);
}

// The description gives the ad's address as %p prints it, then the text, the action, two image
// entries and the set of downloads in flight. Missing values read "(null)", and no downloads read
// "{()}".
TEST_F(VelmoAdTest, DescriptionNamesTextActionImagesAndDownloads) {
    auto fresh = VelmoAd::create(0);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(fresh.get()));
    EXPECT_EQ(fresh->description(),
              "<VelmoAd " + std::string(address) + ": '(null)', '(null)', (null), (null), {()}>");

    server.setAd(withClickURL(kTextAd, server));
    auto ready = loadAd();
    ASSERT_EQ(ready->state(), VelmoAdState::Ready);
    std::string text = ready->description();
    EXPECT_NE(text.find(": 'Hello', 'url', <Image: 0x"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 7), ", {()}>") << text;

    // The click is not waited on, so its download is still listed when the description is read.
    ready->click();
    std::string clicking = ready->description();
    EXPECT_NE(clicking.find("{(<VelmoURLDownload 0x"), std::string::npos) << clicking;
    EXPECT_EQ(clicking.substr(clicking.size() - 4), ">)}>") << clicking;
}

// Registering the class adds pub_data[ar]=1. It is unregistered right after the load so no other
// test sees it.
TEST_F(VelmoAdTest, RegisteredClassAddsTheRollerParameter) {
    kit::ClassRegistry::registerClass("ARRollerView");
    server.setAd(withClickURL(kTextAd, server));
    loadAd();
    kit::ClassRegistry::unregisterClass("ARRollerView");
    EXPECT_EQ(lastAdQuery().find("pub_data[ar]")->second, "1");
}

// With two of the four icons cached, only the two missing ones are fetched and stored. A second
// load finds all four cached and fetches none, so the count stays at 2.
TEST_F(VelmoAdTest, OnlyMissingBrowserIconsAreFetched) {
    TemporaryDocuments::empty(VelmoImageCache::cacheFolder());
    VelmoImageCache::sharedCache().storeImageData(AdServer::pngBytes(2, 2), "back");
    VelmoImageCache::sharedCache().storeImageData(AdServer::pngBytes(2, 2), "forward");
    server.setAd(withClickURL(kTextAd, server));
    loadAd();
    auto icons = server.pathsTo("/static/iphone/browser/");
    std::sort(icons.begin(), icons.end());
    EXPECT_EQ(icons, (std::vector<std::string>{"/static/iphone/browser/back_disable.png",
                                               "/static/iphone/browser/forward_disable.png"}));
    EXPECT_TRUE(VelmoImageCache::sharedCache().imageIsInCache("back_disable"));
    EXPECT_EQ(adDelegate->loaded, 1);

    server.setAd(withClickURL(kTextAd, server));
    adDelegate = std::make_shared<RecordingAdDelegate>();
    loadAd();
    EXPECT_EQ(server.pathsTo("/static/iphone/browser/").size(), 2u);
}

// Applies the reading rules of VelmoAdResponse through a full load. A search marker keeps the
// banner as the image but drops the pixels, and an empty cpm_url gives no accounting pixel. The
// action icon is fetched under the "18" name, or else under the action's. Text ads without text
// fail, as do answers missing an action, a click URL or an image.
TEST_F(VelmoAdTest, ResponsesAreReadByTheirKeys) {
    static const struct {
        const char* name;
        const char* body;
        bool loads;
        VelmoAdMedium medium;
        const char* accountingPixel;
        const char* trackingPixel;
        std::vector<std::string> imagePaths;
    } cases[] = {
        {"text ad",
         kTextAd,
         true,
         VelmoAdMedium::Text,
         nullptr,
         nullptr,
         {"/images/tile.png", "/static/iphone/img/url.png"}},
        {"banner and search marker",
         R"({"6": "url", "banner": "BASE/images/b.png", "20": 1, "cpm_url": "BASE/pixel/c",
             "jsonp_url": "CLICK"})",
         true,
         VelmoAdMedium::Search,
         nullptr,
         nullptr,
         {"/images/b.png", "/static/iphone/img/url.png"}},
        {"image path without text",
         R"({"6": "url", "204": "/images/t.png", "jsonp_url": "CLICK"})",
         false,
         VelmoAdMedium::Text,
         nullptr,
         nullptr,
         {}},
        {"banner without text",
         R"({"6": "url", "banner": "BASE/images/b.png", "cpm_url": "", "tracking_pixel":
             "BASE/pixel/t", "jsonp_url": "CLICK"})",
         true,
         VelmoAdMedium::BannerImage,
         nullptr,
         "/pixel/t",
         {"/images/b.png", "/static/iphone/img/url.png"}},
        {"markup as an array",
         R"({"text": "T", "6": "url", "204": "/images/t.png",
             "markup": [1, 2], "jsonp_url": "CLICK"})",
         true,
         VelmoAdMedium::Text,
         nullptr,
         nullptr,
         {"/images/t.png", "/static/iphone/img/url.png"}},
        {"call without icon name",
         R"({"text": "T", "6": "call", "204": "/images/t.png",
             "jsonp_url": "CLICK"})",
         true,
         VelmoAdMedium::Text,
         nullptr,
         nullptr,
         {"/images/t.png", "/static/iphone/img/call.png"}},
        {"named icon",
         R"({"text": "T", "6": "call", "18": "phone", "204": "/images/t.png",
             "jsonp_url": "CLICK"})",
         true,
         VelmoAdMedium::Text,
         nullptr,
         nullptr,
         {"/images/t.png", "/static/iphone/img/phone.png"}},
        {"no action",
         R"({"text": "T", "204": "/images/t.png", "jsonp_url": "CLICK"})",
         false,
         VelmoAdMedium::Text,
         nullptr,
         nullptr,
         {}},
        {"no click URL",
         R"({"text": "T", "6": "url", "204": "/images/t.png"})",
         false,
         VelmoAdMedium::Text,
         nullptr,
         nullptr,
         {}},
        {"no image",
         R"({"text": "T", "6": "url", "jsonp_url": "CLICK"})",
         false,
         VelmoAdMedium::Text,
         nullptr,
         nullptr,
         {}},
        {"not JSON", "<html>", false, VelmoAdMedium::Text, nullptr, nullptr, {}},
        {"a JSON array", "[1]", false, VelmoAdMedium::Text, nullptr, nullptr, {}},
        {"empty body", "", false, VelmoAdMedium::Text, nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a cache holding only the browser icons, so the .png requests
        // counted below are the ad's own.
        TemporaryDocuments::empty(VelmoImageCache::cacheFolder());
        for (auto name : {"back", "back_disable", "forward", "forward_disable"}) {
            VelmoImageCache::sharedCache().storeImageData(AdServer::pngBytes(2, 2), name);
        }
        server.setAd(withClickURL(c.body, server));
        // Index of this case's first exchange; earlier cases' requests stay in the server's log.
        size_t before = server.exchanges().size();
        adDelegate = std::make_shared<RecordingAdDelegate>();
        auto ad = loadAd();
        EXPECT_EQ(adDelegate->loaded, c.loads ? 1 : 0);
        EXPECT_EQ(adDelegate->failed, c.loads ? 0 : 1);
        EXPECT_EQ(ad->state(), c.loads ? VelmoAdState::Ready : VelmoAdState::Failed);
        if (!c.loads) {
            continue;
        }
        EXPECT_EQ(ad->medium(), c.medium);
        EXPECT_EQ(ad->accountingPixelUrl().has_value(), c.accountingPixel != nullptr);
        EXPECT_EQ(ad->trackingPixelUrl().has_value(), c.trackingPixel != nullptr);
        EXPECT_TRUE(ad->userImage());
        EXPECT_TRUE(ad->actionImage());
        std::vector<std::string> images;
        auto all = server.exchanges();
        for (size_t i = before; i < all.size(); ++i) {
            if (all[i].path.ends_with(".png")) {
                images.push_back(all[i].path);
            }
        }
        // Sorted before comparing, since the downloads run side by side and reach the server in
        // any order.
        std::sort(images.begin(), images.end());
        auto expected = c.imagePaths;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(images, expected);
    }
}

// A "markup" object makes a flex ad whose container takes the ad delegate's 320 by 48 size, with
// one subview per entry of "v". The flex ad exists even when the load fails. The missing-image
// case goes last because setMissingImage stays on the shared server for any case after it.
TEST_F(VelmoAdTest, MarkupMakesAFlexAdOfTheControllersSize) {
    static const struct {
        const char* name;
        const char* markup;
        std::function<void(AdServer&)> arrange;
        bool loads;
        size_t elements;
    } cases[] = {
        {"nothing to fetch", R"({"v": [{"t": "P"}, {"t": "l", "x": "Hi"}]})", nullptr, true, 2},
        {"an image asset", R"({"$": {"a": {"u": "BASE/images/tile.png"}},
                               "v": [{"t": "i", "$": "a", "f": [0, 0, 20, 20]}]})",
         nullptr, true, 1},
        {"an asset table that is no dictionary", R"({"$": [1], "v": [{"t": "P"}]})", nullptr, false,
         0},
        {"a missing asset (last: the image stays missing)",
         R"({"$": {"a": {"u": "BASE/images/tile.png"}}, "v": []})",
         [](AdServer& s) { s.setMissingImage("tile"); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) {
            c.arrange(server);
        }
        // The body has no text and no image, only the action, the click URL and the markup.
        server.setAd(withClickURL(
            std::string(R"({"6": "url", "jsonp_url": "CLICK", "markup": )") + c.markup + "}",
            server));
        adDelegate = std::make_shared<RecordingAdDelegate>();
        auto ad = loadAd();
        EXPECT_EQ(adDelegate->loaded, c.loads ? 1 : 0);
        EXPECT_EQ(adDelegate->failed, c.loads ? 0 : 1);
        EXPECT_EQ(ad->state(), c.loads ? VelmoAdState::Ready : VelmoAdState::Failed);
        ASSERT_TRUE(ad->flexAd());
        auto container = ad->flexAd()->containerView();
        EXPECT_EQ(container->frame(), kit::Rect::make(0, 0, 320, 48));
        EXPECT_EQ(container->subviews().size(), c.elements);
    }
}

// With the "url" icon already cached, the load makes no request under /static/iphone/img/ and
// exactly one for the ad's own image.
TEST_F(VelmoAdTest, CachedActionIconLeavesOnlyTheImageDownload) {
    VelmoImageCache::sharedCache().storeImageData(AdServer::pngBytes(3, 3), "url");
    server.setAd(withClickURL(kTextAd, server));
    auto ad = loadAd();
    EXPECT_EQ(adDelegate->loaded, 1);
    EXPECT_TRUE(ad->actionImage());
    EXPECT_TRUE(server.pathsTo("/static/iphone/img/").empty());
    EXPECT_EQ(server.pathsTo("/images/").size(), 1u);
}

// Each case serves from its own AdServer with one fault. The cache is emptied without reseeding
// the browser icons, so browser icon faults are reached too.
TEST_F(VelmoAdTest, EveryFailureIsReportedOnceAndStopsTheOtherDownloads) {
    static const struct {
        const char* name;
        std::function<void(AdServer&)> arrange;
    } cases[] = {
        {"ad request answered 500", [](AdServer& s) { s.setAd(kTextAd, 500); }},
        {"missing banner image", [](AdServer& s) { s.setMissingImage("tile"); }},
        {"banner image that is no image", [](AdServer& s) { s.setBrokenImage("tile"); }},
        {"missing action icon", [](AdServer& s) { s.setMissingImage("url"); }},
        {"missing browser icon", [](AdServer& s) { s.setMissingImage("forward"); }},
        {"browser icon that is no image", [](AdServer& s) { s.setBrokenImage("back"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdServer local;
        local.setAd(withClickURL(kTextAd, local));
        c.arrange(local);
        TemporaryDocuments::empty(VelmoImageCache::cacheFolder());
        adDelegate = std::make_shared<RecordingAdDelegate>();
        auto ad = loadAd();
        // Extra time for any late callback, so a second report or a leftover download would be
        // counted.
        spin(0.2);
        EXPECT_EQ(adDelegate->failed, 1);
        EXPECT_EQ(adDelegate->loaded, 0);
        EXPECT_EQ(ad->state(), VelmoAdState::Failed);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
    }
}

// Twenty loads, four rounds of five cases, alternate good and broken answers. All decoding stays
// on one thread named "kit-worker", the same one throughout, and each broken answer still ends in
// a MalformedAnswer failure.
TEST_F(VelmoAdTest, ResponsesAreDecodedOnOneLongLivedWorkerThreadAndFailuresStillReport) {
    static const struct {
        const char* name;
        const char* body;
        bool loads;
    } cases[] = {
        {"text ad", kTextAd, true},
        {"JSON cut off", R"({"text": "Hello", "6": )", false},
        {"text ad again", kTextAd, true},
        {"not an object", R"(["text"])", false},
        {"text ad after the failures", kTextAd, true},
    };
    std::set<std::string> worker;
    for (int round = 0; round < 4; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            server.setAd(withClickURL(c.body, server));
            adDelegate = std::make_shared<RecordingAdDelegate>();
            auto ad = loadAd();
            EXPECT_EQ(adDelegate->loaded, c.loads ? 1 : 0);
            EXPECT_EQ(adDelegate->failed, c.loads ? 0 : 1);
            if (!c.loads) {
                EXPECT_EQ(ad->failureReason().kind, VelmoAdErrorKind::MalformedAnswer);
                EXPECT_TRUE(ad->failureReason().description.starts_with(
                    "the answer is not a JSON object: "));
            }
            auto named = threadsNamed("kit-worker");
            EXPECT_EQ(named.size(), 1u) << "one decoding thread, however many responses";
            // The first load's thread set is the reference every later load is compared with.
            if (worker.empty()) {
                worker = named;
            }
            EXPECT_EQ(named, worker) << "the same thread throughout";
        }
    }
}

class VelmoAdClickTest : public VelmoAdTest {
  protected:
    // Loads the body and expects Ready; a failed load is reported, but the ad is still returned.
    std::shared_ptr<VelmoAd> readyAd(const char* body = kTextAd) {
        server.setAd(withClickURL(body, server));
        auto ad = loadAd();
        EXPECT_EQ(ad->state(), VelmoAdState::Ready);
        return ad;
    }
    void waitForClick() {
        waitFor([&] { return adDelegate->responses.size() + adDelegate->clickFailures > 0; });
    }
};

// With data the click is a POST whose body decodes to that data. The ad is Clicked until the
// answer arrives and Ready after, and the answer's JSON object reaches clickDidSucceed.
TEST_F(VelmoAdClickTest, ClickWithDataPostsItsJSON) {
    auto ad = readyAd();
    server.setClickAnswer(R"({"redirect_url": "http://example.test/"})");
    auto data = kit::Value::dictionary(
        {{"interactions", kit::Value::array({"1,10,20,0.500000", "0,11,21,0.600000"})}});
    ad->clickWithData(data);
    EXPECT_EQ(ad->state(), VelmoAdState::Clicked);
    waitForClick();
    auto clicks = server.exchangesTo("/click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_EQ(
        velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(clicks[0].body),
        data);
    ASSERT_EQ(adDelegate->responses.size(), 1u);
    EXPECT_EQ(*adDelegate->responses[0],
              kit::Value::dictionary({{"redirect_url", "http://example.test/"}}));
    EXPECT_EQ(ad->state(), VelmoAdState::Ready);
}

// An empty interactions array is still serialized, as "[]", not dropped.
TEST_F(VelmoAdClickTest, EmptyInteractionsArePostedAsJSONText) {
    auto ad = readyAd();
    ad->clickWithData(kit::Value::dictionary({{"interactions", kit::Value::array({})}}));
    waitForClick();
    EXPECT_EQ(server.exchangesTo("/click").at(0).body, R"({"interactions":[]})");
}

TEST_F(VelmoAdClickTest, ClickWithoutDataIsAGet) {
    auto ad = readyAd();
    ad->click();
    waitForClick();
    auto clicks = server.exchangesTo("/click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "GET");
    EXPECT_TRUE(clicks[0].body.empty());
}

// One ad is clicked four times in a row. An empty body or an error status fails the click, while a
// 200 whose text is no JSON succeeds with an empty response. The state returns to Ready after each
// click.
TEST_F(VelmoAdClickTest, ClickOutcomes) {
    static const struct {
        const char* name;
        const char* body;
        int status;
        bool succeeds;
        bool hasResponse;
    } cases[] = {
        {"empty body", "", 200, false, false},
        {"server error", R"({"redirect_url": "x"})", 500, false, false},
        {"not JSON", "oops", 200, true, false},
        {"object", R"({"contact": {"name": "A"}})", 200, true, true},
    };
    auto ad = readyAd();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counters are reset per case because the ad and its delegate are reused.
        adDelegate->responses.clear();
        adDelegate->clickFailures = 0;
        server.setClickAnswer(c.body, c.status);
        ad->click();
        waitForClick();
        EXPECT_EQ(adDelegate->clickFailures, c.succeeds ? 0 : 1);
        ASSERT_EQ(adDelegate->responses.size(), c.succeeds ? 1u : 0u);
        if (c.succeeds) {
            EXPECT_EQ(adDelegate->responses[0].has_value(), c.hasResponse);
        }
        EXPECT_EQ(ad->state(), VelmoAdState::Ready);
    }
}

// A plain click and a data click in flight at once both get their outcome, and both downloads are
// released afterwards.
TEST_F(VelmoAdClickTest, EveryClickInFlightIsDeliveredAndReleased) {
    static const struct {
        const char* name;
        int status;
        size_t responses;
        int failures;
    } cases[] = {
        {"both succeed", 200, 2, 0},
        {"both fail", 503, 0, 2},
    };
    auto ad = readyAd();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adDelegate->responses.clear();
        adDelegate->clickFailures = 0;
        server.setClickAnswer(R"({"redirect_url": "http://example.test/"})", c.status);
        ad->click();
        ad->clickWithData(kit::Value::dictionary({{"query", "tea"}}));
        waitFor([&] { return adDelegate->responses.size() + adDelegate->clickFailures == 2; });
        EXPECT_EQ(adDelegate->responses.size(), c.responses);
        EXPECT_EQ(adDelegate->clickFailures, c.failures);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
        EXPECT_EQ(ad->state(), VelmoAdState::Ready);
    }
}

// loadAccountingPixel called twice sends each of the two pixels once, and the pause gives a
// duplicate time to show up. A text ad with a cpm_url sends nothing yet reports the pixel as
// loaded, so the pixel count stays at 2.
TEST_F(VelmoAdClickTest, PixelsGoOutOnceAndOnlyForBannerImageAds) {
    auto banner = readyAd(R"({"6": "url", "banner": "BASE/images/b.png", "cpm_url": "BASE/pixel/c",
                             "tracking_pixel": "BASE/pixel/t", "jsonp_url": "CLICK"})");
    banner->loadAccountingPixel();
    banner->loadAccountingPixel();
    waitFor([&] { return server.pathsTo("/pixel/").size() == 2; });
    spin(0.1);
    auto pixels = server.pathsTo("/pixel/");
    std::sort(pixels.begin(), pixels.end());
    EXPECT_EQ(pixels, (std::vector<std::string>{"/pixel/c", "/pixel/t"}));

    adDelegate = std::make_shared<RecordingAdDelegate>();
    auto text = readyAd(R"({"text": "T", "6": "url", "204": "/images/t.png",
                           "cpm_url": "BASE/pixel/c2", "jsonp_url": "CLICK"})");
    text->loadAccountingPixel();
    EXPECT_TRUE(text->accountingPixelLoaded());
    spin(0.1);
    EXPECT_EQ(server.pathsTo("/pixel/").size(), 2u);
}

// Drops the last outside reference and the ad delegate while the pixels and a click are in flight.
// The requests keep the ad alive until they end, and their outcomes go to no delegate.
TEST_F(VelmoAdClickTest, ReleasedAdFinishesItsPixelsAndReportsToNobody) {
    auto ad = readyAd(R"({"6": "url", "banner": "BASE/images/b.png", "cpm_url": "BASE/pixel/c",
                         "tracking_pixel": "BASE/pixel/t", "jsonp_url": "CLICK"})");
    std::weak_ptr<VelmoAd> weakAd = ad;
    ad->loadAccountingPixel();
    ad->click();
    ad.reset();
    adDelegate.reset();
    EXPECT_FALSE(weakAd.expired()) << "pixels in flight keep the ad";
    waitFor([&] { return weakAd.expired(); });
    EXPECT_EQ(server.pathsTo("/pixel/").size(), 2u);
}

}  // namespace

}  // namespace velmo
