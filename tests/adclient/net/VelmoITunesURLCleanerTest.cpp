/*
 * Checks the resolver for store links: which links it takes for store links, which of them may
 * redirect and how each is rewritten to the canonical store host, then, against a loopback HTTP
 * server, how it follows redirects and what it reports. An Owner holds the resolver, hears the
 * report through a callback bound to a weak reference, and drops the resolver inside that report.
 * The fixture puts a real clock on the main run loop, resets the Application, records every URL
 * passed to the host's openURL hook and registers redirect chains, a loop, a relative Location and
 * a request that hangs until released. Tests turn the run loop until a report arrives.
 */
#include "adclient/net/VelmoITunesURLCleaner.h"

#include <gtest/gtest.h>

#include <atomic>

#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "tests/support/LoopbackServer.h"

namespace velmo {

namespace {

// Owns a resolver as its users do: holds it until it reports and releases it in the report.
class Owner : public std::enable_shared_from_this<Owner> {
  public:
    // weak_from_this needs the Owner to be held by a shared_ptr, which is why owners are always
    // made with make_shared; the weak binding keeps the resolver from holding its owner alive.
    void resolve(const std::string& url) {
        cleaner = VelmoITunesURLCleaner::create(
            url, kit::bindWeak(weak_from_this(), &Owner::cleanerDidGenerateURL));
    }
    // Resetting cleaner here drops the last reference to the resolver while it is still inside its
    // own report.
    void cleanerDidGenerateURL(VelmoITunesURLCleaner& reporter, const std::string& url) {
        EXPECT_EQ(&reporter, cleaner.get());
        reports.push_back(url);
        cleaner.reset();
    }
    std::shared_ptr<VelmoITunesURLCleaner> cleaner;
    std::vector<std::string> reports;
};

// Scheme and host compare without regard to case, and the port and fragment are dropped. Every
// link, store link or not, is rewritten by putting the canonical host in front of its path and
// query. Look-alike hosts, a store host behind user info and a store host named only in the query
// are not store links, and they count as links that might redirect.
TEST(VelmoITunesURLCleanerLinks, RecognisesRewritesAndTellsWhichLinksMayRedirect) {
    static const struct {
        const char* url;
        bool isStoreLink;
        bool mightRedirect;
        const char* clean;
    } cases[] = {
        {"itms://itunes.apple.com/app/id1?mt=8", true, false,
         "http://itunes.apple.com/app/id1?mt=8"},
        {"http://phobos.apple.com/WebObjects/Buy?id=2#top", true, false,
         "http://itunes.apple.com/WebObjects/Buy?id=2"},
        {"https://AX.ITunes.Apple.com:443/app", true, false, "http://itunes.apple.com/app"},
        {"http://ax.phobos.apple.com", true, false, "http://itunes.apple.com/"},
        {"http://click.linksynergy.com/fs-bin/stat?id=3&u=x", true, true,
         "http://itunes.apple.com/fs-bin/stat?id=3&u=x"},
        {"itms://example.com/app", true, true, "http://itunes.apple.com/app"},
        {"ITMS://itunes.apple.com/app", true, false, "http://itunes.apple.com/app"},
        {"ITMS://example.com/app", false, true, "http://itunes.apple.com/app"},
        {"http://www.example.com/app?x=1", false, true, "http://itunes.apple.com/app?x=1"},
        {"http://user:pw@itunes.apple.com.evil.example/", false, true, "http://itunes.apple.com/"},
        {"http://evil.example/?u=itunes.apple.com", false, true,
         "http://itunes.apple.com/?u=itunes.apple.com"},
        {"not a url", false, true, "http://itunes.apple.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(VelmoITunesURLCleaner::isITunesURL(c.url), c.isStoreLink);
        EXPECT_EQ(VelmoITunesURLCleaner::iTunesURLMightHaveRedirects(c.url), c.mightRedirect);
        EXPECT_EQ(VelmoITunesURLCleaner::cleanITunesURLWithURL(c.url), c.clean);
    }
}

class VelmoITunesURLCleanerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The loopback server answers on its own thread in real time, so the run loop needs a real
        // clock here; the deadline test swaps in a manual one.
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        kit::Application::shared().resetForTesting();
        // Recording openURL lets tests check whether the resolver opened something itself or left
        // that to its owner.
        kit::HostHooks::install(
            {.openURL = [this](const std::string& url) { opened.push_back(url); }});
        auto& http = server.server();
        auto redirect = [](const char* to) {
            return [to](const httplib::Request&, httplib::Response& response) {
                response.set_redirect(to, 302);
            };
        };
        auto page = [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>store</html>", "text/html");
        };
        http.Get("/aff", redirect("/store"));
        http.Get("/a", redirect("/b"));
        http.Get("/b", redirect("/c"));
        // /loop redirects to itself for ever, so only the hop limit ends the chain.
        http.Get("/loop", redirect("/loop"));
        // The relative Location is resolved against /rel1, which gives /rel2?q=1.
        http.Get("/rel1", [](const httplib::Request&, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", "rel2?q=1");
        });
        http.Get("/rel2", redirect("/store"));
        // The redirect goes to a scheme that HTTP cannot fetch.
        http.Get("/to-store-app", redirect("itms://itunes.apple.com/app/id9"));
        http.Get("/store", page);
        http.Get("/c", page);
        http.Get("/plain", page);
        // hanging is set as soon as the request arrives, so tests know that the fetch is in flight
        // before the handler blocks.
        http.Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
            hanging = true;
            server.waitUntilReleased();
            response.set_content("late", "text/plain");
        });
        server.start();
    }
    void TearDown() override {
        kit::HostHooks::install({});
        kit::Application::shared().resetForTesting();
    }

    // The extra short turn after the first report would let a second report show up in the list.
    std::vector<std::string> resolve(const std::string& url) {
        owner->resolve(url);
        kit::RunLoop::main().runUntil([&] { return !owner->reports.empty(); }, 10);
        kit::RunLoop::main().runOnce(0.01);
        return owner->reports;
    }
    std::string storeForm(const std::string& path) { return "http://itunes.apple.com" + path; }

    LoopbackServer server;
    std::atomic<bool> hanging = false;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::vector<std::string> opened;
};

// The report is the last URL that answered with a redirect, rewritten: for /a, then /b, then /c it
// is /b. A link with no redirect is rewritten as it stands, while a chain that ends in an
// unfetchable scheme or runs past the hop limit reports the link exactly as given.
TEST_F(VelmoITunesURLCleanerTest, ReportsTheRewriteOfTheLastHopThatRedirected) {
    static const struct {
        const char* name;
        const char* path;
        const char* reported;  // a path on the canonical host, or "" for the link as given
    } cases[] = {
        {"one hop", "/aff?id=7", "/aff?id=7"},
        {"two hops", "/a", "/b"},
        {"relative Location", "/rel1", "/rel2?q=1"},
        {"no redirect", "/plain?id=5&mt=8", "/plain?id=5&mt=8"},
        {"redirect to a scheme that cannot be fetched", "/to-store-app", ""},
        {"redirect loop past the limit", "/loop", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner = std::make_shared<Owner>();
        std::string link = server.url(c.path);
        EXPECT_EQ(resolve(link),
                  (std::vector<std::string>{*c.reported ? storeForm(c.reported) : link}));
        EXPECT_EQ(owner->cleaner, nullptr);
        EXPECT_TRUE(opened.empty()) << "the resolver's owner opens the result";
    }
    // Only the loop case ever asks for /loop, so counting those requests over all cases measures
    // the hops that were followed.
    size_t loopRequests = 0;
    for (const auto& request : server.requests()) {
        loopRequests += request.path == "/loop";
    }
    // The first request and one per hop followed; the connection may have sent the next before
    // it reported the hop over the limit.
    EXPECT_GE(loopRequests, size_t(VelmoITunesURLCleaner::kMaximumHops + 1));
    EXPECT_LE(loopRequests, size_t(VelmoITunesURLCleaner::kMaximumHops + 2));
}

TEST_F(VelmoITunesURLCleanerTest, ALinkThatCannotBeFetchedIsReportedAsGivenOnALaterTurn) {
    // Port 1 refuses the connection, and an itms link on a host that is not a store host cannot be
    // fetched; either way the report must wait for a later turn of the loop, never come from
    // inside resolve().
    for (std::string link : {"http://127.0.0.1:1/app", "itms://example.com/app"}) {
        SCOPED_TRACE(link);
        owner = std::make_shared<Owner>();
        owner->resolve(link);
        EXPECT_TRUE(owner->reports.empty());
        EXPECT_EQ(resolve(link), (std::vector<std::string>{link}));
    }
}

// A link already on a store host is rewritten and opened through the hook inside resolve(), with
// no request sent and no report made.
TEST_F(VelmoITunesURLCleanerTest, AStoreHostLinkIsOpenedAtOnceWithoutAReport) {
    owner->resolve("itms://itunes.apple.com/app/id1?mt=8");
    EXPECT_EQ(opened, (std::vector<std::string>{"http://itunes.apple.com/app/id1?mt=8"}));
    kit::RunLoop::main().runOnce(0.01);
    EXPECT_TRUE(owner->reports.empty());
    EXPECT_TRUE(server.requests().empty());
}

// The weak pointer shows that the owner held the only reference: dropping the owner destroys the
// resolver. Releasing the server and turning the loop once more lets the server thread finish with
// no callback left to reach the destroyed owner.
TEST_F(VelmoITunesURLCleanerTest, DestroyingTheOwnerStopsTheResolverWithoutAReport) {
    owner->resolve(server.url("/hang"));
    std::weak_ptr<VelmoITunesURLCleaner> cleaner = owner->cleaner;
    kit::RunLoop::main().runUntil([&] { return hanging.load(); }, 5);
    owner.reset();
    EXPECT_TRUE(cleaner.expired());
    server.release();
    kit::RunLoop::main().runOnce(0.05);
}

// On the manual clock nothing is reported one second before kDeadlineSeconds; at the deadline the
// link is reported as given although the request is still held.
TEST_F(VelmoITunesURLCleanerTest, AResolutionPastTheDeadlineReportsTheLinkAsGiven) {
    auto clock = std::make_shared<kit::ManualClock>();
    kit::RunLoop::main().resetForTesting(clock);
    std::string link = server.url("/hang");
    owner->resolve(link);
    kit::RunLoop::main().runUntil([&] { return hanging.load(); }, 5);
    kit::RunLoop::main().advance(VelmoITunesURLCleaner::kDeadlineSeconds - 1);
    EXPECT_TRUE(owner->reports.empty());
    kit::RunLoop::main().advance(1);
    EXPECT_EQ(owner->reports, (std::vector<std::string>{link}));
    server.release();
}

}  // namespace

}  // namespace velmo
