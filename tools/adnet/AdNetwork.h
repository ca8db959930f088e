#pragma once

// The local ad network: an HTTP server on 127.0.0.1 that answers the ad client's exchanges
// from a Catalog, records every request, and injects faults on request. Created and run by
// main; handlers run on the server's worker threads, so all mutable state is locked.
//
// Control endpoints (any method; neither recorded nor faulted):
//   /__requests               the request log as JSON
//   /__requests/clear         empties the log
//   /__ads                    the catalogue's ad names in rotation order
//   /__next?ads=a,b           the ads that the next ad requests get, in order ("" clears)
//   /__fault?path=P&...       adds a fault for requests to P (P ending in "*" is a prefix):
//                             status=N, delay_ms=N, body=empty|truncated, reset_after=N,
//                             stall_after=N, trickle_ms=N, oversize_mb=N, redirect=loop|file,
//                             reset=1, rebase=KEYS&rebase_to=URL, count=N
//   /__fault/clear            removes every fault
//   /__reset                  clears the log, the faults and the queue; rotation restarts
// A proxy request (absolute-form target "http://host/path") gets the catalogue's stand-in page of
// that site; every other proxy request (other hosts or schemes) is refused with 403, and tunnels
// (CONNECT) get the HTTP layer's 400.
// Any other request may carry the same keys prefixed with "adnet_" for a fault of its own; an ad
// request may carry adnet_ad=<name> to get that ad.

#include <httplib.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Catalog.h"
#include "FaultTable.h"
#include "Query.h"
#include "RequestLog.h"

namespace adnet {

class AdNetwork {
  public:
    // logPath empty: no log file.
    AdNetwork(Catalog catalog, const std::string& logPath);

    // Binds 127.0.0.1 on port (0 picks a free one); the bound port, or nothing.
    std::optional<int> bind(int port);
    // Serves until stop(); false when serving failed.
    bool run();
    // Safe from any thread; also ends the answers held by a stall.
    void stop();

    const std::string& baseURL() const { return base_; }

    static constexpr size_t kMaxBodySize = 1024 * 1024;

  private:
    struct Reply {
        int status = 200;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    void handle(const httplib::Request& request, httplib::Response& response);
    Reply control(const std::string& path, const Query& query);
    Reply proxied(const std::string& target);
    Reply serve(const httplib::Request& request, const Query& query);

    Reply adResponse(const Query& query);
    Reply clickResponse(const std::string& type);
    Reply staticFile(const std::string& path);
    Reply suggestions(const Query& query);
    Reply redirect(const Query& query);

    Reply chooseNextAds(const Query& query);
    Reply addFault(const Query& query);
    void reset();

    std::optional<std::string> takeAdName();
    void record(const httplib::Request& request, const std::string& rawPath,
                const std::string& rawQuery);
    Reply faultyRedirect(RedirectFault kind) const;
    void deliver(const Reply& reply, const Fault& fault, const httplib::Request& request,
                 httplib::Response& response);
    void appendLogLine(const httplib::Request& request, const std::string& outcome);

    httplib::Server server_;
    const Catalog catalog_;
    std::string base_;
    RequestLog requests_;
    FaultTable faults_;
    std::atomic<bool> stopping_ = false;

    std::mutex adMutex_;
    std::deque<std::string> nextAds_;
    size_t rotation_ = 0;

    std::mutex logMutex_;
    std::ofstream logFile_;
};

}  // namespace adnet
