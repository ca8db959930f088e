#pragma once

// kit::URLConnection: one HTTP request on libcurl's multi interface, driven by the main run loop
// (socket watches, libcurl's timer and the connection's idle timer). Events reach a weakly held
// delegate on the main thread, never from inside libcurl, so a delegate may cancel and release the
// connection in any callback. Whoever creates a connection owns it; destroying it stops the
// request.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/core/Error.h"
#include "kit/net/URL.h"

namespace kit {

class Timer;

// Error codes of failed connections, in the domain `kURLErrorDomain`.
inline constexpr const char* kURLErrorDomain = "URLErrorDomain";
enum URLErrorCode : int {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorDataLengthExceedsMaximum = -1103,
};

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
};

inline constexpr size_t kDefaultMaximumBodySize = 16 * 1024 * 1024;

struct URLRequest {
    explicit URLRequest(URL url) : url(std::move(url)) {}

    URL url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    // Seconds without any data from the server after which the request fails with
    // URLErrorTimedOut; 0 for no limit. A slow response that keeps arriving never times out.
    double timeoutInterval = 60;
    // A response body longer than this fails the request with URLErrorDataLengthExceedsMaximum.
    size_t maximumBodySize = kDefaultMaximumBodySize;

    // Sets a header field, replacing an earlier value of the same field (names are compared
    // without regard to case).
    void setValueForHTTPHeaderField(std::string value, std::string_view field);
};

struct URLResponse {
    int statusCode = 0;
    std::string url;
};

class URLConnection;

// Receives a connection's events, in this order: any redirect hops (301, 302, 303, 307 and 308
// with a Location; any other status is the final response), then for the final response
// `didReceiveResponse`, its data in pieces, and `didFinishLoading`; or `didFailWithError` at any
// point. Nothing follows a failure, the end, or `cancel`.
class URLConnectionDelegate {
  public:
    virtual ~URLConnectionDelegate() = default;
    // The server answered `statusCode` and the connection follows it to `url`.
    virtual void connectionWillRedirect(URLConnection&, int /*statusCode*/,
                                        const std::string& /*url*/) {}
    virtual void connectionDidReceiveResponse(URLConnection&, const URLResponse&) {}
    virtual void connectionDidReceiveData(URLConnection&, std::string_view) {}
    virtual void connectionDidFailWithError(URLConnection&, const Error&) {}
    virtual void connectionDidFinishLoading(URLConnection&) {}
};

class URLConnection : public std::enable_shared_from_this<URLConnection> {
  public:
    // Starts `request` at once; nothing when libcurl refuses to set it up.
    static std::shared_ptr<URLConnection> create(URLRequest request,
                                                 std::weak_ptr<URLConnectionDelegate> delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Stops the request; no event follows. Safe inside any delegate callback.
    void cancel();

    const URLRequest& request() const { return request_; }

  private:
    friend class CurlDriver;
    struct Transfer;
    struct Event {
        enum class Kind { Redirect, Response, Data, Failure, Finished };
        explicit Event(Kind kind, int statusCode = 0, std::string text = {}, Error error = {})
            : kind(kind), statusCode(statusCode), text(std::move(text)), error(std::move(error)) {}
        Kind kind;
        int statusCode;
        // The redirect or response URL, or the bytes of a Data event.
        std::string text;
        Error error;
    };

    URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate);
    bool start();
    bool configure();
    static size_t receiveHeader(char* bytes, size_t size, size_t count, void* self);
    static size_t receiveBody(char* bytes, size_t size, size_t count, void* self);
    void headerLine(std::string_view line);
    void endOfHeaders();
    void transferDidEnd(int curlResult);
    void followRedirect();
    void fail(int curlResult);
    void armIdleTimer(double delay);
    void checkIdle();
    void stopIdleTimer();
    void queue(Event event);
    void deliverPendingEvents();
    void dispatch(URLConnectionDelegate& delegate, Event& event);

    URLRequest request_;
    std::weak_ptr<URLConnectionDelegate> delegate_;
    std::unique_ptr<Transfer> transfer_;
    std::deque<Event> events_;
    std::shared_ptr<Timer> idleTimer_;
    bool cancelled_ = false;
};

// The URL loading error code for a libcurl result; `bodyTooLarge` when the write callback refused
// a body over the request's cap.
int urlErrorCodeForCurlResult(int curlCode, bool bodyTooLarge);

}  // namespace kit
