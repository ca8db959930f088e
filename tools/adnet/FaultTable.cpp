#include "FaultTable.h"

#include <charconv>

namespace adnet {
namespace {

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

}  // namespace

std::optional<Fault> parseFault(const Query& query, const std::string& prefix, std::string* error) {
    const auto status = query.find(prefix + "status");
    const auto delay = query.find(prefix + "delay_ms");
    const auto body = query.find(prefix + "body");
    const auto reset = query.find(prefix + "reset");
    if (!status && !delay && !body && !reset) {
        return std::nullopt;
    }
    Fault fault;
    if (status) {
        const auto value = parseInt(*status, 100, 599);
        if (!value) {
            *error = prefix + "status must be a number from 100 to 599";
            return std::nullopt;
        }
        fault.status = *value;
    }
    if (delay) {
        const auto value = parseInt(*delay, 0, FaultTable::kMaxDelayMs);
        if (!value) {
            *error = prefix + "delay_ms must be a number from 0 to 60000";
            return std::nullopt;
        }
        fault.delayMs = *value;
    }
    if (body) {
        if (*body != "empty" && *body != "truncated") {
            *error = prefix + "body must be \"empty\" or \"truncated\"";
            return std::nullopt;
        }
        fault.body = *body == "empty" ? BodyFault::Empty : BodyFault::Truncated;
    }
    if (reset) {
        if (*reset != "1" && *reset != "0") {
            *error = prefix + "reset must be 1 or 0";
            return std::nullopt;
        }
        fault.reset = *reset == "1";
    }
    return fault;
}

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

std::optional<Fault> FaultTable::take(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (!pathMatches(it->path, path)) {
            continue;
        }
        const Fault fault = it->fault;
        if (it->remaining > 0 && --it->remaining == 0) {
            rules_.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

}  // namespace adnet
