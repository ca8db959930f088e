/*
 * Keeps a bounded, numbered history of served requests behind one mutex and renders it as JSON.
 * add stamps each request with the next sequence number and drops the oldest entry past
 * kMaxEntries. toJSON serialises each kept entry through requestJSON, which builds one object from
 * the header-merging and object-writing helpers above it.
 */
#include "RequestLog.h"

#include <algorithm>

#include "JsonText.h"
#include "Query.h"
#include "kit/core/Text.h"

namespace adnet {
namespace {

// Headers grouped by name in arrival order of first appearance; repeats joined by ", ".
std::vector<std::pair<std::string, std::string>> mergedHeaders(
    const std::vector<std::pair<std::string, std::string>>& headers) {
    std::vector<std::pair<std::string, std::string>> merged;
    for (const auto& header : headers) {
        // A linear search keeps the order of first appearance. For example, Accept: a, Host: h,
        // Accept: b gives Accept "a, b" followed by Host "h".
        auto existing = std::find_if(merged.begin(), merged.end(), [&](const auto& entry) {
            return entry.first == header.first;
        });
        if (existing == merged.end()) {
            merged.push_back(header);
        } else {
            existing->second += ", " + header.second;
        }
    }
    return merged;
}

std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out = "{";
    for (size_t i = 0; i < pairs.size(); ++i) {
        out += i == 0 ? "" : ", ";
        out += jsonQuoted(pairs[i].first) + ": " + jsonQuoted(pairs[i].second);
    }
    out += "}";
    return out;
}

std::string requestJSON(const RecordedRequest& request) {
    std::string out = "{\"seq\": " + std::to_string(request.sequence);
    out += ", \"method\": " + jsonQuoted(request.method);
    out += ", \"path\": " + jsonQuoted(request.path);
    out += ", \"query\": " + jsonQuoted(request.query);
    // The raw query is parsed again here, so "params" shows the decoded pairs while "query" keeps
    // the text as sent.
    out += ", \"params\": " + jsonObject(Query::parse(request.query).pairs());
    out += ", \"headers\": " + jsonObject(mergedHeaders(request.headers));
    out += ", \"body\": " + jsonQuoted(request.body);
    // The body is always written as text, with bad bytes turned into U+FFFD by jsonQuoted. The
    // base64 copy keeps the exact bytes, and only when that text lost some.
    if (!kit::isValidUTF8(request.body)) {
        out += ", \"body_base64\": " + jsonQuoted(base64(request.body));
    }
    out += "}";
    return out;
}

}  // namespace

uint64_t RequestLog::add(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    // clear leaves the counter alone and dropping old entries does not lower it, so numbers keep
    // rising and none is reused within one log.
    request.sequence = nextSequence_++;
    entries_.push_back(std::move(request));
    if (entries_.size() > kMaxEntries) {
        entries_.pop_front();
    }
    return entries_.back().sequence;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::string RequestLog::toJSON() const {
    std::lock_guard lock(mutex_);
    std::string out = "[";
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Each object sits on its own line, and an empty log gives "[\n]\n".
        out += i == 0 ? "\n" : ",\n";
        out += requestJSON(entries_[i]);
    }
    out += "\n]\n";
    return out;
}

}  // namespace adnet
