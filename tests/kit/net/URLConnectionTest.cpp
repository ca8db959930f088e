#include <curl/curl.h>
#include <gtest/gtest.h>

#include "kit/core/RunLoop.h"
#include "kit/net/URLConnection.h"
#include "tests/support/LoopbackServer.h"

namespace {

// Records every event; can cancel and release its connection inside a chosen event.
class RecordingDelegate : public kit::URLConnectionDelegate {
  public:
    void connectionWillRedirect(kit::URLConnection& connection, int status,
                                const std::string& url) override {
        log.push_back("redirect " + std::to_string(status) + " " + url);
        maybeRelease(connection, "redirect");
    }
    void connectionDidReceiveResponse(kit::URLConnection& connection,
                                      const kit::URLResponse& response) override {
        log.push_back("response " + std::to_string(response.statusCode) + " " + response.url);
        maybeRelease(connection, "response");
    }
    void connectionDidReceiveData(kit::URLConnection& connection, std::string_view data) override {
        body.append(data);
        maybeRelease(connection, "data");
    }
    void connectionDidFailWithError(kit::URLConnection&, const kit::Error& error) override {
        log.push_back("failure " + std::to_string(error.code));
        done = true;
    }
    void connectionDidFinishLoading(kit::URLConnection&) override {
        log.push_back("finished");
        done = true;
    }

    void maybeRelease(kit::URLConnection& connection, const char* event) {
        if (releaseOn == event) {
            connection.cancel();
            owned.reset();
            done = true;
        }
    }

    std::shared_ptr<kit::URLConnection> owned;
    std::string releaseOn;
    std::vector<std::string> log;
    std::string body;
    bool done = false;
};

class URLConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        server.server().Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        server.server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/text", 302);
        });
        server.server().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop", 302);
        });
        server.server().Get("/choices", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/missing", 300);
            response.set_content("choose", "text/plain");
        });
        server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
        });
        for (int status : {301, 302, 303, 307, 308}) {
            server.server().Post("/" + std::to_string(status),
                                 [status](const httplib::Request&, httplib::Response& response) {
                                     response.set_redirect("/echo", status);
                                 });
        }
        auto echo = [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method + ":" + request.body, "text/plain");
        };
        server.server().Get("/echo", echo);
        server.server().Post("/echo", echo);
        server.server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(4096, 'x'), "text/plain");
        });
        server.server().Get("/big-chunked",
                            [](const httplib::Request&, httplib::Response& response) {
                                response.set_chunked_content_provider(
                                    "text/plain", [](size_t, httplib::DataSink& sink) {
                                        std::string piece(1024, 'y');
                                        for (int i = 0; i < 4; ++i) {
                                            sink.write(piece.data(), piece.size());
                                        }
                                        sink.done();
                                        return true;
                                    });
                            });
        server.server().Get("/moved-with-big-body",
                            [](const httplib::Request&, httplib::Response& response) {
                                response.set_redirect("/text", 302);
                                response.set_chunked_content_provider(
                                    "text/plain", [](size_t, httplib::DataSink& sink) {
                                        std::string piece(1024, 'z');
                                        for (int i = 0; i < 4; ++i) {
                                            sink.write(piece.data(), piece.size());
                                        }
                                        sink.done();
                                        return true;
                                    });
                            });
        server.server().Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain",
                                                  [this](size_t, httplib::DataSink& sink) {
                                                      sink.write("first", 5);
                                                      server.waitUntilReleased();
                                                      sink.done();
                                                      return true;
                                                  });
        });
        server.server().Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
            server.waitUntilReleased();
            response.set_content("late", "text/plain");
        });
        server.start();
    }

    std::shared_ptr<RecordingDelegate> load(kit::URLRequest request) {
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->owned = kit::URLConnection::create(std::move(request), delegate);
        EXPECT_TRUE(delegate->owned);
        kit::RunLoop::main().runUntil([&] { return delegate->done; }, 10);
        return delegate;
    }

    kit::URLRequest requestFor(const std::string& url) {
        auto parsed = kit::URL::URLWithString(url);
        EXPECT_TRUE(parsed) << url;
        return kit::URLRequest(*parsed);
    }

    LoopbackServer server;
};

TEST_F(URLConnectionTest, ReportsRedirectHopsThenTheFinalResponse) {
    auto delegate = load(requestFor(server.url("/moved")));
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"redirect 302 " + server.url("/text"),
                                        "response 200 " + server.url("/text"), "finished"}));
    EXPECT_EQ(delegate->body, "hello");
}

TEST_F(URLConnectionTest, OtherRedirectIsTheFinalResponse) {
    auto delegate = load(requestFor(server.url("/choices")));
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"response 300 " + server.url("/choices"), "finished"}));
    EXPECT_EQ(delegate->body, "choose");
    EXPECT_EQ(server.requests().size(), 1u) << "the Location is not followed";
}

TEST_F(URLConnectionTest, PostFollowsRedirectsAsGetOrKeepsItsMethodAndBody) {
    static const struct {
        const char* status;
        const char* received;
    } cases[] = {
        {"301", "GET:"}, {"302", "GET:"}, {"303", "GET:"}, {"307", "POST:b"}, {"308", "POST:b"},
    };
    std::string echo = server.url("/echo");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto request = requestFor(server.url("/" + std::string(c.status)));
        request.method = "POST";
        request.body = "b";
        auto delegate = load(std::move(request));
        EXPECT_EQ(delegate->log,
                  (std::vector<std::string>{"redirect " + std::string(c.status) + " " + echo,
                                            "response 200 " + echo, "finished"}));
        EXPECT_EQ(delegate->body, c.received);
    }
}

TEST_F(URLConnectionTest, FailsWithTheURLLoadingCodes) {
    static const struct {
        const char* name;
        std::string url;
        double timeout;
        size_t cap;
        int code;
    } cases[] = {
        {"cannot connect", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/", 60,
         kit::kDefaultMaximumBodySize, kit::URLErrorCannotConnectToHost},
        {"unsupported scheme", "ftp://127.0.0.1/x", 60, kit::kDefaultMaximumBodySize,
         kit::URLErrorUnsupportedURL},
        {"time-out", server.url("/hang"), 0.3, kit::kDefaultMaximumBodySize, kit::URLErrorTimedOut},
        {"body that stops arriving", server.url("/stall"), 0.3, kit::kDefaultMaximumBodySize,
         kit::URLErrorTimedOut},
        {"too many redirects", server.url("/loop"), 60, kit::kDefaultMaximumBodySize,
         kit::URLErrorHTTPTooManyRedirects},
        {"body over the cap", server.url("/big"), 60, 1000, kit::URLErrorDataLengthExceedsMaximum},
        {"chunked body over the cap", server.url("/big-chunked"), 60, 1000,
         kit::URLErrorDataLengthExceedsMaximum},
        {"redirect body over the cap", server.url("/moved-with-big-body"), 60, 1000,
         kit::URLErrorDataLengthExceedsMaximum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = requestFor(c.url);
        request.timeoutInterval = c.timeout;
        request.maximumBodySize = c.cap;
        auto delegate = load(std::move(request));
        ASSERT_FALSE(delegate->log.empty());
        EXPECT_EQ(delegate->log.back(), "failure " + std::to_string(c.code));
        EXPECT_LE(delegate->body.size(), c.cap);
    }
}

TEST_F(URLConnectionTest, BodyExactlyAtTheCapIsAccepted) {
    auto request = requestFor(server.url("/big"));
    request.maximumBodySize = 4096;
    auto delegate = load(std::move(request));
    EXPECT_EQ(delegate->log.back(), "finished");
    EXPECT_EQ(delegate->body.size(), 4096u);
}

TEST_F(URLConnectionTest, DelegateMayCancelAndReleaseInsideAnyEvent) {
    static const struct {
        const char* event;
        const char* path;
        const char* lastLogged;
    } cases[] = {
        {"redirect", "/moved", "redirect"},
        {"response", "/big", "response"},
        {"data", "/big", "response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->releaseOn = c.event;
        delegate->owned = kit::URLConnection::create(requestFor(server.url(c.path)), delegate);
        kit::RunLoop::main().runUntil([&] { return delegate->done; }, 10);
        EXPECT_FALSE(delegate->owned);
        kit::RunLoop::main().runUntil([] { return false; }, 0.1);
        EXPECT_EQ(delegate->log.back().rfind(c.lastLogged, 0), 0u) << "nothing after the release";
    }
}

TEST_F(URLConnectionTest, NothingReachesAReleasedDelegateOrComesFromAReleasedConnection) {
    auto gone = std::make_shared<RecordingDelegate>();
    auto orphan = kit::URLConnection::create(requestFor(server.url("/text")), gone);
    gone.reset();
    auto silent = std::make_shared<RecordingDelegate>();
    EXPECT_TRUE(kit::URLConnection::create(requestFor(server.url("/text")), silent));
    kit::RunLoop::main().runUntil([&] { return !server.requests().empty(); }, 10);
    kit::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(silent->log.empty());
}

TEST(URLErrorCodeTest, MapsCurlResultsOnce) {
    static const struct {
        CURLcode result;
        bool bodyTooLarge;
        int code;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, false, kit::URLErrorTimedOut},
        {CURLE_COULDNT_RESOLVE_HOST, false, kit::URLErrorCannotFindHost},
        {CURLE_COULDNT_CONNECT, false, kit::URLErrorCannotConnectToHost},
        {CURLE_RECV_ERROR, false, kit::URLErrorNetworkConnectionLost},
        {CURLE_GOT_NOTHING, false, kit::URLErrorNetworkConnectionLost},
        {CURLE_PARTIAL_FILE, false, kit::URLErrorNetworkConnectionLost},
        {CURLE_UNSUPPORTED_PROTOCOL, false, kit::URLErrorUnsupportedURL},
        {CURLE_ABORTED_BY_CALLBACK, false, kit::URLErrorCancelled},
        {CURLE_FILESIZE_EXCEEDED, false, kit::URLErrorDataLengthExceedsMaximum},
        {CURLE_WRITE_ERROR, true, kit::URLErrorDataLengthExceedsMaximum},
        {CURLE_SSL_CONNECT_ERROR, false, kit::URLErrorUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.result));
        EXPECT_EQ(kit::urlErrorCodeForCurlResult(c.result, c.bodyTooLarge), c.code);
    }
}

}  // namespace
