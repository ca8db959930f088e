/*
 * Reads the emulator's JSON request log into exchanges, compares the client's log with the
 * baseline's, and replays exchanges through one reused libcurl easy handle. Each replay collects
 * the body in body_ and fails on a transfer error or a status of 400 or more. Otherwise it works
 * on the body as its Content-Type says and keeps the body and its kind in responses_, so workAgain
 * can later time that work alone. Header lists are built before the stopwatch starts, so only the
 * exchanges and the response work are counted.
 */
#include "bench/ad_pipeline/BareCurlReplay.h"

#include <cstdio>

#include "json/CJSONDeserializer.h"
#include "kit/core/Value.h"

namespace {

constexpr long kExchangeTimeoutMs = 10000;

std::string textOf(const kit::Value& entry, std::string_view key) {
    // A missing or non-string field reads as empty, so an entry without "query" or "body" gets
    // none.
    const kit::Value* value = entry.get(key);
    return value && value->isString() ? std::string(value->asString()) : std::string();
}

std::vector<std::string> headerLinesOf(const kit::Value& entry) {
    std::vector<std::string> lines;
    if (const kit::Value* headers = entry.get("headers")) {
        headers->forEachEntry([&](std::string_view name, const kit::Value& value) {
            // Header values that are not strings are left out.
            if (value.isString()) {
                lines.push_back(std::string(name) + ": " + std::string(value.asString()));
            }
        });
    }
    return lines;
}

RecordedExchange exchangeOf(const kit::Value& entry, const std::string& baseURL) {
    std::string url = baseURL + textOf(entry, "path");
    if (std::string query = textOf(entry, "query"); !query.empty()) {
        url += "?" + query;
    }
    return {textOf(entry, "method"), std::move(url), headerLinesOf(entry), textOf(entry, "body")};
}

// Headers that libcurl sends by itself, the same for the client and the baseline.
bool isAddedByCurl(std::string_view line) {
    // The colon in each prefix keeps "Accept-Encoding: gzip" out, so only the exact Host and
    // Accept headers are left to libcurl.
    return line.starts_with("Host:") || line.starts_with("Accept:");
}

size_t keepBody(char* data, size_t size, size_t count, void* target) {
    // libcurl's write callback: it appends each chunk to the string given as WRITEDATA and returns
    // the full size, since any other return makes libcurl abort the transfer.
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

std::vector<RecordedExchange> recordedExchanges(std::string_view requestLog,
                                                const std::string& baseURL) {
    std::vector<RecordedExchange> exchanges;
    auto log = velmo_json::CJSONDeserializer::deserializer()->deserialize(requestLog);
    // An unparsable or non-array log yields an empty list rather than an error.
    if (!log || !log->isArray()) {
        std::fprintf(stderr, "ad_pipeline: the request log is not a JSON array\n");
        return exchanges;
    }
    for (const auto& entry : log->items()) {
        exchanges.push_back(exchangeOf(entry, baseURL));
    }
    return exchanges;
}

bool sameExchanges(std::string_view clientLog, std::string_view baselineLog) {
    // Both logs are read with an empty base, so URLs compare as path and query alone.
    const auto client = recordedExchanges(clientLog, "");
    const auto baseline = recordedExchanges(baselineLog, "");
    if (client.size() != baseline.size()) {
        std::fprintf(stderr, "ad_pipeline: client made %zu exchanges, baseline %zu\n",
                     client.size(), baseline.size());
        return false;
    }
    for (size_t i = 0; i < client.size(); ++i) {
        // The defaulted == compares method, URL, headers and body, though only method and URL are
        // printed.
        if (!(client[i] == baseline[i])) {
            std::fprintf(stderr,
                         "ad_pipeline: exchange %zu differs: client %s %s, baseline %s %s\n", i,
                         client[i].method.c_str(), client[i].url.c_str(),
                         baseline[i].method.c_str(), baseline[i].url.c_str());
            return false;
        }
    }
    return true;
}

// curl_easy_init may return null; run checks for that before any exchange.
BareCurlReplay::BareCurlReplay() : easy_(curl_easy_init()) {}

BareCurlReplay::HeaderList BareCurlReplay::headerListOf(const RecordedExchange& exchange) {
    // When every header is one that libcurl adds, the list stays null and no extra headers are
    // set.
    curl_slist* list = nullptr;
    for (const auto& line : exchange.headers) {
        if (!isAddedByCurl(line)) {
            list = curl_slist_append(list, line.c_str());
        }
    }
    return HeaderList(list);
}

bool BareCurlReplay::run(const std::vector<RecordedExchange>& exchanges, PhaseCost& cost) {
    // The lists stay alive for the whole loop because libcurl uses the CURLOPT_HTTPHEADER list
    // during each perform.
    std::vector<HeaderList> headerLists;
    for (const auto& exchange : exchanges) {
        headerLists.push_back(headerListOf(exchange));
    }
    responses_.clear();
    responses_.reserve(exchanges.size());
    PhaseStopwatch stopwatch;
    bool ok = easy_ != nullptr;
    // Stops at the first failing exchange; responses_ then holds only the responses before it.
    for (size_t i = 0; ok && i < exchanges.size(); ++i) {
        ok = perform(exchanges[i], headerLists[i].get());
    }
    cost += stopwatch.elapsed();
    return ok;
}

size_t BareCurlReplay::workAgain(ResponseKind kind, PhaseCost& cost) const {
    // Times only the decoding or parsing of stored bodies, with no network; e.g. three image
    // responses give a count of 3 and add their decode time to cost.
    size_t count = 0;
    PhaseStopwatch stopwatch;
    for (const auto& response : responses_) {
        if (response.kind == kind) {
            workOn(kind, response.body);
            ++count;
        }
    }
    cost += stopwatch.elapsed();
    return count;
}

bool BareCurlReplay::perform(const RecordedExchange& exchange, curl_slist* headers) {
    // Options are set again on each call to the reused handle; HTTPGET switches a GET back from
    // the POST settings an earlier exchange left.
    CURL* easy = easy_.get();
    body_.clear();
    curl_easy_setopt(easy, CURLOPT_URL, exchange.url.c_str());
    // No proxy for any host, and no signals for libcurl's time-out.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kExchangeTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body_);
    if (exchange.method == "POST") {
        // The size is given with the fields, so libcurl sends the body whole instead of measuring
        // it with strlen.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(exchange.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, exchange.body.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    long status = 0;
    const char* contentType = nullptr;
    const CURLcode result = curl_easy_perform(easy);
    // The status stays 0 when no response arrived.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
    if (result != CURLE_OK || status >= 400) {
        std::fprintf(stderr, "ad_pipeline: baseline %s %s: curl %d, status %ld\n",
                     exchange.method.c_str(), exchange.url.c_str(), int(result), status);
        return false;
    }
    // A missing Content-Type counts as Other, which needs no work.
    const ResponseKind kind = responseKindOf(contentType ? contentType : "");
    if (!workOn(kind, body_)) {
        std::fprintf(stderr, "ad_pipeline: baseline %s %s: the response did not decode\n",
                     exchange.method.c_str(), exchange.url.c_str());
        return false;
    }
    // body_ is moved out here and cleared again at the next perform.
    responses_.push_back({kind, std::move(body_)});
    return true;
}
