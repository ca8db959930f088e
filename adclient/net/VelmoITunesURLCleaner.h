#pragma once

// VelmoITunesURLCleaner: turns a store link (or a link that may redirect to one) into a plain
// link on the canonical store host and hands it on. A link on a store host is opened at once; any
// other is followed through its redirects without showing anything, and the URL of the last hop
// that redirected is rewritten and reported to the delegate, exactly once. Every failure reports
// the link as given. Following is bounded: at most `kMaximumHops` redirects and
// `kDeadlineSeconds` in all. The creator owns the resolver until it reports; destroying it (or
// `cancel`) stops the work without a report. Main thread only.
//
// Store hosts: "itunes.apple.com" (canonical), "phobos.apple.com" and both with the prefix "ax.";
// the affiliate-redirect host is "click.linksynergy.com".

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/net/URLConnection.h"

namespace kit {
class Timer;
}

namespace velmo {

class VelmoITunesURLCleaner;

class VelmoITunesURLCleanerDelegate {
  public:
    virtual ~VelmoITunesURLCleanerDelegate() = default;
    virtual void cleanerDidGenerateURL(VelmoITunesURLCleaner& cleaner, const std::string& url) = 0;
};

class VelmoITunesURLCleaner : public kit::URLConnectionDelegate,
                              public std::enable_shared_from_this<VelmoITunesURLCleaner> {
  public:
    static constexpr int kMaximumHops = 8;
    static constexpr double kDeadlineSeconds = 20;
    static constexpr std::string_view kCanonicalStoreHost = "itunes.apple.com";

    // Starts resolving `url` at once (initWithURL:delegate:).
    static std::shared_ptr<VelmoITunesURLCleaner> create(
        std::string url, std::weak_ptr<VelmoITunesURLCleanerDelegate> delegate);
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
    // Stops following; no report follows.
    void cancel();

    void connectionWillRedirect(kit::URLConnection&, int statusCode,
                                const std::string& url) override;
    void connectionDidFailWithError(kit::URLConnection&, const kit::Error&) override;
    void connectionDidFinishLoading(kit::URLConnection&) override;

  private:
    VelmoITunesURLCleaner(std::string url, std::weak_ptr<VelmoITunesURLCleanerDelegate> delegate)
        : userProvidedURL_(std::move(url)), delegate_(std::move(delegate)) {}
    void start();
    void failOnNextTurn();
    void report(const std::string& url);

    std::string userProvidedURL_;
    std::optional<std::string> redirectFreeITunesURL_;
    std::shared_ptr<kit::URLConnection> connection_;
    std::weak_ptr<VelmoITunesURLCleanerDelegate> delegate_;
    // The URL of the hop being fetched now.
    std::string currentURL_;
    int hops_ = 0;
    std::shared_ptr<kit::Timer> deadline_;
    bool done_ = false;
};

}  // namespace velmo
