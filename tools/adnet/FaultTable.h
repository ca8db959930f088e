#pragma once

// Faults the emulator injects on request: per path through the control endpoint, or for one
// request through the emulator's own query parameters. Owned by AdNetwork; every operation may
// be called from any server thread.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Query.h"

namespace adnet {

enum class BodyFault { None, Empty, Truncated };

struct Fault {
    int status = 0;   // 0 keeps the status of the normal answer
    int delayMs = 0;  // waited before answering
    BodyFault body = BodyFault::None;
    bool reset = false;  // the connection is reset instead of answered
};

struct FaultRule {
    std::string path;    // exact request path, or a prefix when it ends with "*"
    int remaining = -1;  // requests left to hit; -1 until cleared
    Fault fault;
};

// Reads a fault from the query keys "<prefix>status", "<prefix>delay_ms", "<prefix>body"
// ("empty" or "truncated") and "<prefix>reset" ("1"). Returns nothing when no key is given;
// sets *error and returns nothing when a value is out of range.
std::optional<Fault> parseFault(const Query& query, const std::string& prefix, std::string* error);

class FaultTable {
  public:
    void add(FaultRule rule);
    void clear();
    size_t size() const;

    // The fault of the first rule matching path, counting the request against the rule.
    std::optional<Fault> take(const std::string& path);

    static constexpr int kMaxDelayMs = 60000;

  private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
};

}  // namespace adnet
