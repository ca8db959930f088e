#include "kit/net/URLConnection.h"

#include <curl/curl.h>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"

namespace kit {

namespace {

// Easy handles of ended connections, reset to their defaults and kept for the next ones: making
// a handle costs more than resetting one. Open connections belong to the multi handle either
// way. Main thread; never destroyed.
constexpr size_t kMaxIdleEasyHandles = 8;

std::vector<CURL*>& idleEasyHandles() {
    static auto* idle = new std::vector<CURL*>;
    return *idle;
}

CURL* takeEasyHandle() {
    auto& idle = idleEasyHandles();
    if (idle.empty()) {
        return curl_easy_init();
    }
    CURL* easy = idle.back();
    idle.pop_back();
    return easy;
}

// Takes back a handle that is in no multi handle.
struct EasyDeleter {
    void operator()(CURL* easy) const {
        auto& idle = idleEasyHandles();
        if (idle.size() >= kMaxIdleEasyHandles) {
            curl_easy_cleanup(easy);
            return;
        }
        curl_easy_reset(easy);
        idle.push_back(easy);
    }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether following `status` turns the request into a GET without a body.
bool redirectBecomesGet(int status, const std::string& method) {
    return (status == 303 && method != "GET" && method != "HEAD") ||
           ((status == 301 || status == 302) && method == "POST");
}

constexpr int kMaximumRedirects = 16;

Error errorForCurlResult(int curlCode, bool bodyTooLarge) {
    return Error{kURLErrorDomain, urlErrorCodeForCurlResult(curlCode, bodyTooLarge),
                 curl_easy_strerror(CURLcode(curlCode))};
}

}  // namespace

// The libcurl side of one connection: the easy handle, its header list and the parsing state of
// the response being received. libcurl calls back into it only from inside the driver's
// curl_multi_socket_action; those callbacks only record events.
struct URLConnection::Transfer {
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    bool added = false;
    // The method of the request as sent now; a redirect may turn it into a GET.
    std::string method;
    int status = 0;
    std::string location;
    // Set once the headers of a redirect that is followed have ended; its body is dropped.
    std::optional<std::string> redirectTarget;
    int redirects = 0;
    // The run loop's time when the server last sent anything.
    double lastActivity = 0;
    size_t bodyBytes = 0;
    bool bodyTooLarge = false;
    // The current response's headers have ended; header lines that follow are trailers.
    bool headersEnded = false;
};

// Drives every transfer of the process on the main run loop: libcurl tells it which sockets to
// watch and when to wake up; it tells libcurl what happened and hands the finished transfers back
// to their connections. Created on first use and never destroyed.
class CurlDriver {
  public:
    static CurlDriver& shared() {
        static CurlDriver* driver = new CurlDriver;
        return *driver;
    }

    bool add(URLConnection& connection) {
        auto& transfer = *connection.transfer_;
        curl_easy_setopt(transfer.easy.get(), CURLOPT_PRIVATE, &connection);
        transfer.added = curl_multi_add_handle(multi_, transfer.easy.get()) == CURLM_OK;
        return transfer.added;
    }

    void remove(URLConnection::Transfer& transfer) {
        if (transfer.added) {
            curl_multi_remove_handle(multi_, transfer.easy.get());
            transfer.added = false;
        }
    }

    // Connections with events waiting; they are delivered after libcurl has returned.
    void markPending(const std::shared_ptr<URLConnection>& connection) {
        pending_.push_back(connection);
    }

  private:
    CurlDriver() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlDriver::onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlDriver::onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        static_cast<CurlDriver*>(self)->watchSocket(socket, what);
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* self) {
        static_cast<CurlDriver*>(self)->armTimer(timeoutMs);
        return 0;
    }

    void watchSocket(curl_socket_t socket, int what) {
        auto& loop = RunLoop::main();
        // A watch is replaced rather than updated, so one dropped by a run-loop reset comes back.
        if (auto it = watches_.find(socket); it != watches_.end()) {
            loop.unwatch(it->second);
            watches_.erase(it);
        }
        if (what == CURL_POLL_REMOVE) {
            return;
        }
        auto events = what == CURL_POLL_IN    ? FdEvents::Read
                      : what == CURL_POLL_OUT ? FdEvents::Write
                                              : FdEvents::ReadWrite;
        // Safe because the driver is never destroyed.
        watches_[socket] = loop.watch(socket, events, [this, socket](unsigned ready) {
            int flags = 0;
            flags |= (ready & unsigned(FdEvents::Read)) ? CURL_CSELECT_IN : 0;
            flags |= (ready & unsigned(FdEvents::Write)) ? CURL_CSELECT_OUT : 0;
            act(socket, flags);
        });
    }

    void armTimer(long timeoutMs) {
        if (timer_) {
            timer_->invalidate();
            timer_.reset();
        }
        if (timeoutMs < 0) {
            return;
        }
        // Safe because the driver is never destroyed.
        auto fire = [this] { act(CURL_SOCKET_TIMEOUT, 0); };
        if (timeoutMs == 0) {
            RunLoop::main().post(fire);
        } else {
            timer_ = RunLoop::main().callAfter(timeoutMs / 1000.0, fire);
        }
    }

    void act(curl_socket_t socket, int flags) {
        int running = 0;
        curl_multi_socket_action(multi_, socket, flags, &running);
        collectFinishedTransfers();
        deliverPending();
    }

    void collectFinishedTransfers() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            URLConnection* connection = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
            if (connection) {
                remove(*connection->transfer_);
                connection->transferDidEnd(message->data.result);
            }
        }
    }

    void deliverPending() {
        auto pending = std::exchange(pending_, {});
        for (auto& weak : pending) {
            if (auto connection = weak.lock()) {
                connection->deliverPendingEvents();
            }
        }
    }

    CURLM* multi_ = nullptr;
    std::map<curl_socket_t, RunLoop::WatchId> watches_;
    std::shared_ptr<Timer> timer_;
    std::vector<std::weak_ptr<URLConnection>> pending_;
};

void URLRequest::setValueForHTTPHeaderField(std::string value, std::string_view field) {
    for (auto& [name, existing] : headers) {
        if (equalsIgnoringASCIICase(name, field)) {
            existing = std::move(value);
            return;
        }
    }
    headers.emplace_back(field, std::move(value));
}

int urlErrorCodeForCurlResult(int curlCode, bool bodyTooLarge) {
    if (bodyTooLarge) {
        return URLErrorDataLengthExceedsMaximum;
    }
    switch (curlCode) {
        case CURLE_OPERATION_TIMEDOUT:
            return URLErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return URLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return URLErrorCannotConnectToHost;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return URLErrorNetworkConnectionLost;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return URLErrorUnsupportedURL;
        case CURLE_TOO_MANY_REDIRECTS:
            return URLErrorHTTPTooManyRedirects;
        case CURLE_FILESIZE_EXCEEDED:
            return URLErrorDataLengthExceedsMaximum;
        case CURLE_ABORTED_BY_CALLBACK:
            return URLErrorCancelled;
        default:
            return URLErrorUnknown;
    }
}

URLConnection::URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
    : request_(std::move(request)), delegate_(std::move(delegate)) {}

URLConnection::~URLConnection() {
    stopIdleTimer();
    if (transfer_) {
        CurlDriver::shared().remove(*transfer_);
    }
}

std::shared_ptr<URLConnection> URLConnection::create(
    URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate) {
    std::shared_ptr<URLConnection> connection(
        new URLConnection(std::move(request), std::move(delegate)));
    if (!connection->start()) {
        return nullptr;
    }
    return connection;
}

bool URLConnection::start() {
    transfer_ = std::make_unique<Transfer>();
    transfer_->easy.reset(takeEasyHandle());
    transfer_->method = request_.method;
    if (!transfer_->easy || !configure() || !CurlDriver::shared().add(*this)) {
        return false;
    }
    transfer_->lastActivity = RunLoop::main().now();
    armIdleTimer(request_.timeoutInterval);
    return true;
}

bool URLConnection::configure() {
    CURL* easy = transfer_->easy.get();
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, request_.url.absoluteString().c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, not by libcurl, which would follow every 3xx with a Location.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request_.maximumBodySize));
    set(CURLOPT_HEADERFUNCTION, &URLConnection::receiveHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &URLConnection::receiveBody);
    set(CURLOPT_WRITEDATA, this);

    const std::string& method = request_.method;
    if (request_.body) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request_.body->size()));
        set(CURLOPT_COPYPOSTFIELDS, request_.body->data());
    } else if (method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    }
    if (method != "GET" && method != "HEAD" && !(request_.body && method == "POST")) {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_slist* headers = nullptr;
    auto append = [&](const std::string& line) {
        curl_slist* longer = curl_slist_append(headers, line.c_str());
        ok = ok && longer;
        headers = longer ? longer : headers;
    };
    for (const auto& [name, value] : request_.headers) {
        // "Name;" is how libcurl sends a header with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // No "Expect: 100-continue" round trip before a body.
    append("Expect:");
    if (request_.cachePolicy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
        append("Cache-Control: no-cache");
        append("Pragma: no-cache");
    }
    transfer_->headers.reset(headers);
    set(CURLOPT_HTTPHEADER, headers);
    return ok;
}

void URLConnection::cancel() {
    stopIdleTimer();
    cancelled_ = true;
    events_.clear();
    delegate_.reset();
    if (transfer_) {
        CurlDriver::shared().remove(*transfer_);
    }
}

size_t URLConnection::receiveHeader(char* bytes, size_t size, size_t count, void* self) {
    auto& connection = *static_cast<URLConnection*>(self);
    connection.transfer_->lastActivity = RunLoop::main().now();
    connection.headerLine(std::string_view(bytes, size * count));
    return size * count;
}

size_t URLConnection::receiveBody(char* bytes, size_t size, size_t count, void* self) {
    auto& connection = *static_cast<URLConnection*>(self);
    auto& transfer = *connection.transfer_;
    size_t length = size * count;
    transfer.lastActivity = RunLoop::main().now();
    if (transfer.bodyBytes + length > connection.request_.maximumBodySize) {
        // Taking fewer bytes than offered makes libcurl stop the transfer.
        transfer.bodyTooLarge = true;
        return 0;
    }
    transfer.bodyBytes += length;
    if (transfer.redirectTarget) {
        // A redirect's body is dropped, but counts against the cap: an endless one would
        // otherwise keep the request open for good.
        return length;
    }
    auto& events = connection.events_;
    if (!events.empty() && events.back().kind == Event::Kind::Data) {
        events.back().text.append(bytes, length);
    } else {
        connection.queue(Event(Event::Kind::Data, 0, std::string(bytes, length)));
    }
    return length;
}

void URLConnection::headerLine(std::string_view line) {
    auto& transfer = *transfer_;
    if (line.starts_with("HTTP/")) {
        auto space = line.find(' ');
        transfer.status = space == std::string_view::npos ? 0 : std::atoi(line.data() + space + 1);
        transfer.location.clear();
        transfer.headersEnded = false;
        return;
    }
    auto text = trimmingWhitespace(line);
    if (text.empty()) {
        endOfHeaders();
        return;
    }
    auto colon = text.find(':');
    if (colon != std::string_view::npos &&
        equalsIgnoringASCIICase(trimmingWhitespace(text.substr(0, colon)), "location")) {
        transfer.location = trimmingWhitespace(text.substr(colon + 1));
    }
}

void URLConnection::endOfHeaders() {
    auto& transfer = *transfer_;
    if (transfer.headersEnded || (transfer.status >= 100 && transfer.status < 200)) {
        return;
    }
    transfer.headersEnded = true;
    transfer.bodyBytes = 0;
    char* effective = nullptr;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    std::string current = effective ? effective : request_.url.absoluteString();
    if (isFollowedRedirect(transfer.status) && !transfer.location.empty()) {
        auto base = URL::URLWithString(current);
        auto target = base ? base->resolve(transfer.location) : std::nullopt;
        transfer.redirectTarget = target ? target->absoluteString() : transfer.location;
        queue(Event(Event::Kind::Redirect, transfer.status, *transfer.redirectTarget));
        return;
    }
    queue(Event(Event::Kind::Response, transfer.status, std::move(current)));
}

void URLConnection::transferDidEnd(int curlResult) {
    if (curlResult != CURLE_OK) {
        fail(curlResult);
    } else if (transfer_->redirectTarget) {
        followRedirect();
    } else {
        stopIdleTimer();
        queue(Event(Event::Kind::Finished));
    }
}

// Sends the request again, to the target of the redirect that has just ended.
void URLConnection::followRedirect() {
    auto& transfer = *transfer_;
    auto target = *std::exchange(transfer.redirectTarget, std::nullopt);
    if (++transfer.redirects > kMaximumRedirects) {
        fail(CURLE_TOO_MANY_REDIRECTS);
        return;
    }
    CURL* easy = transfer.easy.get();
    if (redirectBecomesGet(transfer.status, transfer.method)) {
        transfer.method = "GET";
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (curl_easy_setopt(easy, CURLOPT_URL, target.c_str()) != CURLE_OK ||
        !CurlDriver::shared().add(*this)) {
        fail(CURLE_FAILED_INIT);
    }
}

void URLConnection::fail(int curlResult) {
    stopIdleTimer();
    queue(Event(Event::Kind::Failure, 0, {},
                errorForCurlResult(curlResult, transfer_->bodyTooLarge)));
}

void URLConnection::armIdleTimer(double delay) {
    if (request_.timeoutInterval <= 0) {
        return;
    }
    std::weak_ptr<URLConnection> weak = weak_from_this();
    idleTimer_ = RunLoop::main().callAfter(delay, [weak] {
        if (auto connection = weak.lock()) {
            connection->checkIdle();
        }
    });
}

// Fails the request when the server has sent nothing for the time-out; otherwise waits for the
// rest of it, counted from the last data.
void URLConnection::checkIdle() {
    // NOTE: the time left is compared with a millisecond of slack: re-arming for a rounding
    // remainder far below the clock's resolution would fire again at the same instant forever.
    constexpr double kSlack = 0.001;
    double left = request_.timeoutInterval - (RunLoop::main().now() - transfer_->lastActivity);
    if (left > kSlack) {
        armIdleTimer(left);
        return;
    }
    CurlDriver::shared().remove(*transfer_);
    fail(CURLE_OPERATION_TIMEDOUT);
    deliverPendingEvents();
}

void URLConnection::stopIdleTimer() {
    if (idleTimer_) {
        idleTimer_->invalidate();
        idleTimer_.reset();
    }
}

void URLConnection::queue(Event event) {
    if (cancelled_) {
        return;
    }
    events_.push_back(std::move(event));
    if (events_.size() == 1) {
        CurlDriver::shared().markPending(shared_from_this());
    }
}

void URLConnection::deliverPendingEvents() {
    auto protect = shared_from_this();
    while (!events_.empty() && !cancelled_) {
        auto event = std::move(events_.front());
        events_.pop_front();
        auto delegate = delegate_.lock();
        if (!delegate) {
            events_.clear();
            return;
        }
        dispatch(*delegate, event);
    }
}

void URLConnection::dispatch(URLConnectionDelegate& delegate, Event& event) {
    switch (event.kind) {
        case Event::Kind::Redirect:
            delegate.connectionWillRedirect(*this, event.statusCode, event.text);
            break;
        case Event::Kind::Response:
            delegate.connectionDidReceiveResponse(*this, URLResponse{event.statusCode, event.text});
            break;
        case Event::Kind::Data:
            delegate.connectionDidReceiveData(*this, event.text);
            break;
        case Event::Kind::Failure:
            delegate.connectionDidFailWithError(*this, event.error);
            break;
        case Event::Kind::Finished:
            delegate.connectionDidFinishLoading(*this);
            break;
    }
}

}  // namespace kit
