/*
 * A local HTTP server that plays an ad network for tests. Every request, whatever its method or
 * path, goes to handle. Absolute targets are answered as a proxy for catalog sites, paths under
 * /__ are control endpoints, and all other requests are recorded, may carry a fault, and are
 * answered by serve from the catalog, with the server's own base address put into text bodies. A
 * fault comes from adnet_ query parameters or from a stored rule for the path, and deliver turns
 * the Reply plus that Fault into the httplib response, including cut, slowed, padded, stalled or
 * reset bodies. The recorded requests, fault rules and queued ad names are shared by the server's
 * threads. bind must succeed before run, since base_ is set only there.
 */
#include "AdNetwork.h"

#include <algorithm>
#include <cctype>

#include <chrono>
#include <functional>
#include <thread>

#include "Connections.h"
#include "JsonText.h"

namespace adnet {
namespace {

// A transparent 1 x 1 GIF, the usual answer to a pixel.
const unsigned char kPixelGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04,
                                   0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                   0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

constexpr const char* kJsonType = "application/json; charset=utf-8";

// Names httplib adds to a request's headers for the connection's addresses.
bool isConnectionPseudoHeader(const std::string& name) {
    // Left out of recorded requests, so a record holds only the headers the client sent.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::string jsonMessage(const std::string& key, const std::string& value) {
    return "{" + jsonQuoted(key) + ": " + jsonQuoted(value) + "}\n";
}

// Location of every faulty redirect other than Loop: a file-scheme URL rather than an HTTP one.
const std::string kFileTarget = "file:///etc/passwd";
constexpr auto kPauseBeforeReset = std::chrono::milliseconds(50);
// A trickled body goes out in at most 32 pieces of at least 16 bytes. A 1000-byte body gives
// pieces of ceil(1000/32) = 32 bytes, so 32 pieces; a 100-byte body gives max(16, 4) = 16 bytes,
// so 7 pieces.
constexpr size_t kTricklePieces = 32;
constexpr size_t kSmallestTricklePiece = 16;
// Size of the shared run of spaces that sendOversize pads with on each call.
constexpr size_t kOversizeChunk = 64 * 1024;

// The first `sentSize` bytes of the body under a length one longer at least; once they are
// written, `afterwards` runs and the provider fails, so the server closes the connection.
void sendPartly(const std::string& body, const std::string& contentType, size_t sentSize,
                httplib::Response& response, std::function<void()> afterwards) {
    // A body of 10 with sentSize 5 declares 10 and sends 5. A sentSize of 20 sends all 10 but
    // declares 11. Either way the client gets fewer bytes than the declared length.
    const std::string sent = body.substr(0, sentSize);
    const size_t declared = std::max(body.size(), sent.size() + 1);
    response.set_content_provider(
        declared, contentType, [sent, afterwards](size_t offset, size_t, httplib::DataSink& sink) {
            // httplib calls again with the offset reached. The first call writes all of sent, and
            // the next one, at offset sent.size(), runs afterwards and fails. With sentSize 0 that
            // happens on the very first call.
            if (offset >= sent.size()) {
                afterwards();
                return false;
            }
            sink.write(sent.data() + offset, sent.size() - offset);
            return true;
        });
}

// The whole body in at most kTricklePieces pieces with a pause before each but the first, so
// the answer is slow yet never idle for longer than one pause.
void trickle(const std::string& body, const std::string& contentType,
             std::chrono::milliseconds pause, httplib::Response& response) {
    const size_t piece =
        std::max(kSmallestTricklePiece, (body.size() + kTricklePieces - 1) / kTricklePieces);
    response.set_content_provider(
        body.size(), contentType,
        [body, piece, pause](size_t offset, size_t, httplib::DataSink& sink) {
            // No pause before the first piece, so the first bytes go out at once.
            if (offset > 0) {
                std::this_thread::sleep_for(pause);
            }
            // Each call writes one piece; httplib keeps calling with the new offset until
            // body.size() bytes are out.
            sink.write(body.data() + offset, std::min(piece, body.size() - offset));
            return true;
        });
}

// The body padded with spaces to `size` bytes, written in chunks as the client reads them and
// never held whole.
void sendOversize(const std::string& body, const std::string& contentType, size_t size,
                  httplib::Response& response) {
    // Static, so the lambda uses it without a capture and all oversize answers share one buffer.
    static const std::string spaces(kOversizeChunk, ' ');
    // If size is smaller than the body, the answer is the body cut to size with no padding.
    const std::string head = body.substr(0, size);
    response.set_content_provider(
        size, contentType, [head, size](size_t offset, size_t, httplib::DataSink& sink) {
            // The first call writes the whole head. Each later call writes up to 64 KiB of spaces
            // and never goes past size, which is the declared length.
            if (offset < head.size()) {
                sink.write(head.data() + offset, head.size() - offset);
            } else {
                sink.write(spaces.data(), std::min(spaces.size(), size - offset));
            }
            return true;
        });
}

}  // namespace

// The log is opened for appending only when a path is given; otherwise appendLogLine writes
// nothing.
AdNetwork::AdNetwork(Catalog catalog, const std::string& logPath) : catalog_(std::move(catalog)) {
    if (!logPath.empty()) {
        logFile_.open(logPath, std::ios::app);
    }
    server_.set_payload_max_length(kMaxBodySize);
    server_.set_keep_alive_timeout(2);
    // Answers go out at once rather than waiting on the client's delayed acknowledgement.
    server_.set_tcp_nodelay(true);
    // The ".*" pattern on all six methods sends every request to handle, which does its own
    // routing.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Patch(".*", handler);
    server_.Delete(".*", handler);
    server_.Options(".*", handler);
}

// Port 0 asks for any free port, and bind_to_any_port returns the one chosen. Otherwise
// bind_to_port's boolean becomes the port or -1. A result of zero or less is a failure and leaves
// base_ unchanged.
std::optional<int> AdNetwork::bind(int port) {
    const int bound = port == 0 ? server_.bind_to_any_port("127.0.0.1")
                                : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        return std::nullopt;
    }
    base_ = "http://127.0.0.1:" + std::to_string(bound);
    return bound;
}

// Blocks serving requests on the bound socket until stop is called.
bool AdNetwork::run() {
    return server_.listen_after_bind();
}

void AdNetwork::stop() {
    // Set before the server stops, so StallAfter bodies waiting in holdUntilPeerCloses can see it.
    stopping_ = true;
    server_.stop();
}

void AdNetwork::handle(const httplib::Request& request, httplib::Response& response) {
    // Split from the raw target rather than from the decoded path, so requests are recorded as
    // sent.
    const size_t questionMark = request.target.find('?');
    const std::string rawPath = request.target.substr(0, questionMark);
    const std::string rawQuery =
        questionMark == std::string::npos ? "" : request.target.substr(questionMark + 1);
    const Query query = Query::parse(rawQuery);

    // A target not starting with / is an absolute URL from a client using this server as its
    // proxy. Such a request is recorded but never faulted.
    if (!startsWith(request.target, "/")) {
        record(request, rawPath, rawQuery);
        deliver(proxied(request.target), Fault{}, request, response);
        appendLogLine(request, std::to_string(response.status));
        return;
    }
    // Control calls are neither recorded nor faulted, so a test's own calls never appear in
    // /__requests.
    if (startsWith(request.path, "/__")) {
        deliver(control(request.path, query), Fault{}, request, response);
        appendLogLine(request, std::to_string(response.status));
        return;
    }
    record(request, rawPath, rawQuery);

    // Fault parameters on the request itself win, and a malformed one answers 400. A stored rule
    // for the path is taken only when the query names no fault.
    std::string error;
    auto fault = parseFault(query, "adnet_", &error);
    if (!error.empty()) {
        deliver({400, "text/plain; charset=utf-8", error + "\n", {}}, Fault{}, request, response);
        appendLogLine(request, std::to_string(response.status));
        return;
    }
    if (!fault) {
        fault = faults_.take(request.path);
    }
    const Fault applied = fault.value_or(Fault{});
    // The delay comes first, so it also holds back a reset or a faulty redirect.
    if (applied.delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(applied.delayMs));
    }
    // After a reset nothing is written to the response; the log line says reset. If the reset
    // can't be done, the client gets a 500 instead.
    if (applied.reset && resetConnection(request.local_port, request.remote_port)) {
        appendLogLine(request, "reset");
        return;
    }
    if (applied.reset) {
        deliver({500, "text/plain; charset=utf-8", "cannot reset the connection\n", {}}, Fault{},
                request, response);
        appendLogLine(request, std::to_string(response.status));
        return;
    }
    // A redirect fault replaces the normal answer entirely, and serve is not called. Rebasing
    // below applies to either kind of reply.
    Reply reply = applied.redirect != RedirectFault::None ? faultyRedirect(applied.redirect)
                                                          : serve(request, query);
    if (!applied.rebaseKeys.empty()) {
        reply.body =
            withMembersRebased(std::move(reply.body), applied.rebaseKeys, base_, applied.rebaseTo);
    }
    deliver(reply, applied, request, response);
    appendLogLine(request, std::to_string(response.status));
}

AdNetwork::Reply AdNetwork::proxied(const std::string& target) {
    static const std::string scheme = "http://";
    const Reply refused{403,
                        "text/plain; charset=utf-8",
                        "velmo-adnet serves only its stand-in sites through the proxy\n",
                        {}};
    if (!startsWith(target, scheme)) {
        return refused;
    }
    const size_t pathStart = target.find_first_of("/?", scheme.size());
    std::string host = target.substr(scheme.size(), pathStart - scheme.size());
    host = host.substr(0, host.find(':'));
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (!catalog_.hasSite(host)) {
        return refused;
    }
    std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
    path = path.substr(0, path.find('?'));
    auto page = catalog_.sitePage(host, path.empty() ? "/" : path);
    if (!page) {
        return {404, "text/plain; charset=utf-8", "not found\n", {}};
    }
    return {200, page->contentType, std::move(page->body), {}};
}

// Control endpoints: list or clear recorded requests, list ad names, queue ads, add or clear fault
// rules, or reset all state.
AdNetwork::Reply AdNetwork::control(const std::string& path, const Query& query) {
    if (path == "/__requests") {
        return {200, kJsonType, requests_.toJSON(), {}};
    }
    if (path == "/__requests/clear") {
        requests_.clear();
        return {200, kJsonType, "{}\n", {}};
    }
    if (path == "/__ads") {
        return {200, kJsonType, jsonStringArray(catalog_.adNames()) + "\n", {}};
    }
    if (path == "/__next") {
        return chooseNextAds(query);
    }
    if (path == "/__fault") {
        return addFault(query);
    }
    if (path == "/__fault/clear") {
        faults_.clear();
        return {200, kJsonType, "{}\n", {}};
    }
    if (path == "/__reset") {
        reset();
        return {200, kJsonType, "{}\n", {}};
    }
    return {404, "text/plain; charset=utf-8", "unknown control endpoint\n", {}};
}

// Routes ordinary paths to their answers. Any path not named here is looked up as a static catalog
// file.
AdNetwork::Reply AdNetwork::serve(const httplib::Request& request, const Query& query) {
    const std::string& path = request.path;
    if (path == "/ad_source.php") {
        return adResponse(query);
    }
    if (startsWith(path, "/click/")) {
        return clickResponse(path.substr(std::string("/click/").size()));
    }
    if (startsWith(path, "/pixel/")) {
        return {200, "image/gif", std::string(std::begin(kPixelGif), std::end(kPixelGif)), {}};
    }
    if (path == "/acquisition") {
        return {200, "text/plain; charset=utf-8", "", {}};
    }
    if (path == "/suggest") {
        return suggestions(query);
    }
    if (path == "/redirect") {
        return redirect(query);
    }
    if (path == "/loop") {
        return faultyRedirect(RedirectFault::Loop);
    }
    return staticFile(path);
}

// An adnet_ad parameter picks the ad. Otherwise the next queued or rotated name is used. The
// X-Adnet-Ad header tells the client which ad it got.
AdNetwork::Reply AdNetwork::adResponse(const Query& query) {
    std::optional<std::string> name = query.find("adnet_ad");
    if (!name) {
        name = takeAdName();
    }
    const std::string* text = catalog_.adText(*name);
    if (text == nullptr) {
        return {404, kJsonType, jsonMessage("error", "no ad named " + *name), {}};
    }
    return {200, kJsonType, withBase(*text, base_), {{"X-Adnet-Ad", *name}}};
}

// Names queued by /__next come first, in order. Once the queue is empty, the catalog's names
// rotate: with three names, calls return indexes 0, 1, 2, 0 and so on. The lock is needed because
// handlers run on several server threads.
std::optional<std::string> AdNetwork::takeAdName() {
    std::lock_guard lock(adMutex_);
    if (!nextAds_.empty()) {
        std::string name = std::move(nextAds_.front());
        nextAds_.pop_front();
        return name;
    }
    const auto& names = catalog_.adNames();
    return names[rotation_++ % names.size()];
}

AdNetwork::Reply AdNetwork::clickResponse(const std::string& type) {
    const auto text = catalog_.clickResponse(type);
    if (!text) {
        return {404, kJsonType, jsonMessage("error", "no click response for " + type), {}};
    }
    return {200, kJsonType, withBase(*text, base_), {}};
}

AdNetwork::Reply AdNetwork::staticFile(const std::string& path) {
    auto file = catalog_.fileForPath(path);
    if (!file) {
        return {404, "text/plain; charset=utf-8", "not found\n", {}};
    }
    // Only text files get the base address substituted; binary files go out byte for byte.
    std::string body = file->isText ? withBase(std::move(file->body), base_) : file->body;
    return {200, file->contentType, std::move(body), {}};
}

// For query=pizza the data holds pizza, pizza near me, pizza reviews, pizza deals and pizza tips.
// An empty or missing query gives {"data": []}.
AdNetwork::Reply AdNetwork::suggestions(const Query& query) {
    const std::string text = query.find("query").value_or("");
    std::vector<std::string> data;
    if (!text.empty()) {
        for (const char* suffix : {"", " near me", " reviews", " deals", " tips"}) {
            data.push_back(text + suffix);
        }
    }
    return {200, kJsonType, "{\"data\": " + jsonStringArray(data) + "}\n", {}};
}

AdNetwork::Reply AdNetwork::redirect(const Query& query) {
    const std::string target = query.find("to").value_or("");
    // A CR or LF in the target would split the Location header, so such targets are refused like
    // an empty one.
    if (target.empty() || target.find_first_of("\r\n") != std::string::npos) {
        return {400, "text/plain; charset=utf-8", "redirect needs a \"to\" URL\n", {}};
    }
    return {302, "text/plain; charset=utf-8", "", {{"Location", target}}};
}

AdNetwork::Reply AdNetwork::faultyRedirect(RedirectFault kind) const {
    // /loop answers with this same Loop redirect, so following it never ends.
    const std::string target = kind == RedirectFault::Loop ? base_ + "/loop" : kFileTarget;
    return {302, "text/plain; charset=utf-8", "", {{"Location", target}}};
}

// Every name is checked before anything is queued, so a bad list leaves the queue as it was. A
// good list replaces the queue rather than adding to it.
AdNetwork::Reply AdNetwork::chooseNextAds(const Query& query) {
    const std::vector<std::string> names = splitAtCommas(query.find("ads").value_or(""));
    for (const auto& name : names) {
        if (catalog_.adText(name) == nullptr) {
            return {400, kJsonType, jsonMessage("error", "no ad named " + name), {}};
        }
    }
    std::lock_guard lock(adMutex_);
    nextAds_.assign(names.begin(), names.end());
    return {200, kJsonType, "{\"next\": " + jsonStringArray(names) + "}\n", {}};
}

AdNetwork::Reply AdNetwork::addFault(const Query& query) {
    FaultRule rule;
    rule.path = query.find("path").value_or("");
    if (!startsWith(rule.path, "/")) {
        return {400, kJsonType, jsonMessage("error", "path must start with /"), {}};
    }
    // The count must read back exactly as the number parsed: 3 is taken, while 03, 3x and 0 are
    // refused. Without a count, the rule keeps its default remaining value.
    if (const auto count = query.find("count")) {
        rule.remaining = std::atoi(count->c_str());
        if (rule.remaining < 1 || *count != std::to_string(rule.remaining)) {
            return {400, kJsonType, jsonMessage("error", "count must be a positive number"), {}};
        }
    }
    std::string error;
    // Here fault parameters have no prefix, unlike the adnet_ ones read from ordinary requests.
    const auto fault = parseFault(query, "", &error);
    if (!fault) {
        const std::string message = error.empty() ? "no fault given" : error;
        return {400, kJsonType, jsonMessage("error", message), {}};
    }
    rule.fault = *fault;
    faults_.add(std::move(rule));
    return {200, kJsonType, "{\"faults\": " + std::to_string(faults_.size()) + "}\n", {}};
}

// Returns the server to its starting state. The lock covers only the ad queue and the rotation,
// which share adMutex_.
void AdNetwork::reset() {
    requests_.clear();
    faults_.clear();
    std::lock_guard lock(adMutex_);
    nextAds_.clear();
    rotation_ = 0;
}

// Keeps the raw path and query, every header the client sent, and the body.
void AdNetwork::record(const httplib::Request& request, const std::string& rawPath,
                       const std::string& rawQuery) {
    RecordedRequest entry;
    entry.method = request.method;
    entry.path = rawPath;
    entry.query = rawQuery;
    for (const auto& [name, value] : request.headers) {
        if (!isConnectionPseudoHeader(name)) {
            entry.headers.emplace_back(name, value);
        }
    }
    entry.body = request.body;
    requests_.add(std::move(entry));
}

// A fault's nonzero status overrides the reply's, while the reply's headers are always kept. The
// body faults work as follows: Empty and Half send a complete but shorter body. Truncated declares
// the full length and closes after half. ResetAfter and StallAfter send amount bytes and then
// reset or hold the connection. Trickle pauses amount milliseconds between pieces. Oversize pads
// to amount MiB.
void AdNetwork::deliver(const Reply& reply, const Fault& fault, const httplib::Request& request,
                        httplib::Response& response) {
    response.status = fault.status != 0 ? fault.status : reply.status;
    for (const auto& [name, value] : reply.headers) {
        response.set_header(name, value);
    }
    if (response.status == 204 || response.status == 304) {
        // These answers never carry a body, whatever the normal answer held.
        return;
    }
    switch (fault.body) {
        case BodyFault::None:
            response.set_content(reply.body, reply.contentType);
            return;
        case BodyFault::Empty:
            response.set_content("", reply.contentType);
            return;
        case BodyFault::Half:
            // Here the declared length matches the shorter body, unlike Truncated, which promises
            // more than it sends.
            response.set_content(reply.body.substr(0, reply.body.size() / 2), reply.contentType);
            return;
        case BodyFault::Truncated:
            sendPartly(reply.body, reply.contentType, reply.body.size() / 2, response, [] {});
            return;
        case BodyFault::ResetAfter: {
            // Only the two ports are kept for the callback, which runs later while the body is
            // being written.
            const int localPort = request.local_port;
            const int remotePort = request.remote_port;
            sendPartly(reply.body, reply.contentType, static_cast<size_t>(fault.amount), response,
                       [=] {
                           // The bytes sent reach the client before the reset overtakes them.
                           std::this_thread::sleep_for(kPauseBeforeReset);
                           resetConnection(localPort, remotePort);
                       });
            return;
        }
        case BodyFault::StallAfter: {
            const int localPort = request.local_port;
            const int remotePort = request.remote_port;
            // Safe because the server's threads end before the AdNetwork goes away.
            const std::atomic<bool>& stopping = stopping_;
            sendPartly(reply.body, reply.contentType, static_cast<size_t>(fault.amount), response,
                       [localPort, remotePort, &stopping] {
                           holdUntilPeerCloses(localPort, remotePort, stopping);
                       });
            return;
        }
        case BodyFault::Trickle:
            trickle(reply.body, reply.contentType, std::chrono::milliseconds(fault.amount),
                    response);
            return;
        case BodyFault::Oversize:
            // amount counts MiB, since the shift by 20 multiplies by 1,048,576; 3 gives 3,145,728
            // bytes.
            sendOversize(reply.body, reply.contentType, static_cast<size_t>(fault.amount) << 20,
                         response);
            return;
    }
}

// One line per request, giving method, target, and status or reset. std::endl flushes each line,
// and the lock keeps lines from concurrent handlers whole.
void AdNetwork::appendLogLine(const httplib::Request& request, const std::string& outcome) {
    if (!logFile_.is_open()) {
        return;
    }
    std::lock_guard lock(logMutex_);
    logFile_ << request.method << ' ' << request.target << ' ' << outcome << std::endl;
}

}  // namespace adnet
