/*
 * Parses fault descriptions from query keys under a given prefix, and keeps the rules that the
 * control endpoint adds. parseFault first checks that any known key is present, then runs the
 * parsers for status and delay, body, redirect, rebase and reset. Each parser writes into one
 * Fault and sets *error at the first bad value. FaultTable keeps its rules in insertion order
 * under a mutex. take returns the first matching rule's fault and counts the request against it,
 * erasing the rule when its count runs out.
 */
#include "FaultTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace adnet {
namespace {

// from_chars rejects leading whitespace and "+", and a value that overflows int; the end check
// rejects trailing text, so "5ms" fails. Both bounds are inclusive.
std::optional<int> parseInt(const std::string& text, int lowest, int highest) {
    int value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return std::nullopt;
    }
    return value;
}

bool pathMatches(const std::string& pattern, const std::string& path) {
    if (!pattern.empty() && pattern.back() == '*') {
        return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    return pattern == path;
}

// Reads "<prefix>key" as a number from lowest to highest into *value; false with *error set
// when it is out of range, true when it is absent.
bool parseNumberKey(const Query& query, const std::string& key, int lowest, int highest, int* value,
                    std::string* error) {
    // An absent key leaves *value untouched, so the Fault's default is kept.
    const auto text = query.find(key);
    if (!text) {
        return true;
    }
    const auto number = parseInt(*text, lowest, highest);
    if (!number) {
        *error = key + " must be a number from " + std::to_string(lowest) + " to " +
                 std::to_string(highest);
        return false;
    }
    *value = *number;
    return true;
}

bool parseStatusAndDelay(const Query& query, const std::string& prefix, Fault& fault,
                         std::string* error) {
    return parseNumberKey(query, prefix + "status", 100, 599, &fault.status, error) &&
           parseNumberKey(query, prefix + "delay_ms", 0, FaultTable::kMaxDelayMs, &fault.delayMs,
                          error);
}

// One body fault at most: "body", or one of the keys that carry an amount.
bool parseBody(const Query& query, const std::string& prefix, Fault& fault, std::string* error) {
    // trickle_ms and oversize_mb start at 1; reset_after and stall_after accept 0, meaning no body
    // bytes before the reset or stall.
    static const struct {
        const char* key;
        BodyFault kind;
        int lowest;
        int highest;
    } amountFaults[] = {
        {"reset_after", BodyFault::ResetAfter, 0, FaultTable::kMaxResetAfter},
        {"stall_after", BodyFault::StallAfter, 0, FaultTable::kMaxStallAfter},
        {"trickle_ms", BodyFault::Trickle, 1, FaultTable::kMaxTrickleMs},
        {"oversize_mb", BodyFault::Oversize, 1, FaultTable::kMaxOversizeMB},
    };
    // Counts the body faults given; all are parsed before more than one is rejected.
    int given = 0;
    static const std::pair<const char*, BodyFault> bodyFaults[] = {
        {"empty", BodyFault::Empty},
        {"truncated", BodyFault::Truncated},
        {"half", BodyFault::Half}};
    if (const auto body = query.find(prefix + "body")) {
        const auto* named = std::find_if(std::begin(bodyFaults), std::end(bodyFaults),
                                         [&](const auto& entry) { return *body == entry.first; });
        if (named == std::end(bodyFaults)) {
            *error = prefix + "body must be \"empty\", \"truncated\" or \"half\"";
            return false;
        }
        fault.body = named->second;
        ++given;
    }
    for (const auto& candidate : amountFaults) {
        const std::string key = prefix + candidate.key;
        if (!query.find(key)) {
            continue;
        }
        if (!parseNumberKey(query, key, candidate.lowest, candidate.highest, &fault.amount,
                            error)) {
            return false;
        }
        // Each amount key overwrites fault.body and fault.amount; any combination of two is
        // rejected below anyway.
        fault.body = candidate.kind;
        ++given;
    }
    // Example: body=empty&reset_after=10 gives given = 2 and an error, even though each value
    // alone is valid.
    if (given > 1) {
        *error = "only one of " + prefix + "body, " + prefix + "reset_after, " + prefix +
                 "stall_after, " + prefix + "trickle_ms and " + prefix + "oversize_mb may be given";
        return false;
    }
    return true;
}

bool parseRedirect(const Query& query, const std::string& prefix, Fault& fault,
                   std::string* error) {
    const auto redirect = query.find(prefix + "redirect");
    if (!redirect) {
        return true;
    }
    if (*redirect != "loop" && *redirect != "file") {
        *error = prefix + "redirect must be \"loop\" or \"file\"";
        return false;
    }
    fault.redirect = *redirect == "loop" ? RedirectFault::Loop : RedirectFault::File;
    return true;
}

bool isMemberName(const std::string& name) {
    // The unsigned char parameter keeps isalnum defined for bytes above 127.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_';
    });
}

// A base that can stand in a JSON string as it is: http or https, no quote, backslash, space
// or control character.
bool isPlainBaseURL(const std::string& url) {
    const bool knownScheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    // c <= ' ' excludes space and every control character; 0x7f excludes DEL.
    return knownScheme && std::none_of(url.begin(), url.end(), [](unsigned char c) {
               return c <= ' ' || c == '"' || c == '\\' || c == 0x7f;
           });
}

// "rebase" names the members and "rebase_to" the base they point at; both or neither.
bool parseRebase(const Query& query, const std::string& prefix, Fault& fault, std::string* error) {
    const auto keys = query.find(prefix + "rebase");
    const auto target = query.find(prefix + "rebase_to");
    if (!keys && !target) {
        return true;
    }
    if (!keys || !target) {
        *error = prefix + "rebase and " + prefix + "rebase_to go together";
        return false;
    }
    // An empty list, or any name with characters other than letters, digits and "_", is rejected.
    fault.rebaseKeys = splitAtCommas(*keys);
    if (fault.rebaseKeys.empty() ||
        !std::all_of(fault.rebaseKeys.begin(), fault.rebaseKeys.end(), isMemberName)) {
        *error = prefix + "rebase must name members (letters, digits and _), comma-separated";
        return false;
    }
    if (!isPlainBaseURL(*target)) {
        *error = prefix + "rebase_to must be an http or https URL";
        return false;
    }
    fault.rebaseTo = *target;
    return true;
}

}  // namespace

std::optional<Fault> parseFault(const Query& query, const std::string& prefix, std::string* error) {
    static const std::vector<std::string> keys = {
        "status",      "delay_ms", "body",  "reset_after", "stall_after", "trickle_ms",
        "oversize_mb", "redirect", "reset", "rebase",      "rebase_to"};
    // Without any known key this returns nothing and leaves *error untouched.
    if (std::none_of(keys.begin(), keys.end(), [&](const std::string& key) {
            return query.find(prefix + key).has_value();
        })) {
        return std::nullopt;
    }
    Fault fault;
    // The order of the parsers decides which error is reported when several values are bad.
    if (!parseStatusAndDelay(query, prefix, fault, error) ||
        !parseBody(query, prefix, fault, error) || !parseRedirect(query, prefix, fault, error) ||
        !parseRebase(query, prefix, fault, error)) {
        return std::nullopt;
    }
    if (const auto reset = query.find(prefix + "reset")) {
        // "0" is accepted and leaves reset false.
        if (*reset != "1" && *reset != "0") {
            *error = prefix + "reset must be 1 or 0";
            return std::nullopt;
        }
        fault.reset = *reset == "1";
    }
    return fault;
}

// Rules are appended in order; duplicates are kept.
void FaultTable::add(FaultRule rule) {
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

size_t FaultTable::size() const {
    std::lock_guard lock(mutex_);
    return rules_.size();
}

// The first matching rule in add order wins, so an earlier "*" rule shadows a later exact one.
std::optional<Fault> FaultTable::take(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (!pathMatches(it->path, path)) {
            continue;
        }
        const Fault fault = it->fault;
        // The fault was copied before this line because erase invalidates it. A rule with
        // remaining -1 never counts down; with count=2, the first take leaves 1 and the second
        // reaches 0 and erases the rule.
        if (it->remaining > 0 && --it->remaining == 0) {
            rules_.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

}  // namespace adnet
