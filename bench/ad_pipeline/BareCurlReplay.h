#pragma once

// The baseline of the ad pipeline benchmark: the HTTP exchanges the client made, read back from
// the emulator's request log, made again with bare libcurl (one easy handle, reused, so both
// sides keep their connections open), each response then worked on as the client works on it:
// images decoded by gdk-pixbuf, JSON answers parsed by RapidJSON (BareResponseWork.h). Owned by
// the benchmark's main; main thread.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ad_pipeline/BareResponseWork.h"
#include "bench/ad_pipeline/ProcessMeters.h"

// One request as the emulator recorded it; headers are "Name: value" lines.
struct RecordedExchange {
    std::string method;
    std::string url;
    std::vector<std::string> headers;
    std::string body;

    friend bool operator==(const RecordedExchange&, const RecordedExchange&) = default;
};

// The exchanges of a /__requests log, in order, with URLs on `baseURL`.
std::vector<RecordedExchange> recordedExchanges(std::string_view requestLog,
                                                const std::string& baseURL);

// True when both logs hold the same requests (method, path, query, headers, body) in the same
// order; reports the first difference on stderr.
bool sameExchanges(std::string_view clientLog, std::string_view baselineLog);

class BareCurlReplay {
  public:
    BareCurlReplay();
    BareCurlReplay(const BareCurlReplay&) = delete;
    BareCurlReplay& operator=(const BareCurlReplay&) = delete;

    // Makes every exchange and works on its response, adding their cost to `cost`; false when
    // an exchange failed or a response did not decode.
    bool run(const std::vector<RecordedExchange>& exchanges, PhaseCost& cost);

    // The responses of the last run of `kind`, worked on again alone, adding their cost to
    // `cost`: their share of the run. Returns how many there were.
    size_t workAgain(ResponseKind kind, PhaseCost& cost) const;

  private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct SlistDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

    static HeaderList headerListOf(const RecordedExchange& exchange);
    bool perform(const RecordedExchange& exchange, curl_slist* headers);

    struct Response {
        ResponseKind kind;
        std::string body;
    };

    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::string body_;
    std::vector<Response> responses_;
};
