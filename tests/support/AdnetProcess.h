#pragma once

// Runs the local ad network (velmo-adnet) as a child process on a free loopback port for one
// test, and talks to its control endpoints. Owned by the test that creates it; use it from one
// thread. The destructor stops the child and reaps it, and reports a test failure when the
// child did not exit cleanly (a crash or a sanitizer report).

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/core/Value.h"

namespace velmo::test {

// The outcome of one HTTP exchange made with HttpExchange.
struct HttpResult {
    int curlCode = 0;  // CURLcode; 0 when the exchange completed
    long status = 0;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name, compared without case; "" when absent.
    std::string header(const std::string& name) const;
};

// One request by libcurl on a connection of its own, without redirects or proxies. An empty
// method is "GET"; "POST" or a body makes a POST. headers are "Name: value" lines.
HttpResult httpExchange(const std::string& url, const std::string& method = "",
                        const std::string& body = "", const std::vector<std::string>& headers = {},
                        long timeoutMs = 20000);

class AdnetProcess {
  public:
    // Starts velmo-adnet --port 0 [--catalog catalogDir] [--log logPath] and reads its base
    // URL. A failure to start leaves baseURL() empty (check started()).
    explicit AdnetProcess(const std::string& catalogDir = "", const std::string& logPath = "");
    ~AdnetProcess();
    AdnetProcess(const AdnetProcess&) = delete;
    AdnetProcess& operator=(const AdnetProcess&) = delete;

    bool started() const { return !baseURL_.empty(); }
    const std::string& baseURL() const { return baseURL_; }
    std::string adEndpoint() const { return baseURL_ + "/ad_source.php"; }
    std::string url(const std::string& path) const { return baseURL_ + path; }

    // The next ad requests get these ads, in order, then rotation resumes.
    bool chooseNextAds(const std::vector<std::string>& names);
    // Adds a fault for requests to path; settings is the rest of the query, for example
    // "status=500&count=1", "delay_ms=200", "body=truncated", "reset=1".
    bool injectFault(const std::string& path, const std::string& settings);
    bool clearFaults();
    bool clearRequests();
    // Clears the log, the faults and the chosen ads; rotation starts again.
    bool reset();
    // The raw JSON text of /__requests.
    std::string requestsJSON();
    // The recorded requests whose path starts with `prefix`, in order.
    std::vector<kit::Value> requestsTo(const std::string& prefix);

  private:
    bool control(const std::string& pathAndQuery);

    pid_t pid_ = -1;
    std::string baseURL_;
};

}  // namespace velmo::test
