/*
 * Tests the URL download against a loopback server through Caller, a delegate that counts success
 * and failure callbacks and keeps the last data and error. SetUp registers one route per
 * behaviour: plain JSON, an HTTP error with a body, followed and unfollowed redirects, a slow
 * chunked body, an empty body, a POST echo, a handler that blocks until released, and an oversized
 * body. run() builds a Caller, lets a test adjust it, starts the download and spins the main loop
 * until a callback arrives. The remaining tests check the user agent and the application product
 * token as pure functions of device, locale and bundle data.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "adclient/net/VelmoURLDownload.h"
#include "kit/core/RunLoop.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Spin.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

// A download's delegate: counts the callbacks and may cancel and release the download in them.
class Caller : public std::enable_shared_from_this<Caller> {
  public:
    // Requires the Caller to be owned by a shared_ptr, since shared_from_this() hands the download
    // a pointer to it; configure runs after the delegate is set and before the load begins.
    void start(const std::string& url, std::optional<std::string> body = std::nullopt) {
        download = VelmoURLDownload::create();
        download->setDelegate(shared_from_this(), &Caller::succeeded, &Caller::failed);
        configure(*download);
        download->loadContentsOfURLAtString(url, std::move(body));
    }
    void succeeded(VelmoURLDownload& finished) { finish(finished, successes); }
    void failed(VelmoURLDownload& finished) { finish(finished, failures); }

    // Data and error are read inside the callback; with releaseInCallback set, the download is
    // cancelled, read again and dropped from inside that same callback.
    void finish(VelmoURLDownload& finished, int& counter) {
        ++counter;
        data = finished.data();
        error = finished.error();
        if (releaseInCallback) {
            finished.cancel();
            dataAfterCancel = finished.data();
            download.reset();
        }
    }
    bool done() const { return successes + failures > 0; }

    std::function<void(VelmoURLDownload&)> configure = [](VelmoURLDownload&) {};
    std::shared_ptr<VelmoURLDownload> download;
    bool releaseInCallback = false;
    int successes = 0;
    int failures = 0;
    std::optional<std::string> data;
    // Starts as "unset" rather than nullopt so that a test can tell "read as nullopt after cancel"
    // apart from "never read".
    std::optional<std::string> dataAfterCancel = "unset";
    std::optional<kit::Error> error;
};

class VelmoURLDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        auto& http = server.server();
        http.Get("/ad", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{\"6\":\"url\"}", "application/json");
        });
        http.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here, but a body", "text/plain");
        });
        http.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("redirect body", "text/plain");
            // The 302 carries a body of its own, so a test can check that only the body of the
            // redirect target is delivered.
            response.set_redirect("/ad", 302);
        });
        http.Get("/choices", [](const httplib::Request&, httplib::Response& response) {
            // A 300 with a Location header, used to check that this status is not followed.
            response.set_redirect("/missing", 300);
            response.set_content("choose", "text/plain");
        });
        http.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            // Five 4-byte chunks, 150 ms apart: about 750 ms in all, but no gap reaches a 0.3 s
            // timeout.
            response.set_chunked_content_provider(
                "text/plain", [](size_t, httplib::DataSink& sink) {
                    for (int i = 0; i < 5; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(150));
                        sink.write("part", 4);
                    }
                    sink.done();
                    return true;
                });
        });
        http.Get("/empty", [](const httplib::Request&, httplib::Response& response) {
            response.status = 200;
        });
        http.Post("/click", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.body, "application/json");
        });
        http.Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
            // Blocks the server thread until the test releases it, so the request gets no answer
            // until then.
            server.waitUntilReleased();
            response.set_content("late", "text/plain");
        });
        http.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            // Sends 5 × 1000 = 5000 bytes, twice the 2500-byte cap that one test sets.
            response.set_chunked_content_provider("text/plain",
                                                  [](size_t, httplib::DataSink& sink) {
                                                      std::string piece(1000, 'z');
                                                      for (int i = 0; i < 5; ++i) {
                                                          sink.write(piece.data(), piece.size());
                                                      }
                                                      sink.done();
                                                      return true;
                                                  });
        });
        server.start();
    }

    std::shared_ptr<Caller> run(const std::string& url,
                                std::optional<std::string> body = std::nullopt,
                                std::function<void(Caller&)> prepare = nullptr) {
        auto caller = std::make_shared<Caller>();
        // Runs before start() so that releaseInCallback and configure are already in place when
        // the download begins.
        if (prepare) {
            prepare(*caller);
        }
        caller->start(url, std::move(body));
        kit::RunLoop::main().runUntil([&] { return caller->done(); }, 10);
        // Anything that would arrive late arrives now.
        kit::RunLoop::main().runOnce(0);
        return caller;
    }

    LoopbackServer server;
};

TEST_F(VelmoURLDownloadTest, HTTPErrorFailsOnceWithCodeMinus3) {
    // A 404 fails exactly once with code -3 in the download's error domain and no extra value, and
    // the response body "not here, but a body" is not delivered as data.
    auto caller = run(server.url("/missing"));
    EXPECT_EQ(caller->successes, 0);
    EXPECT_EQ(caller->failures, 1);
    ASSERT_TRUE(caller->error);
    EXPECT_EQ(*caller->error, (kit::Error{"kVelmoURLDownloadErrorDomain", -3, std::nullopt}));
    EXPECT_EQ(caller->data, "");
}

TEST_F(VelmoURLDownloadTest, RedirectDeliversOnlyTheFinalBody) {
    auto caller = run(server.url("/moved"));
    EXPECT_EQ(caller->successes, 1);
    EXPECT_EQ(caller->data, "{\"6\":\"url\"}");
}

TEST_F(VelmoURLDownloadTest, RedirectThatIsNotFollowedSucceedsWithItsOwnBody) {
    // The 300 is not followed: exactly one request reaches the server, and the download succeeds
    // with the 300's own body.
    auto caller = run(server.url("/choices"));
    EXPECT_EQ(caller->successes, 1);
    EXPECT_EQ(caller->failures, 0);
    EXPECT_EQ(caller->data, "choose");
    ASSERT_EQ(server.requests().size(), 1u);
}

TEST_F(VelmoURLDownloadTest, EmptyBodySucceedsWithEmptyData) {
    auto caller = run(server.url("/empty"));
    EXPECT_EQ(caller->successes, 1);
    EXPECT_EQ(caller->data, "");
    EXPECT_FALSE(caller->error);
}

TEST_F(VelmoURLDownloadTest, LoadsTheTrimmedURL) {
    // Leading and trailing spaces, tab, ideographic space, no-break space, CR, LF and line
    // separator are all stripped, both from the loaded URL and from the URL shown in the
    // description.
    auto caller = run("  \t\u3000" + server.url("/ad") + "\u00A0\r\n\u2028");
    EXPECT_EQ(caller->successes, 1);
    EXPECT_EQ(caller->download->targetURL(), server.url("/ad"));
    EXPECT_NE(caller->download->description().find(" url:" + server.url("/ad") + ">"),
              std::string::npos);
}

TEST_F(VelmoURLDownloadTest, BodyMakesAPostWithThatExactBody) {
    // The explicit length keeps bytes a C string would drop: 32 bytes of JSON, an embedded NUL,
    // "tail", and the literal's own closing NUL.
    std::string body("{\"interactions\":[\"1,10,20,0.5\"]}\0tail", 38);
    auto caller = run(server.url("/click"), body);
    EXPECT_EQ(caller->successes, 1);
    EXPECT_EQ(caller->data, body);
    // A following load without a body must be a GET with an empty body, so the POST setting does
    // not carry over.
    auto get = run(server.url("/ad"));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(VelmoURLDownloadTest, SendsTheClientHeaders) {
    for (bool hasIdentifier : {true, false}) {
        SCOPED_TRACE(hasIdentifier);
        std::optional<std::string> identifier;
        if (hasIdentifier) {
            // A 40-character identifier; in the second pass it is absent, and the header must be
            // absent too.
            identifier = std::string(40, 'a');
        }
        kit::Device::setCurrentDeviceForTesting(
            kit::Device({"PC", "Linux", "6.1.0", "x86_64", identifier}));
        run(server.url("/ad"));
        ASSERT_FALSE(server.requests().empty());
        auto request = server.requests().back();
        EXPECT_EQ(request.headers.count("User-Agent"), 1u);
        auto agent = request.headers.find("User-Agent");
        ASSERT_NE(agent, request.headers.end());
        // The header appears once and matches the process-wide user agent exactly.
        EXPECT_EQ(agent->second, VelmoURLDownload::userAgent());
        auto sentIdentifier = request.headers.find("X-VELMO-ISU");
        EXPECT_EQ(sentIdentifier != request.headers.end(), hasIdentifier);
        if (hasIdentifier && sentIdentifier != request.headers.end()) {
            EXPECT_EQ(sentIdentifier->second, *identifier);
        }
    }
}

TEST_F(VelmoURLDownloadTest, CancelAndReleaseInsideEitherCallback) {
    for (const char* path : {"/ad", "/missing"}) {
        SCOPED_TRACE(path);
        auto caller = run(server.url(path), std::nullopt,
                          [](Caller& caller) { caller.releaseInCallback = true; });
        EXPECT_EQ(caller->successes + caller->failures, 1);
        EXPECT_FALSE(caller->download);
        // Cancelling drops any data: after the cancel, the download reports nullopt rather than
        // its body.
        EXPECT_FALSE(caller->dataAfterCancel) << "no data after cancel";
    }
}

TEST_F(VelmoURLDownloadTest, ReleasedDelegateHearsNothing) {
    auto caller = std::make_shared<Caller>();
    caller->start(server.url("/ad"));
    auto download = caller->download;
    std::weak_ptr<Caller> weakCaller = caller;
    // Only the weak pointer remains, so the test can check that the running download does not keep
    // its delegate alive.
    caller.reset();
    kit::RunLoop::main().runUntil([&] { return !server.requests().empty(); }, 10);
    spin(0.2);
    EXPECT_TRUE(weakCaller.expired());
    // Even with no delegate left, the download still finishes and keeps the body.
    EXPECT_EQ(download->data(), "{\"6\":\"url\"}") << "the download itself finished";
}

TEST_F(VelmoURLDownloadTest, SecondLoadReplacesTheFirstWithoutACallback) {
    auto caller = std::make_shared<Caller>();
    caller->start(server.url("/hang"));
    // Replaces the /hang load on the same object before it answers; only the /ad result may reach
    // the delegate.
    caller->download->loadContentsOfURLAtString(server.url("/ad"));
    kit::RunLoop::main().runUntil([&] { return caller->done(); }, 10);
    // Unblocks the /hang handler; the spin that follows gives any late result of the replaced load
    // a chance to show up as an extra callback.
    server.release();
    spin(0.2);
    EXPECT_EQ(caller->successes, 1);
    EXPECT_EQ(caller->failures, 0);
    EXPECT_EQ(caller->data, "{\"6\":\"url\"}");
    EXPECT_EQ(caller->download->targetURL(), server.url("/ad"));
}

TEST_F(VelmoURLDownloadTest, TimeOutFailsWithCodeMinus4) {
    // The /hang route is never released in this test, so only the 0.3 s timeout can end the
    // download.
    auto caller = run(server.url("/hang"), std::nullopt, [](Caller& caller) {
        caller.configure = [](VelmoURLDownload& download) { download.setTimeoutInterval(0.3); };
    });
    EXPECT_EQ(caller->successes, 0);
    EXPECT_EQ(caller->failures, 1);
    ASSERT_TRUE(caller->error);
    EXPECT_EQ(caller->error->code, -4);
}

TEST_F(VelmoURLDownloadTest, SlowBodyThatKeepsArrivingDoesNotTimeOut) {
    // The body takes about 750 ms in total, yet the test expects success, so the 0.3 s limit may
    // not pass between chunks, not over the whole body.
    auto caller = run(server.url("/slow"), std::nullopt, [](Caller& caller) {
        caller.configure = [](VelmoURLDownload& download) { download.setTimeoutInterval(0.3); };
    });
    EXPECT_EQ(caller->failures, 0);
    EXPECT_EQ(caller->successes, 1);
    EXPECT_EQ(caller->data, "partpartpartpartpart");
}

TEST_F(VelmoURLDownloadTest, BodyOverTheCapFailsAndKeepsNothing) {
    auto caller = run(server.url("/big"), std::nullopt, [](Caller& caller) {
        // The 5000-byte body crosses the 2500-byte cap, and the test expects a failure with code
        // -4 and empty data, not a truncated body.
        caller.configure = [](VelmoURLDownload& download) { download.setMaximumBodySize(2500); };
    });
    EXPECT_EQ(caller->successes, 0);
    EXPECT_EQ(caller->failures, 1);
    ASSERT_TRUE(caller->error);
    EXPECT_EQ(caller->error->code, -4);
    EXPECT_EQ(caller->data, "");
}

TEST_F(VelmoURLDownloadTest, SetUpFailuresArriveOnTheNextTurn) {
    static const struct {
        const char* url;
        int code;
    } cases[] = {
        {"not a url", -1},
        {"", -1},
        {"http://exa mple.com/", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto caller = std::make_shared<Caller>();
        caller->releaseInCallback = true;
        caller->start(c.url);
        // A URL that cannot be set up must not fail inside the load call; the failure comes on the
        // next loop turn, here forced by advance(0).
        EXPECT_EQ(caller->failures, 0) << "not inside the load call";
        kit::RunLoop::main().advance(0);
        EXPECT_EQ(caller->failures, 1);
        ASSERT_TRUE(caller->error);
        EXPECT_EQ(caller->error->code, c.code);
    }
}

TEST_F(VelmoURLDownloadTest, ConnectionFailureIsCodeMinus4) {
    // Nothing listens on this port; a refused connection must fail with -4, the same code as a
    // timeout.
    auto caller = run("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/");
    EXPECT_EQ(caller->failures, 1);
    ASSERT_TRUE(caller->error);
    EXPECT_EQ(caller->error->code, -4);
}

TEST(VelmoUserAgentTest, FormatsTheDeviceAndLocale) {
    static const struct {
        kit::Device::Description device;
        std::optional<std::string> locale;
        const char* agent;
    } cases[] = {
        {{"iPhone", "iPhone OS", "3.0", "iPhone1,2", std::nullopt},
         "en_US",
         "Mozilla/5.0 (iPhone; U; CPU iPhone OS 3_0 like Mac OS X; HW iPhone1,2; en_us) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (Velmo-iSDK-20090609)"},
        {{"PC", "Linux", "6.1.12", "x86_64", std::nullopt},
         std::nullopt,
         "Mozilla/5.0 (PC; U; CPU Linux 6_1_12 like Mac OS X; HW x86_64; en_us) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (Velmo-iSDK-20090609)"},
        {{"PC", "Linux", "6.1", "aarch64", std::nullopt},
         "de_DE",
         "Mozilla/5.0 (PC; U; CPU Linux 6_1 like Mac OS X; HW aarch64; de_de) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (Velmo-iSDK-20090609)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent);
        // Dots in the OS version become underscores (3.0 gives 3_0, 6.1.12 gives 6_1_12), the
        // locale is lowercased (de_DE gives de_de), and a missing locale gives en_us.
        EXPECT_EQ(VelmoURLDownload::userAgentForDevice(kit::Device(c.device), c.locale), c.agent);
    }
}

TEST(VelmoUserAgentTest, EndsWithTheApplicationsIdentifierAndVersion) {
    static const struct {
        kit::Bundle::InfoDictionary info;
        const char* token;
    } cases[] = {
        {{{"CFBundleIdentifier", "com.example.BannerDemo"}, {"CFBundleVersion", "2.1"}},
         " com.example.BannerDemo/2.1"},
        {{{"CFBundleIdentifier", "com.example.BannerDemo"}}, " com.example.BannerDemo"},
        {{{"CFBundleIdentifier", "com.example.BannerDemo"}, {"CFBundleVersion", ""}},
         " com.example.BannerDemo"},
        {{{"CFBundleVersion", "2.1"}}, ""},
        {{{"CFBundleIdentifier", ""}, {"CFBundleVersion", "2.1"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(VelmoURLDownload::applicationProductToken(kit::Bundle(c.info)), c.token);
    }
    // The process-wide user agent must end with the main bundle's token, which may itself be
    // empty.
    EXPECT_TRUE(VelmoURLDownload::userAgent().ends_with(
        VelmoURLDownload::applicationProductToken(kit::Bundle::mainBundle())));
}

}  // namespace

}  // namespace velmo
