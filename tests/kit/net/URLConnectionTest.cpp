/*
 * Drives kit::URLConnection against a local loopback HTTP server whose routes are registered in
 * SetUp, and checks the order of delegate events it produces. A RecordingDelegate logs each
 * redirect, response and final outcome as text, appends body bytes, and can cancel and drop its
 * own connection inside a chosen event. load() creates a connection owned by that delegate and
 * spins the main run loop until done is set or 10 seconds pass. The tests cover redirect handling
 * by status code, URL-loading error codes, body size caps, isolation between requests and release
 * inside callbacks. A table test maps curl result codes to those error codes.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "kit/core/RunLoop.h"
#include "kit/net/URLConnection.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Spin.h"

namespace {

// Records every event; can cancel and release its connection inside a chosen event.
class RecordingDelegate : public kit::URLConnectionDelegate {
  public:
    // The status and target URL are logged as one string so tests can compare whole event
    // sequences. The release check runs after logging, so a release here leaves the redirect line
    // as the last log entry.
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
    // Body chunks go to body rather than to log, so a release in the data event leaves the
    // response line as the last log entry.
    void connectionDidReceiveData(kit::URLConnection& connection, std::string_view data) override {
        body.append(data);
        maybeRelease(connection, "data");
    }
    // Both terminal events set done, which is what load()'s run loop waits for. The failure line
    // carries the numeric code, which tests compare against the kit::URLError constants.
    void connectionDidFailWithError(kit::URLConnection&, const kit::Error& error) override {
        log.push_back("failure " + std::to_string(error.code));
        done = true;
    }
    void connectionDidFinishLoading(kit::URLConnection&) override {
        log.push_back("finished");
        done = true;
    }

    // Compares releaseOn, which stays empty unless a test sets it, against the event tag. On a
    // match it cancels, then drops the test's reference to the connection while the connection's
    // own callback is still running. It sets done itself, because no finish or failure event is
    // expected after the cancel.
    void maybeRelease(kit::URLConnection& connection, const char* event) {
        if (releaseOn == event) {
            connection.cancel();
            owned.reset();
            done = true;
        }
    }

    // Holding the connection here lets the delegate decide its lifetime; resetting it is how a
    // test releases the connection.
    std::shared_ptr<kit::URLConnection> owned;
    std::string releaseOn;
    std::vector<std::string> log;
    std::string body;
    bool done = false;
};

// Each test gets a freshly reset main run loop on a real clock and a started LoopbackServer with
// the routes below. The server's request log is how tests count and inspect what actually went
// out.
class URLConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A real clock is used because these tests wait on real sockets and real time-outs of 0.3
        // seconds rather than advancing a manual clock.
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        server.server().Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        // /moved answers 302 to /text, giving one redirect hop and then a 200 with the body hello.
        server.server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/text", 302);
        });
        // /loop redirects to itself forever, so only a redirect limit in the connection can end
        // the load.
        server.server().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop", 302);
        });
        // /choices answers 300 with both a Location and a body; the test expects this to arrive as
        // the final response, not to be followed.
        server.server().Get("/choices", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/missing", 300);
            response.set_content("choose", "text/plain");
        });
        server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
        });
        // Registers POST /301 through /308, each redirecting to /echo with its own status, for the
        // method-rewriting table test.
        for (int status : {301, 302, 303, 307, 308}) {
            server.server().Post("/" + std::to_string(status),
                                 [status](const httplib::Request&, httplib::Response& response) {
                                     response.set_redirect("/echo", status);
                                 });
        }
        // Echo replies with method:body, for example GET: for a bodiless GET or POST:b for a POST
        // whose body is b. This shows which method and body survived a redirect.
        auto echo = [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method + ":" + request.body, "text/plain");
        };
        server.server().Get("/echo", echo);
        server.server().Post("/echo", echo);
        // 4096 bytes with a known length: the cap tests use 1000 to exceed it and 4096 to hit it
        // exactly. DELETE is routed too, so a non-GET method can be checked.
        auto big = [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(4096, 'x'), "text/plain");
        };
        server.server().Get("/big", big);
        server.server().Delete("/big", big);
        // The same 4096 bytes, sent as 4 chunks of 1024 with no length up front, so the cap has to
        // be enforced as data arrives.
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
        // A 302 whose own body is 4096 chunked bytes. With a cap of 1000, the test expects a
        // failure on this redirect body before /text is reached.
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
        // Sends 5 bytes and then blocks the server thread in waitUntilReleased. The body stalls
        // partway, so a 0.3 second time-out must fire during the body rather than before the
        // response.
        server.server().Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain",
                                                  [this](size_t, httplib::DataSink& sink) {
                                                      sink.write("first", 5);
                                                      server.waitUntilReleased();
                                                      sink.done();
                                                      return true;
                                                  });
        });
        // Blocks before any response is written, which exercises a time-out while waiting for
        // headers.
        server.server().Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
            server.waitUntilReleased();
            response.set_content("late", "text/plain");
        });
        server.start();
    }

    // The connection is stored in the delegate itself rather than in a local, so the delegate
    // controls its lifetime. runUntil gives up after 10 seconds; in that case done stays false and
    // the caller's log checks fail.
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

// Expected sequence: one redirect event naming the target URL, then the final response from /text,
// then finished. The body holds only the final page's bytes.
TEST_F(URLConnectionTest, ReportsRedirectHopsThenTheFinalResponse) {
    auto delegate = load(requestFor(server.url("/moved")));
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"redirect 302 " + server.url("/text"),
                                        "response 200 " + server.url("/text"), "finished"}));
    EXPECT_EQ(delegate->body, "hello");
}

// A 300 counts as a final response even though it carries a Location. Its own body is delivered,
// and the server saw exactly one request, so /missing was never fetched.
TEST_F(URLConnectionTest, OtherRedirectIsTheFinalResponse) {
    auto delegate = load(requestFor(server.url("/choices")));
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"response 300 " + server.url("/choices"), "finished"}));
    EXPECT_EQ(delegate->body, "choose");
    EXPECT_EQ(server.requests().size(), 1u) << "the Location is not followed";
}

// 301, 302 and 303 turn a POST into a bodiless GET, so echo returns GET:. 307 and 308 resend the
// same method and body, so echo returns POST:b.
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

// Each case sets a timeout and a cap, which default to 60 seconds and
// kit::kDefaultMaximumBodySize. Each expects the last log line to be the matching failure code.
TEST_F(URLConnectionTest, FailsWithTheURLLoadingCodes) {
    static const struct {
        const char* name;
        std::string url;
        double timeout = 60;
        size_t cap = kit::kDefaultMaximumBodySize;
        int code;
    } cases[] = {
        {.name = "cannot connect",
         .url = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/",
         .code = kit::URLErrorCannotConnectToHost},
        {.name = "unsupported scheme",
         .url = "ftp://127.0.0.1/x",
         .code = kit::URLErrorUnsupportedURL},
        {.name = "time-out",
         .url = server.url("/hang"),
         .timeout = 0.3,
         .code = kit::URLErrorTimedOut},
        {.name = "body that stops arriving",
         .url = server.url("/stall"),
         .timeout = 0.3,
         .code = kit::URLErrorTimedOut},
        {.name = "too many redirects",
         .url = server.url("/loop"),
         .code = kit::URLErrorHTTPTooManyRedirects},
        {.name = "body over the cap",
         .url = server.url("/big"),
         .cap = 1000,
         .code = kit::URLErrorDataLengthExceedsMaximum},
        {.name = "chunked body over the cap",
         .url = server.url("/big-chunked"),
         .cap = 1000,
         .code = kit::URLErrorDataLengthExceedsMaximum},
        {.name = "redirect body over the cap",
         .url = server.url("/moved-with-big-body"),
         .cap = 1000,
         .code = kit::URLErrorDataLengthExceedsMaximum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = requestFor(c.url);
        request.timeoutInterval = c.timeout;
        request.maximumBodySize = c.cap;
        auto delegate = load(std::move(request));
        // ASSERT rather than EXPECT, because back() on an empty log must not be reached.
        ASSERT_FALSE(delegate->log.empty());
        EXPECT_EQ(delegate->log.back(), "failure " + std::to_string(c.code));
        // A partial body may arrive before the failure, but never more than the cap; for example,
        // at most 1000 of /big's 4096 bytes.
        EXPECT_LE(delegate->body.size(), c.cap);
    }
}

// The cap is inclusive: a 4096-byte body with maximumBodySize 4096 finishes, while a cap of 1000
// fails in the table above.
TEST_F(URLConnectionTest, BodyExactlyAtTheCapIsAccepted) {
    auto request = requestFor(server.url("/big"));
    request.maximumBodySize = 4096;
    auto delegate = load(std::move(request));
    EXPECT_EQ(delegate->log.back(), "finished");
    EXPECT_EQ(delegate->body.size(), 4096u);
}

TEST_F(URLConnectionTest, EachRequestIsSentWithOnlyItsOwnSettings) {
    // Connections one after the other, each unlike the one before: nothing of an earlier
    // request (method, body, header, cap) carries over to a later one.
    auto post = requestFor(server.url("/echo"));
    post.method = "POST";
    post.body = "first";
    post.setValueForHTTPHeaderField("1", "X-First");
    // The first request carries the custom header X-First. The later plain GET must go out without
    // it.
    EXPECT_EQ(load(std::move(post))->body, "POST:first");

    // A DELETE with a cap of 10 fails on /big's 4096 bytes. The next two loads must go out as GET
    // and accept the full 4096 bytes, so neither the method nor the cap carried over.
    auto capped = requestFor(server.url("/big"));
    capped.maximumBodySize = 10;
    capped.method = "DELETE";
    EXPECT_EQ(load(std::move(capped))->log.back(),
              "failure " + std::to_string(kit::URLErrorDataLengthExceedsMaximum));

    auto plain = load(requestFor(server.url("/echo")));
    EXPECT_EQ(plain->body, "GET:");
    EXPECT_EQ(load(requestFor(server.url("/big")))->body.size(), 4096u);
    // Requests are indexed in send order: 0 is POST /echo, 1 is DELETE /big, 2 is GET /echo and 3
    // is GET /big.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_FALSE(requests[2].headers.contains("X-First"));
}

// The delegate cancels and drops the connection inside the named event. lastLogged is the prefix
// the final log line must have; a release on data still leaves the response line last, because
// data is not logged.
TEST_F(URLConnectionTest, DelegateMayCancelAndReleaseInsideAnyEvent) {
    static const struct {
        const char* event;
        const char* path;
        const char* lastLogged;
    } cases[] = {
        {.event = "redirect", .path = "/moved", .lastLogged = "redirect"},
        {.event = "response", .path = "/big", .lastLogged = "response"},
        {.event = "data", .path = "/big", .lastLogged = "response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->releaseOn = c.event;
        delegate->owned = kit::URLConnection::create(requestFor(server.url(c.path)), delegate);
        kit::RunLoop::main().runUntil([&] { return delegate->done; }, 10);
        // An empty owned shows that maybeRelease ran. The extra 0.1 second spin gives any late
        // event a chance to be logged.
        EXPECT_FALSE(delegate->owned);
        spin(0.1);
        // rfind(prefix, 0) returning 0 is a starts-with test on the last entry.
        EXPECT_EQ(delegate->log.back().rfind(c.lastLogged, 0), 0u) << "nothing after the release";
    }
}

// orphan's delegate is dropped right after creation. silent's connection is created and then
// discarded, since only the truth of create's result is checked. The test waits until the server
// has seen a request, spins 0.2 seconds more, and expects silent's log to stay empty.
TEST_F(URLConnectionTest, NothingReachesAReleasedDelegateOrComesFromAReleasedConnection) {
    auto gone = std::make_shared<RecordingDelegate>();
    auto orphan = kit::URLConnection::create(requestFor(server.url("/text")), gone);
    gone.reset();
    auto silent = std::make_shared<RecordingDelegate>();
    EXPECT_TRUE(kit::URLConnection::create(requestFor(server.url("/text")), silent));
    kit::RunLoop::main().runUntil([&] { return !server.requests().empty(); }, 10);
    spin(0.2);
    EXPECT_TRUE(silent->log.empty());
}

// urlErrorCodeForCurlResult maps libcurl result codes to URL-loading codes. CURLE_WRITE_ERROR
// counts as over the cap when the caller passes bodyTooLarge, and CURLE_SSL_CONNECT_ERROR, which
// has no specific entry, gives URLErrorUnknown.
TEST(URLErrorCodeTest, MapsCurlResultsOnce) {
    static const struct {
        CURLcode result;
        bool bodyTooLarge = false;
        int code;
    } cases[] = {
        {.result = CURLE_OPERATION_TIMEDOUT, .code = kit::URLErrorTimedOut},
        {.result = CURLE_COULDNT_RESOLVE_HOST, .code = kit::URLErrorCannotFindHost},
        {.result = CURLE_COULDNT_CONNECT, .code = kit::URLErrorCannotConnectToHost},
        {.result = CURLE_RECV_ERROR, .code = kit::URLErrorNetworkConnectionLost},
        {.result = CURLE_GOT_NOTHING, .code = kit::URLErrorNetworkConnectionLost},
        {.result = CURLE_PARTIAL_FILE, .code = kit::URLErrorNetworkConnectionLost},
        {.result = CURLE_UNSUPPORTED_PROTOCOL, .code = kit::URLErrorUnsupportedURL},
        {.result = CURLE_ABORTED_BY_CALLBACK, .code = kit::URLErrorCancelled},
        {.result = CURLE_FILESIZE_EXCEEDED, .code = kit::URLErrorDataLengthExceedsMaximum},
        {.result = CURLE_WRITE_ERROR,
         .bodyTooLarge = true,
         .code = kit::URLErrorDataLengthExceedsMaximum},
        {.result = CURLE_SSL_CONNECT_ERROR, .code = kit::URLErrorUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.result));
        EXPECT_EQ(kit::urlErrorCodeForCurlResult(c.result, c.bodyTooLarge), c.code);
    }
}

}  // namespace
