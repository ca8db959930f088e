// Every kind of request the ad client makes, against every network fault the local ad network
// injects: each request ends in exactly one outcome (the one its caller defines for a failure,
// or success when the answer arrives in full), no cache keeps a partial file, and nothing is
// left in flight.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoImageCache.h"
#include "adclient/net/VelmoLocalizer.h"
#include "adclient/net/VelmoURLDownload.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "tests/support/EmulatorSuite.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

using velmo::test::httpExchange;

enum class Kind {
    AdRequest,
    BannerImage,
    ActionIcon,
    BrowserIcon,
    StringsTable,
    ClickReport,
    Pixel
};

// The ad every case is served: a banner image, the "url" action icon, a click report and two
// pixels, all on the emulator.
constexpr const char* kAdName = "banner_url";

struct KindCase {
    Kind kind;
    const char* name;
    const char* faultPath;  // the emulator's fault path: exact, or a prefix ending in "*"
    const char* members;    // the ad's members that hold the kind's address; "" when configured
};

const KindCase kKinds[] = {
    {Kind::AdRequest, "ad request", "/ad_source.php", ""},
    {Kind::BannerImage, "banner image", "/static/iphone/img/banner_web.png", "banner"},
    {Kind::ActionIcon, "action icon", "/static/iphone/img/url.png", ""},
    {Kind::BrowserIcon, "browser icon", "/static/iphone/browser/*", ""},
    {Kind::StringsTable, "strings table", "/static/iphone/i18n/*", ""},
    {Kind::ClickReport, "click report", "/click/*", "jsonp_url"},
    {Kind::Pixel, "pixel", "/pixel/*", "cpm_url,tracking_pixel"},
};

struct FaultCase {
    const char* name;
    const char* settings;     // the emulator's fault keys; "" for none
    bool refused = false;     // the kind's address is a loopback port nothing listens on
    bool stalls = false;      // the answer is held until the client gives up
    bool arrives = false;     // the answer arrives whole
    bool emptyTable = false;  // the strings table is kept empty: the language is missing for good
    int downloadError = 0;    // the download's error code; 0 when it succeeds
};

const FaultCase kFaults[] = {
    {.name = "no fault", .settings = "", .arrives = true},
    {.name = "delayed answer", .settings = "delay_ms=30", .arrives = true},
    {.name = "trickle", .settings = "trickle_ms=2", .arrives = true},
    {.name = "refused connection", .settings = "", .refused = true, .downloadError = -4},
    {.name = "reset before the answer", .settings = "reset=1", .downloadError = -4},
    {.name = "reset before the body", .settings = "reset_after=0", .downloadError = -4},
    {.name = "reset in the body", .settings = "reset_after=10", .downloadError = -4},
    {.name = "truncated body", .settings = "body=truncated", .downloadError = -4},
    {.name = "stall past the idle time-out",
     .settings = "stall_after=1",
     .stalls = true,
     .downloadError = -4},
    {.name = "body over the cap", .settings = "oversize_mb=17", .downloadError = -4},
    {.name = "redirect loop", .settings = "redirect=loop", .downloadError = -4},
    {.name = "redirect to file:", .settings = "redirect=file", .downloadError = -4},
    {.name = "redirect whose body is over the cap",
     .settings = "redirect=loop&oversize_mb=17",
     .downloadError = -4},
    {.name = "empty body", .settings = "body=empty", .emptyTable = true},
    {.name = "204", .settings = "status=204", .emptyTable = true},
    {.name = "404", .settings = "status=404", .emptyTable = true, .downloadError = -3},
    {.name = "410", .settings = "status=410", .emptyTable = true, .downloadError = -3},
    {.name = "500", .settings = "status=500", .downloadError = -3},
    {.name = "503", .settings = "status=503", .downloadError = -3},
};

class PublisherStub : public VelmoDelegate {
  public:
    std::optional<std::string> publisherId() override { return "a1b2c3d4e5f6071"; }
};

class Outcomes : public VelmoAdDelegate {
  public:
    kit::Size adSize() override { return {320, 48}; }
    void adDidLoad(VelmoAd&) override { ++loaded; }
    void adDidFailToLoad(VelmoAd&) override { ++failed; }
    void clickDidSucceed(VelmoAd&, const std::optional<kit::Value>&) override { ++clicked; }
    void clickDidFail(VelmoAd&) override { ++clickFailed; }
    int loaded = 0, failed = 0, clicked = 0, clickFailed = 0;
};

// The delegate of one download: what ended it, and how often.
class DownloadOutcome : public std::enable_shared_from_this<DownloadOutcome> {
  public:
    void start(const std::string& url) {
        download_ = VelmoURLDownload::create();
        download_->setDelegate(shared_from_this(), &DownloadOutcome::succeeded,
                               &DownloadOutcome::failed);
        download_->loadContentsOfURLAtString(url);
    }
    void succeeded(VelmoURLDownload& download) { finish(download, successes); }
    void failed(VelmoURLDownload& download) { finish(download, failures); }

    int successes = 0, failures = 0;
    std::optional<std::string> data;
    std::optional<kit::Error> error;

  private:
    void finish(VelmoURLDownload& download, int& counter) {
        ++counter;
        data = download.data();
        error = download.error();
        download.cancel();
    }

    std::shared_ptr<VelmoURLDownload> download_;
};

std::string withoutStar(const std::string& path) {
    return path.ends_with('*') ? path.substr(0, path.size() - 1) : path;
}

class NetworkFaultMatrixTest : public velmo::test::EmulatorSuite {
  protected:
    void SetUp() override {
        startTest(std::make_shared<kit::ManualClock>(), "de");
        if (HasFatalFailure()) {
            return;
        }
        VelmoLocalizer::sharedLocalizer().resetForTesting();
        stringsTable_ = httpExchange(adnet.url(stringsTablePath())).body;
        ASSERT_FALSE(stringsTable_.empty());
        for (auto name : VelmoAdNetwork::kBrowserIconNames) {
            const std::string path = std::string(VelmoAdNetwork::kBrowserIconPath) +
                                     std::string(name) +
                                     std::string(VelmoAdNetwork::kImageExtension);
            browserIcons_.emplace_back(name, httpExchange(adnet.url(path)).body);
        }
    }
    static std::string stringsTablePath() {
        return std::string(VelmoAdNetwork::kStringsTablePath) + "de" +
               std::string(VelmoAdNetwork::kStringsTableExtension);
    }

    // Points the client at the emulator and injects the fault into the kind's requests; a
    // refused connection points the kind's address at a closed loopback port instead.
    void arrange(const KindCase& kind, const FaultCase& fault) {
        ASSERT_TRUE(adnet.reset());
        ASSERT_TRUE(adnet.chooseNextAds({kAdName}));
        const std::string closed = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
        const bool staticKind = kind.kind == Kind::ActionIcon || kind.kind == Kind::BrowserIcon ||
                                kind.kind == Kind::StringsTable;
        const bool refusedAdServer = fault.refused && kind.kind == Kind::AdRequest;
        const bool refusedStatic = fault.refused && staticKind;
        std::string endpoint = refusedAdServer ? closed : adnet.baseURL();
        endpoint += VelmoAdNetwork::kAdServerPath;
        VelmoView::setAdServerEndpoint(endpoint);
        VelmoView::setStaticContentBase(refusedStatic ? closed : adnet.baseURL());
        if (fault.refused && *kind.members != '\0') {
            ASSERT_TRUE(adnet.injectFault(
                VelmoAdNetwork::kAdServerPath.data(),
                std::string("rebase=") + kind.members + "&rebase_to=" + closed + "&count=1"));
        } else if (*fault.settings != '\0') {
            ASSERT_TRUE(adnet.injectFault(kind.faultPath, fault.settings));
        }
        prepareCaches(kind.kind);
    }

    // Empties the caches, then keeps the browser icons and the strings table the other kinds do
    // not fetch, so that each case makes only the requests its kind needs.
    void prepareCaches(Kind kind) {
        TemporaryDocuments::empty(VelmoImageCache::cacheFolder());
        TemporaryDocuments::empty(VelmoLocalizer::cacheFolder());
        if (kind != Kind::BrowserIcon) {
            for (const auto& [name, bytes] : browserIcons_) {
                VelmoImageCache::sharedCache().storeImageData(bytes, name);
            }
        }
        if (kind != Kind::StringsTable) {
            kit::FileManager::createFileAtPath(
                VelmoLocalizer::sharedLocalizer().stringsPathForLanguage("de"), stringsTable_);
        }
        VelmoLocalizer::sharedLocalizer().resetForTesting();
    }

    // Runs the loop, moving virtual time on a little each turn, until `done` holds. Once a
    // stalled request has reached the emulator, virtual time moves in whole seconds, so the
    // client's idle time-out passes while the emulator holds the answer.
    bool pump(const std::function<bool()>& done, const std::string& stalledPath = "") {
        auto& loop = kit::RunLoop::main();
        const auto start = std::chrono::steady_clock::now();
        bool stalling = false;
        while (!done()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                return false;
            }
            stalling = stalling || (!stalledPath.empty() && !adnet.requestsTo(stalledPath).empty());
            loop.runOnce(0.005);
            loop.advance(stalling ? 1.0 : 0.01);
        }
        // Anything that would arrive late arrives now.
        for (int i = 0; i < 5; ++i) {
            loop.runOnce(0.001);
            loop.advance(0.01);
        }
        return true;
    }

    std::shared_ptr<VelmoAd> startAd() {
        auto ad = VelmoAd::create(VelmoAd::kBarFormat);
        ad->setDelegate(publisher);
        ad->setAdDelegate(outcomes);
        ad->request();
        return ad;
    }

    // Every file in the caches is whole: a decodable image, or the table, or the empty marker.
    void expectNoPartialFiles() {
        for (const auto& entry :
             std::filesystem::directory_iterator(VelmoImageCache::cacheFolder())) {
            auto bytes = kit::FileManager::contentsAtPath(entry.path());
            EXPECT_TRUE(bytes && kit::Image::imageWithData(*bytes)) << entry.path();
        }
        for (const auto& entry :
             std::filesystem::directory_iterator(VelmoLocalizer::cacheFolder())) {
            auto bytes = kit::FileManager::contentsAtPath(entry.path());
            EXPECT_TRUE(bytes == stringsTable_ || bytes == "") << entry.path();
            EXPECT_EQ(entry.path().filename(), "de.strings");
        }
    }

    void runAdKind(bool arrives, const std::string& stalledPath) {
        auto ad = startAd();
        ASSERT_TRUE(pump([&] { return outcomes->loaded + outcomes->failed > 0; }, stalledPath));
        EXPECT_EQ(outcomes->loaded, arrives ? 1 : 0);
        EXPECT_EQ(outcomes->failed, arrives ? 0 : 1);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
    }

    void runClick(bool arrives, const std::string& stalledPath) {
        auto ad = startAd();
        ASSERT_TRUE(pump([&] { return outcomes->loaded > 0; }));
        ad->click();
        ASSERT_TRUE(
            pump([&] { return outcomes->clicked + outcomes->clickFailed > 0; }, stalledPath));
        EXPECT_EQ(outcomes->clicked, arrives ? 1 : 0);
        EXPECT_EQ(outcomes->clickFailed, arrives ? 0 : 1);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
    }

    void runPixel(const std::string& stalledPath) {
        auto ad = startAd();
        ASSERT_TRUE(pump([&] { return outcomes->loaded > 0; }));
        std::weak_ptr<VelmoAd> weakAd = ad;
        ad->loadAccountingPixel();
        ad.reset();
        // The pixels keep the ad alive until each has its one outcome, whatever it is.
        ASSERT_TRUE(pump([&] { return weakAd.expired(); }, stalledPath));
        EXPECT_EQ(outcomes->failed + outcomes->clicked + outcomes->clickFailed, 0);
    }

    void runStrings(bool arrives, bool emptyTable, const std::string& stalledPath) {
        auto& localizer = VelmoLocalizer::sharedLocalizer();
        localizer.downloadResourcesIfNecessary();
        ASSERT_TRUE(pump([&] { return localizer.downloadsInFlight() == 0; }, stalledPath));
        auto table = kit::FileManager::contentsAtPath(localizer.stringsPathForLanguage("de"));
        if (arrives) {
            EXPECT_EQ(table, stringsTable_);
        } else if (emptyTable) {
            EXPECT_EQ(table, "") << "the language is marked missing";
        } else {
            EXPECT_FALSE(table) << "a passing failure leaves nothing, so the next start retries";
        }
    }

    std::shared_ptr<PublisherStub> publisher = std::make_shared<PublisherStub>();
    std::shared_ptr<Outcomes> outcomes;
    std::string stringsTable_;
    std::vector<std::pair<std::string, std::string>> browserIcons_;
};

TEST_F(NetworkFaultMatrixTest, EveryRequestKindEndsOnceUnderEveryFault) {
    for (const auto& kind : kKinds) {
        for (const auto& fault : kFaults) {
            SCOPED_TRACE(std::string(kind.name) + " / " + fault.name);
            arrange(kind, fault);
            outcomes = std::make_shared<Outcomes>();
            const std::string kindPath = withoutStar(kind.faultPath);
            const std::string stalledPath = fault.stalls ? kindPath : "";
            switch (kind.kind) {
                case Kind::AdRequest:
                case Kind::BannerImage:
                case Kind::ActionIcon:
                case Kind::BrowserIcon:
                    runAdKind(fault.arrives, stalledPath);
                    break;
                case Kind::ClickReport:
                    runClick(fault.arrives, stalledPath);
                    break;
                case Kind::Pixel:
                    runPixel(stalledPath);
                    break;
                case Kind::StringsTable:
                    runStrings(fault.arrives, fault.emptyTable, stalledPath);
                    break;
            }
            expectNoPartialFiles();
            const size_t reached = adnet.requestsTo(kindPath).size();
            if (fault.refused) {
                EXPECT_EQ(reached, 0u) << "the request went to the closed port";
            } else {
                EXPECT_GE(reached, 1u);
            }
        }
    }
}

// Under the callers, each fault ends the download itself once, with the error its cause names:
// -3 for an error status (and no data), -4 for a failed connection (with at most what arrived).
TEST_F(NetworkFaultMatrixTest, EveryFaultEndsADownloadOnceWithTheErrorOfItsCause) {
    const KindCase& banner = kKinds[1];
    ASSERT_EQ(banner.kind, Kind::BannerImage);
    const std::string whole = httpExchange(adnet.url(banner.faultPath)).body;
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        ASSERT_TRUE(adnet.reset());
        const std::string closed = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
        if (*fault.settings != '\0') {
            ASSERT_TRUE(adnet.injectFault(banner.faultPath, fault.settings));
        }
        auto outcome = std::make_shared<DownloadOutcome>();
        outcome->start((fault.refused ? closed : adnet.baseURL()) + banner.faultPath);
        ASSERT_TRUE(pump([&] { return outcome->successes + outcome->failures > 0; },
                         fault.stalls ? banner.faultPath : ""));
        EXPECT_EQ(outcome->successes + outcome->failures, 1);
        if (fault.downloadError == 0) {
            EXPECT_EQ(outcome->successes, 1);
            EXPECT_EQ(outcome->data, fault.arrives ? whole : "");
            continue;
        }
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(*outcome->error,
                  (kit::Error{"kVelmoURLDownloadErrorDomain", fault.downloadError, std::nullopt}));
        ASSERT_TRUE(outcome->data);
        if (fault.downloadError == -3) {
            EXPECT_EQ(outcome->data, "");
        } else {
            EXPECT_TRUE(whole.starts_with(*outcome->data) && outcome->data->size() < whole.size())
                << "only what arrived: " << outcome->data->size() << " bytes";
        }
    }
}

}  // namespace

}  // namespace velmo
