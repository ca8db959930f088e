// What tests and the demo drive in the local ad network: which ad comes next, the request log,
// injected faults, its options, and its behaviour on hostile requests.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/AdnetProcess.h"
#include "tests/support/JsonProbe.h"
#include "tests/support/TemporaryFolder.h"

namespace velmo::test {
namespace {

namespace fs = std::filesystem;

// Each test builds its own `AdnetProcess`, so the rotation, the request log and the faults start
// fresh for every test.
class AdnetControlTest : public ::testing::Test {
  protected:
    // A server that failed to start stops the test before any exchange.
    void SetUp() override { ASSERT_TRUE(adnet.started()); }

    // Asks without a choice, so each call takes the next ad and advances the rotation; the server
    // names the ad it served in the X-Adnet-Ad header.
    std::string nextAdName() { return httpExchange(adnet.adEndpoint()).header("X-Adnet-Ad"); }

    AdnetProcess adnet;
};

// Missing parent folders are made first; the stream replaces any earlier content of the file.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST_F(AdnetControlTest, AdsRotateAndCanBeChosen) {
    // `/__ads` lists the rotation in order; three names are needed to tell the queued ads apart
    // from the rotation resuming.
    const std::vector<std::string> names = stringArray(httpExchange(adnet.url("/__ads")).body);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(nextAdName(), names[0]);
    EXPECT_EQ(nextAdName(), names[1]);

    // A choice by query parameter does not move the rotation.
    const HttpResult chosen = httpExchange(adnet.adEndpoint() + "?adnet_ad=" + names.back());
    EXPECT_EQ(chosen.header("X-Adnet-Ad"), names.back());

    // Queued ads come before the rotation, which then resumes where it stopped: names[0] and
    // names[1] were served, so names[2] comes third.
    ASSERT_TRUE(adnet.chooseNextAds({names.back(), names[0]}));
    EXPECT_EQ(nextAdName(), names.back());
    EXPECT_EQ(nextAdName(), names[0]);
    EXPECT_EQ(nextAdName(), names[2]);

    // `reset` returns the rotation to its first ad.
    ASSERT_TRUE(adnet.reset());
    EXPECT_EQ(nextAdName(), names[0]);
}

TEST_F(AdnetControlTest, AdsOutsideTheRotationAreServedOnlyWhenChosen) {
    const std::vector<std::string> names = stringArray(httpExchange(adnet.url("/__ads")).body);
    // `fail_click` is missing from the list, and one full pass of the rotation never serves it.
    EXPECT_EQ(std::find(names.begin(), names.end(), "fail_click"), names.end());
    for (const auto& name : names) {
        EXPECT_EQ(nextAdName(), name);
    }
    ASSERT_TRUE(adnet.chooseNextAds({"fail_click"}));
    const HttpResult ad = httpExchange(adnet.adEndpoint());
    EXPECT_EQ(ad.header("X-Adnet-Ad"), "fail_click");
    const auto clickURL = stringValue(ad.body, "jsonp_url");
    ASSERT_TRUE(clickURL);
    // This ad's click URL answers 500 to the POST.
    EXPECT_EQ(httpExchange(*clickURL, "POST", "{}").status, 500);
}

TEST_F(AdnetControlTest, UnknownAdNamesAreRefused) {
    // One unknown name refuses the whole list, even though `text_url` alone would be accepted.
    EXPECT_FALSE(adnet.chooseNextAds({"text_url", "no_such_ad"}));
    EXPECT_EQ(httpExchange(adnet.adEndpoint() + "?adnet_ad=no_such_ad").status, 404);
    // A name made of a relative path is refused the same way as an unknown one.
    EXPECT_EQ(httpExchange(adnet.adEndpoint() + "?adnet_ad=../rotation").status, 404);
}

TEST_F(AdnetControlTest, RequestLogRecordsMethodPathQueryHeadersAndBody) {
    // The length 21 counts every byte: a JSON text with escaped backslashes, a newline, a tab, a
    // two-byte é and a control byte, to check how the log escapes each.
    const std::string body = std::string("{\"q\": \"a\\\\b\"}\n\tcafé\x01", 21);
    httpExchange(adnet.url("/click/url?ad=x&d%5Bpc%5D=1%202"), "POST", body,
                 {"X-VELMO-ISU: device-1", "USER-AGENT: Torvane test"});
    const std::string log = adnet.requestsJSON();

    for (const std::string part : {
             R"("method": "POST", "path": "/click/url")",
             R"("query": "ad=x&d%5Bpc%5D=1%202")",
             R"("params": {"ad": "x", "d[pc]": "1 2"})",
             R"("X-VELMO-ISU": "device-1")",
             R"("USER-AGENT": "Torvane test")",
             R"("body": "{\"q\": \"a\\\\b\"}\n\tcafé\u0001")",
         }) {
        EXPECT_NE(log.find(part), std::string::npos) << part << "\nin " << log;
    }
    // A body that is valid UTF-8 gets no base64 copy.
    EXPECT_EQ(log.find("body_base64"), std::string::npos);
    // `requestsJSON` is itself a control request, so this also shows it logs nothing of its own.
    EXPECT_EQ(log.find("/__"), std::string::npos) << "control requests are not recorded";

    ASSERT_TRUE(adnet.clearRequests());
    // An emptied log is an empty JSON array in exactly this layout.
    EXPECT_EQ(adnet.requestsJSON(), "[\n]\n");
}

TEST_F(AdnetControlTest, BodiesThatAreNotUtf8AreAlsoLoggedAsBase64) {
    // Invalid UTF-8 bytes appear as replacement characters in `body`, while `body_base64` keeps
    // the exact bytes.
    httpExchange(adnet.url("/click/url"), "POST", std::string("\xff\xfe\0A", 4));
    const std::string log = adnet.requestsJSON();
    EXPECT_NE(log.find(R"("body": "\ufffd\ufffd\u0000A")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("body_base64": "//4AQQ==")"), std::string::npos) << log;
}

// Each fault kind, injected for one request through the control endpoint and through the
// emulator's own query parameters; the request after a control fault is answered normally.
TEST_F(AdnetControlTest, FaultsAreInjectedOnRequest) {
    // Unset fields take the defaults below; a status of 0 means no HTTP status line arrived.
    static const struct {
        const char* settings;
        int curlCode = CURLE_OK;
        long status;
        bool emptyBody = false;
        long timeoutMs = 20000;
        long bodySize = -1;         // the exact size received, when not -1
        bool wholeAd = false;       // the body is a complete ad
        bool cutAd = false;         // the body is an ad cut off: no longer JSON
        const char* location = "";  // the redirect target, when given; "/" prefixes the base URL
    } cases[] = {
        {.settings = "status=503", .status = 503},
        {.settings = "body=empty", .status = 200, .emptyBody = true},
        {.settings = "status=404&body=empty", .status = 404, .emptyBody = true},
        {.settings = "body=truncated", .curlCode = CURLE_PARTIAL_FILE, .status = 200},
        {.settings = "body=half", .status = 200, .cutAd = true},
        {.settings = "reset=1", .curlCode = CURLE_RECV_ERROR, .status = 0, .emptyBody = true},
        {.settings = "delay_ms=1000",
         .curlCode = CURLE_OPERATION_TIMEDOUT,
         .status = 0,
         .emptyBody = true,
         .timeoutMs = 50},
        {.settings = "status=204", .status = 204, .emptyBody = true},
        {.settings = "reset_after=0",
         .curlCode = CURLE_RECV_ERROR,
         .status = 200,
         .emptyBody = true},
        {.settings = "reset_after=10", .curlCode = CURLE_RECV_ERROR, .status = 200, .bodySize = 10},
        {.settings = "stall_after=10",
         .curlCode = CURLE_OPERATION_TIMEDOUT,
         .status = 200,
         .timeoutMs = 200,
         .bodySize = 10},
        {.settings = "trickle_ms=5", .status = 200, .wholeAd = true},
        {.settings = "oversize_mb=20", .status = 200, .bodySize = 20L << 20, .wholeAd = true},
        {.settings = "redirect=loop", .status = 302, .emptyBody = true, .location = "/loop"},
        {.settings = "redirect=file",
         .status = 302,
         .emptyBody = true,
         .location = "file:///etc/passwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // `count=1` makes the control fault serve a single request, the first one of the inner
        // loop.
        ASSERT_TRUE(adnet.injectFault("/ad_source.php", std::string(c.settings) + "&count=1"));
        // The same settings go into the URL as parameters: the regex prefixes every later one too,
        // so "status=404&body=empty" becomes "?adnet_status=404&adnet_body=empty".
        const std::string parameterURL = adnet.adEndpoint() + "?adnet_" + c.settings;
        const std::string parameterURLWithPrefixes =
            std::regex_replace(parameterURL, std::regex("&"), "&adnet_");
        // The plain endpoint takes the one-shot control fault; the second URL carries its own
        // fault and needs none.
        for (const std::string& url : {adnet.adEndpoint(), parameterURLWithPrefixes}) {
            SCOPED_TRACE(url);
            // Each case has its own timeout: for delay_ms=1000, the 50 ms timeout ends the
            // exchange before any answer.
            const HttpResult faulty = httpExchange(url, "", "", {}, c.timeoutMs);
            EXPECT_EQ(faulty.curlCode, c.curlCode);
            EXPECT_EQ(faulty.status, c.status);
            EXPECT_EQ(faulty.body.empty(), c.emptyBody);
            if (c.bodySize >= 0) {
                EXPECT_EQ(static_cast<long>(faulty.body.size()), c.bodySize);
            }
            if (c.wholeAd) {
                EXPECT_TRUE(stringValue(faulty.body, "jsonp_url"));
            }
            if (c.cutAd) {
                EXPECT_FALSE(stringValue(faulty.body, "jsonp_url"));
            }
            // A target starting with "/" is compared against the emulator's own URL for it; the
            // file URL is compared as written.
            if (*c.location != '\0') {
                const std::string location = c.location;
                EXPECT_EQ(faulty.header("Location"),
                          location[0] == '/' ? adnet.url(location) : location);
            }
        }
        // The control fault was used up and the parameter fault belonged to its own request, so a
        // plain request is answered normally again.
        const HttpResult normal = httpExchange(adnet.adEndpoint());
        EXPECT_EQ(normal.status, 200);
        EXPECT_TRUE(stringValue(normal.body, "jsonp_url"));
    }
}

// A client that follows redirects never ends a redirect fault with an answer.
TEST_F(AdnetControlTest, FollowedRedirectFaultsEndInClientErrors) {
    // Here curl follows redirects itself: the loop exceeds MAXREDIRS of 5, and curl refuses to
    // follow a redirect to a file URL.
    static const struct {
        const char* settings;
        CURLcode curlCode;
    } cases[] = {
        {"redirect=loop", CURLE_TOO_MANY_REDIRECTS},
        {"redirect=file", CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        std::string body;
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        const std::string url = adnet.adEndpoint() + "?adnet_" + c.settings;
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        // No proxy from the environment may intercept the loopback exchange, and NOSIGNAL keeps
        // curl's timeout handling from using signals.
        curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 20000L);
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
        EXPECT_EQ(curl_easy_perform(curl.get()), c.curlCode);
    }
}

// A stalled answer holds its connection only while the client waits for it: more stalls than
// the server has threads, each given up by its client, leave it answering.
TEST_F(AdnetControlTest, StalledAnswersEndWhenTheirClientLeaves) {
    ASSERT_TRUE(adnet.injectFault("/pixel/*", "stall_after=0"));
    // Each client gives up after 50 ms; if an abandoned stall kept its server thread, the final
    // request with its 2 s timeout would go unanswered.
    for (int i = 0; i < 12; ++i) {
        const HttpResult stalled = httpExchange(adnet.url("/pixel/cpm"), "", "", {}, 50);
        ASSERT_EQ(stalled.curlCode, CURLE_OPERATION_TIMEDOUT) << i;
        EXPECT_EQ(stalled.status, 200);
    }
    const HttpResult normal = httpExchange(adnet.adEndpoint(), "", "", {}, 2000);
    EXPECT_EQ(normal.curlCode, CURLE_OK);
    EXPECT_EQ(normal.status, 200);
}

// Rebasing points chosen addresses of an answer elsewhere and leaves the others alone.
TEST_F(AdnetControlTest, RebasePointsTheNamedMembersAtAnotherBase) {
    const std::string down = "http://127.0.0.1:9";
    // The same ad twice, so the rebased request and the next plain one both serve `banner_url`.
    ASSERT_TRUE(adnet.chooseNextAds({"banner_url", "banner_url"}));
    // `rebase` lists members separated by commas, and `rebase_to` is the base that replaces the
    // emulator's in those members.
    ASSERT_TRUE(adnet.injectFault("/ad_source.php",
                                  "rebase=banner,cpm_url&rebase_to=" + down + "&count=1"));
    const std::string rebased = httpExchange(adnet.adEndpoint()).body;
    EXPECT_EQ(stringValue(rebased, "banner"), down + "/static/iphone/img/banner_web.png");
    EXPECT_EQ(stringValue(rebased, "cpm_url"), down + "/pixel/cpm?ad=banner_url");
    // Members left out of `rebase` keep the emulator's base.
    EXPECT_EQ(stringValue(rebased, "tracking_pixel"), adnet.url("/pixel/tracking?ad=banner_url"));
    EXPECT_EQ(stringValue(rebased, "jsonp_url"), adnet.url("/click/url?ad=banner_url"));
    EXPECT_EQ(stringValue(httpExchange(adnet.adEndpoint()).body, "banner"),
              adnet.url("/static/iphone/img/banner_web.png"))
        << "the fault was for one request";

    // The parameter form also works on the click endpoint, rebasing its `redirect_url`.
    const std::string click =
        httpExchange(adnet.url("/click/url?adnet_rebase=redirect_url&adnet_rebase_to=" + down))
            .body;
    EXPECT_EQ(stringValue(click, "redirect_url"), down + "/pages/landing.html");
}

TEST_F(AdnetControlTest, FaultsMatchPathPrefixesAndLastUntilCleared) {
    // The pattern matches any path starting with /click/, and with no count every matching request
    // fails until the faults are cleared.
    ASSERT_TRUE(adnet.injectFault("/click/*", "status=500"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(httpExchange(adnet.url("/click/url"), "POST", "{}").status, 500);
    }
    EXPECT_EQ(httpExchange(adnet.url("/pixel/cpm")).status, 200);
    ASSERT_TRUE(adnet.clearFaults());
    EXPECT_EQ(httpExchange(adnet.url("/click/url")).status, 200);
}

TEST_F(AdnetControlTest, MalformedFaultsAreRefused) {
    // Every query is refused with 400: values out of range (trickle_ms is accepted at 5 but not at
    // 0 or 201), a missing path or setting, a path without its leading slash, settings that
    // conflict, a rebase with only one of its two parts, and member names or targets that are
    // empty, contain quotes or use a file URL.
    for (const char* query : {"path=/ad_source.php&status=99",
                              "path=/ad_source.php&body=quarter",
                              "path=/ad_source.php&delay_ms=-1",
                              "path=/ad_source.php",
                              "path=/ad_source.php&status=500&count=0",
                              "status=500",
                              "path=ad_source.php&status=500",
                              "path=/ad_source.php&reset_after=-1",
                              "path=/ad_source.php&trickle_ms=0",
                              "path=/ad_source.php&trickle_ms=201",
                              "path=/ad_source.php&oversize_mb=0",
                              "path=/ad_source.php&redirect=ftp",
                              "path=/ad_source.php&body=empty&reset_after=5",
                              "path=/ad_source.php&trickle_ms=5&oversize_mb=20",
                              "path=/ad_source.php&stall_after=-1",
                              "path=/ad_source.php&stall_after=5&reset_after=5",
                              "path=/ad_source.php&rebase=banner",
                              "path=/ad_source.php&rebase_to=http://a",
                              "path=/ad_source.php&rebase=,&rebase_to=http://a",
                              "path=/ad_source.php&rebase=ban%22ner&rebase_to=http://a",
                              "path=/ad_source.php&rebase=banner&rebase_to=file:///etc",
                              "path=/ad_source.php&rebase=banner&rebase_to=http://a%22b"}) {
        EXPECT_EQ(httpExchange(adnet.url(std::string("/__fault?") + query)).status, 400) << query;
    }
    // Fault parameters on the ad endpoint are checked as well, and the refused one leaves no state
    // behind for the next request.
    EXPECT_EQ(httpExchange(adnet.adEndpoint() + "?adnet_status=abc").status, 400);
    EXPECT_EQ(httpExchange(adnet.adEndpoint()).status, 200);
}

TEST_F(AdnetControlTest, HostileRequestsGetErrorsAndTheServerCarriesOn) {
    // Encoded dot segments and bare folder paths get 404, while malformed percent escapes in a
    // query are tolerated and answered with 200.
    static const struct {
        const char* path;
        long status;
    } cases[] = {
        {"/no/such/path", 404},
        {"/static/%2e%2e/%2e%2e/ads/text_url.json", 404},
        {"/static/iphone/%2e%2e/../rotation.txt", 404},
        {"/pages/", 404},
        {"/static/iphone/img/", 404},
        {"/__nothing", 404},
        {"/ad_source.php?%zz&&=&a=%", 200},
        {"/suggest?query=%ff%fe", 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(httpExchange(adnet.url(c.path)).status, c.status) << c.path;
    }
    // A 2 MiB body is refused with 413, and the next request shows the server still answering.
    const HttpResult oversized =
        httpExchange(adnet.url("/click/url"), "POST", std::string(2 * 1024 * 1024, 'x'));
    EXPECT_EQ(oversized.status, 413);
    EXPECT_EQ(httpExchange(adnet.adEndpoint()).status, 200);
}

// The catalogue holds a single ad whose {{base}} placeholders the server replaces with its base
// URL.
TEST(AdnetOptionsTest, ServesACatalogueFromAnotherFolderAndWritesALog) {
    TemporaryFolder folder;
    writeFile(folder.path() / "catalog/ads/only.json",
              R"({"6": "url", "jsonp_url": "{{base}}/click/url", "text": "{{base}}"})");
    const fs::path logPath = folder.path() / "adnet.log";
    AdnetProcess adnet((folder.path() / "catalog").string(), logPath.string());
    ASSERT_TRUE(adnet.started());

    const HttpResult ad = httpExchange(adnet.adEndpoint() + "?s=1");
    EXPECT_EQ(ad.header("X-Adnet-Ad"), "only");
    EXPECT_EQ(stringValue(ad.body, "text"), adnet.baseURL());
    EXPECT_EQ(httpExchange(adnet.url("/click/url")).status, 404) << "the folder has no clicks";

    std::ifstream log(logPath);
    std::stringstream lines;
    lines << log.rdbuf();
    // The log has one line per request in order: method, path with its query, and status.
    EXPECT_EQ(lines.str(), "GET /ad_source.php?s=1 200\nGET /click/url 404\n");
}

TEST(AdnetOptionsTest, AFolderWithoutAdsDoesNotStart) {
    TemporaryFolder folder;
    // An empty folder offers no ads, so the process reports that it did not start.
    AdnetProcess adnet(folder.path().string());
    EXPECT_FALSE(adnet.started());
}

}  // namespace
}  // namespace velmo::test
