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

// How the body of an answer is spoiled. ResetAfter, StallAfter, Trickle and Oversize take
// Fault::amount.
enum class BodyFault {
    None,
    Empty,
    Truncated,   // half the body under the full length, then the connection closes
    Half,        // half the body as the whole answer: JSON cut off, yet delivered in full
    ResetAfter,  // the first `amount` bytes under the full length, then the connection is reset
    StallAfter,  // the first `amount` bytes under the full length, then silence until the client
                 // closes the connection or the emulator stops
    Trickle,     // the whole body in small pieces, `amount` milliseconds apart
    Oversize,    // `amount` MiB of filler instead of the body
};

// Where an answer redirects to instead of answering.
enum class RedirectFault { None, Loop, File };

struct Fault {
    int status = 0;   // 0 keeps the status of the normal answer
    int delayMs = 0;  // waited before answering
    BodyFault body = BodyFault::None;
    int amount = 0;  // the parameter of the body fault
    RedirectFault redirect = RedirectFault::None;
    bool reset = false;  // the connection is reset instead of answered
    // In a JSON answer, the string members with these names that start with the emulator's
    // base URL start with rebaseTo instead (an asset on a server that is down, say).
    std::vector<std::string> rebaseKeys;
    std::string rebaseTo;
};

struct FaultRule {
    std::string path;    // exact request path, or a prefix when it ends with "*"
    int remaining = -1;  // requests left to hit; -1 until cleared
    Fault fault;
};

// Reads a fault from the query keys "<prefix>status", "<prefix>delay_ms", "<prefix>body"
// ("empty", "truncated" or "half"), "<prefix>reset_after" (bytes), "<prefix>stall_after" (bytes),
// "<prefix>trickle_ms", "<prefix>oversize_mb", "<prefix>redirect" ("loop" or "file"),
// "<prefix>reset" ("1") and "<prefix>rebase" (member names, comma-separated) with
// "<prefix>rebase_to" (an http or https base URL).
// At most one body fault may be given. Returns nothing when no key is given; sets *error and
// returns nothing when a value is out of range or two body faults are given.
std::optional<Fault> parseFault(const Query& query, const std::string& prefix, std::string* error);

class FaultTable {
  public:
    void add(FaultRule rule);
    void clear();
    size_t size() const;

    // The fault of the first rule matching path, counting the request against the rule.
    std::optional<Fault> take(const std::string& path);

    static constexpr int kMaxDelayMs = 60000;
    static constexpr int kMaxTrickleMs = 200;  // short enough that no read timeout fires
    static constexpr int kMaxResetAfter = 1024 * 1024;
    static constexpr int kMaxStallAfter = 1024 * 1024;
    static constexpr int kMaxOversizeMB = 4096;

  private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
};

}  // namespace adnet
