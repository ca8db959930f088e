// Every kind of request the ad client makes, against every network fault: each request ends in
// exactly one outcome (the one its caller defines for a failure, or success when the answer
// arrives in full), no cache keeps a partial file, and nothing is left in flight.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoImageCache.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "tests/support/AdServer.h"
#include "tests/support/FaultServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TemporaryDocuments.h"

namespace {

enum class Kind {
    AdRequest,
    BannerImage,
    ActionIcon,
    BrowserIcon,
    StringsTable,
    ClickReport,
    Pixel
};

const struct {
    Kind kind;
    const char* name;
    const char* path;
} kKinds[] = {
    {Kind::AdRequest, "ad request", "/ad_source.php"},
    {Kind::BannerImage, "banner image", "/images/"},
    {Kind::ActionIcon, "action icon", "/static/iphone/img/"},
    {Kind::BrowserIcon, "browser icon", "/static/iphone/browser/"},
    {Kind::StringsTable, "strings table", "/static/iphone/i18n/"},
    {Kind::ClickReport, "click report", "/click"},
    {Kind::Pixel, "pixel", "/pixel/"},
};

const struct {
    NetworkFault fault;
    const char* name;
} kFaults[] = {
    {NetworkFault::None, "no fault"},
    {NetworkFault::Refused, "refused connection"},
    {NetworkFault::ResetBeforeBody, "reset before the body"},
    {NetworkFault::ResetMidBody, "reset in the body"},
    {NetworkFault::Truncated, "truncated body"},
    {NetworkFault::Stall, "stall past the idle time-out"},
    {NetworkFault::Trickle, "trickle"},
    {NetworkFault::Oversize, "body over the cap"},
    {NetworkFault::RedirectLoop, "redirect loop"},
    {NetworkFault::RedirectToFile, "redirect to file:"},
    {NetworkFault::NoContent, "204"},
    {NetworkFault::NotFound, "404"},
    {NetworkFault::InternalError, "500"},
    {NetworkFault::Unavailable, "503"},
};

constexpr const char* kTable = "\"Ok\" = \"Gut\";\n";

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

class NetworkFaultMatrixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::UserDefaults::standardUserDefaults().setStringArray({"de"}, "AppleLanguages");
        VelmoLocalizer::sharedLocalizer().resetForTesting();
    }
    void TearDown() override {
        ::unsetenv("VELMO_AD_SERVER");
        ::unsetenv("VELMO_STATIC_BASE");
        VelmoLocalizer::sharedLocalizer().resetForTesting();
        kit::UserDefaults::standardUserDefaults().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
    }

    FaultServer::Reply route(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (path == "/ad_source.php") {
            return {200, R"({"6": "url", "18": "go", "banner": ")" + imageBase_ +
                             R"(/images/b.png", "cpm_url": ")" + pixelBase_ +
                             R"(/pixel/c", "jsonp_url": ")" + clickBase_ + R"(/click"})"};
        }
        if (path.rfind("/click", 0) == 0) {
            return {200, R"({"redirect_url": "http://example.test/"})"};
        }
        if (path.rfind("/pixel/", 0) == 0) {
            return {200, ""};
        }
        if (path.rfind("/static/iphone/i18n/", 0) == 0) {
            return {200, kTable};
        }
        return {200, AdServer::pngBytes(4, 4)};
    }

    // Points the client at the server, the faulted kind's address at a closed port when the
    // fault is a refused connection.
    void arrange(Kind kind, NetworkFault fault) {
        std::string closed = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
        auto baseFor = [&](Kind of) {
            return fault == NetworkFault::Refused && kind == of ? closed : server.base();
        };
        ::setenv("VELMO_AD_SERVER", (baseFor(Kind::AdRequest) + "/ad_source.php").c_str(), 1);
        bool staticKind =
            kind == Kind::ActionIcon || kind == Kind::BrowserIcon || kind == Kind::StringsTable;
        ::setenv("VELMO_STATIC_BASE", (staticKind ? baseFor(kind) : server.base()).c_str(), 1);
        {
            std::lock_guard lock(mutex_);
            imageBase_ = baseFor(Kind::BannerImage);
            clickBase_ = baseFor(Kind::ClickReport);
            pixelBase_ = baseFor(Kind::Pixel);
        }
        server.setFault(pathOf(kind), fault == NetworkFault::Refused ? NetworkFault::None : fault);

        TemporaryDocuments::empty(VelmoImageCache::cacheFolder());
        TemporaryDocuments::empty(VelmoLocalizer::cacheFolder());
        // Browser icons are fetched only for the browser-icon kind, and the strings table only
        // for its own kind.
        if (kind != Kind::BrowserIcon) {
            for (auto name : {"back", "back_disable", "forward", "forward_disable"}) {
                VelmoImageCache::sharedCache().storeImageData(AdServer::pngBytes(2, 2), name);
            }
        }
        if (kind != Kind::StringsTable) {
            kit::FileManager::createFileAtPath(
                VelmoLocalizer::sharedLocalizer().stringsPathForLanguage("de"), kTable);
        }
        VelmoLocalizer::sharedLocalizer().resetForTesting();
    }

    static const char* pathOf(Kind kind) {
        for (const auto& k : kKinds) {
            if (k.kind == kind) {
                return k.path;
            }
        }
        return "";
    }

    // Runs the loop, moving virtual time on a little each turn, until `done` holds.
    bool pump(const std::function<bool()>& done) {
        auto& loop = kit::RunLoop::main();
        auto start = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                return false;
            }
            // A stalled answer is waited out in whole seconds of virtual time.
            loop.runOnce(0.005);
            loop.advance(server.isStalling() ? 1.0 : 0.01);
        }
        server.endStalls();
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
    static void expectNoPartialFiles() {
        for (const auto& entry :
             std::filesystem::directory_iterator(VelmoImageCache::cacheFolder())) {
            auto bytes = kit::FileManager::contentsAtPath(entry.path());
            EXPECT_TRUE(bytes && kit::Image::imageWithData(*bytes)) << entry.path();
        }
        for (const auto& entry :
             std::filesystem::directory_iterator(VelmoLocalizer::cacheFolder())) {
            auto bytes = kit::FileManager::contentsAtPath(entry.path());
            EXPECT_TRUE(bytes == kTable || bytes == "") << entry.path();
            EXPECT_EQ(entry.path().filename(), "de.strings");
        }
    }

    void runAdKind(NetworkFault fault, bool arrives) {
        auto ad = startAd();
        ASSERT_TRUE(pump([&] { return outcomes->loaded + outcomes->failed > 0; }));
        EXPECT_EQ(outcomes->loaded, arrives ? 1 : 0);
        EXPECT_EQ(outcomes->failed, arrives ? 0 : 1);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
        (void)fault;
    }

    void runClick(bool arrives) {
        auto ad = startAd();
        ASSERT_TRUE(pump([&] { return outcomes->loaded > 0; }));
        ad->click();
        ASSERT_TRUE(pump([&] { return outcomes->clicked + outcomes->clickFailed > 0; }));
        EXPECT_EQ(outcomes->clicked, arrives ? 1 : 0);
        EXPECT_EQ(outcomes->clickFailed, arrives ? 0 : 1);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
    }

    void runPixel() {
        auto ad = startAd();
        ASSERT_TRUE(pump([&] { return outcomes->loaded > 0; }));
        std::weak_ptr<VelmoAd> weakAd = ad;
        ad->loadAccountingPixel();
        ad.reset();
        // The pixel keeps the ad alive until its one outcome, whatever it is.
        ASSERT_TRUE(pump([&] { return weakAd.expired(); }));
        EXPECT_EQ(outcomes->failed + outcomes->clicked + outcomes->clickFailed, 0);
    }

    void runStrings(NetworkFault fault, bool arrives) {
        auto& localizer = VelmoLocalizer::sharedLocalizer();
        localizer.downloadResourcesIfNecessary();
        ASSERT_TRUE(pump([&] { return localizer.downloadsInFlight() == 0; }));
        auto table = kit::FileManager::contentsAtPath(localizer.stringsPathForLanguage("de"));
        if (arrives) {
            EXPECT_EQ(table, kTable);
        } else if (fault == NetworkFault::NotFound || fault == NetworkFault::NoContent) {
            EXPECT_EQ(table, "") << "the language is marked missing";
        } else {
            EXPECT_FALSE(table) << "a passing failure leaves nothing, so the next start retries";
        }
    }

    FaultServer server{[this](const std::string& path) { return route(path); }};
    std::shared_ptr<PublisherStub> publisher = std::make_shared<PublisherStub>();
    std::shared_ptr<Outcomes> outcomes;
    std::mutex mutex_;
    std::string imageBase_, clickBase_, pixelBase_;
};

TEST_F(NetworkFaultMatrixTest, EveryRequestKindEndsOnceUnderEveryFault) {
    for (const auto& kind : kKinds) {
        for (const auto& fault : kFaults) {
            SCOPED_TRACE(std::string(kind.name) + " / " + fault.name);
            arrange(kind.kind, fault.fault);
            outcomes = std::make_shared<Outcomes>();
            bool arrives =
                fault.fault == NetworkFault::None || fault.fault == NetworkFault::Trickle;
            switch (kind.kind) {
                case Kind::AdRequest:
                case Kind::BannerImage:
                case Kind::ActionIcon:
                case Kind::BrowserIcon:
                    runAdKind(fault.fault, arrives);
                    break;
                case Kind::ClickReport:
                    runClick(arrives);
                    break;
                case Kind::Pixel:
                    runPixel();
                    break;
                case Kind::StringsTable:
                    runStrings(fault.fault, arrives);
                    break;
            }
            expectNoPartialFiles();
            if (fault.fault != NetworkFault::Refused) {
                EXPECT_GE(server.requestsTo(kind.path), 1);
            }
        }
    }
}

}  // namespace
