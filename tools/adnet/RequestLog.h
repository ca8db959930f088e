#pragma once

// The emulator's record of every request it served, read back as JSON at /__requests.
// Owned by AdNetwork; add, clear and toJSON may be called from any server thread.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace adnet {

struct RecordedRequest {
    uint64_t sequence = 0;
    std::string method;
    std::string path;   // as sent, still percent-escaped
    std::string query;  // as sent, without the "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class RequestLog {
  public:
    // Keeps the request, numbering it; returns its number. The oldest entries are dropped
    // past kMaxEntries so a long demo cannot exhaust memory.
    uint64_t add(RecordedRequest request);
    void clear();

    // A JSON array of objects with "seq", "method", "path", "query", "params" (the decoded
    // query pairs, in order), "headers" (name to value, repeated names joined by ", ") and
    // "body" (text; "body_base64" is added when the body is not UTF-8).
    std::string toJSON() const;

    static constexpr size_t kMaxEntries = 10000;

  private:
    mutable std::mutex mutex_;
    std::deque<RecordedRequest> entries_;
    uint64_t nextSequence_ = 1;
};

}  // namespace adnet
