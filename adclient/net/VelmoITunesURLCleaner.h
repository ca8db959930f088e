#pragma once

// VelmoITunesURLCleaner: turns a store link (or a link that may redirect to one) into a plain
// link on the canonical store host and hands it on. A link on a store host is opened at once; any
// other is followed through its redirects without showing anything, and the URL of the last hop
// that redirected is rewritten and reported through the creator's one-shot callback, exactly once.
// Every failure reports the link as given. Following is bounded: at most `kMaximumHops` redirects
// and `kDeadlineSeconds` in all. The creator owns the resolver until it reports; destroying it (or
// `cancel`) stops the work without a report. Main thread only.
//
// Store hosts: "itunes.apple.com" (canonical), "phobos.apple.com" and both with the prefix "ax.";
// the affiliate-redirect host is "click.linksynergy.com".

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/core/OnceCallback.h"
#include "kit/net/URLConnection.h"

namespace kit {
class Timer;
}

namespace velmo {

class VelmoITunesURLCleaner : public kit::URLConnectionDelegate,
                              public std::enable_shared_from_this<VelmoITunesURLCleaner> {
  public:
    static constexpr int kMaximumHops = 8;
    static constexpr double kDeadlineSeconds = 20;
    static constexpr std::string_view kCanonicalStoreHost = "itunes.apple.com";

    // The report: the resolver and the link to open. Its creator binds it weakly to itself.
    using DidGenerateURL =
        kit::OnceCallback<void(VelmoITunesURLCleaner& cleaner, const std::string& url)>;

    // Starts resolving `url` at once (initWithURL:delegate:).
    static std::shared_ptr<VelmoITunesURLCleaner> create(std::string url,
                                                         DidGenerateURL cleanerDidGenerateURL);
    ~VelmoITunesURLCleaner() override;
    VelmoITunesURLCleaner(const VelmoITunesURLCleaner&) = delete;
    VelmoITunesURLCleaner& operator=(const VelmoITunesURLCleaner&) = delete;

    // A store link: its host is a store host or the affiliate-redirect host, or its scheme is
    // "itms".
    static bool isITunesURL(std::string_view url);
    // True unless the host is one of the four store hosts.
    static bool iTunesURLMightHaveRedirects(std::string_view url);
    // "http://" + the canonical store host + the path ("/" when empty) + "?" and the query when
    // there is one.
    static std::string cleanITunesURLWithURL(std::string_view url);

    const std::string& userProvidedURL() const { return userProvidedURL_; }
    // False once the resolver has reported, been cancelled, or opened a store-host link at once.
    bool isResolving() const { return !done_; }
    // Stops following and drops the callback; no report follows.
    void cancel();

    void connectionWillRedirect(kit::URLConnection&, int statusCode,
                                const std::string& url) override;
    void connectionDidFailWithError(kit::URLConnection&, const kit::Error&) override;
    void connectionDidFinishLoading(kit::URLConnection&) override;

  private:
    VelmoITunesURLCleaner(std::string url, DidGenerateURL cleanerDidGenerateURL)
        : userProvidedURL_(std::move(url)),
          cleanerDidGenerateURL_(std::move(cleanerDidGenerateURL)) {}
    void start();
    void failOnNextTurn();
    void report(const std::string& url);
    // Reports the link as given, as every failure does.
    void reportAsGiven() { report(userProvidedURL_); }

    std::string userProvidedURL_;
    std::optional<std::string> redirectFreeITunesURL_;
    std::shared_ptr<kit::URLConnection> connection_;
    DidGenerateURL cleanerDidGenerateURL_;
    // The URL of the hop being fetched now.
    std::string currentURL_;
    int hops_ = 0;
    std::shared_ptr<kit::Timer> deadline_;
    bool done_ = false;
};

}  // namespace velmo
