#pragma once

// VelmoURLDownload: one HTTP request whose whole body is collected in memory, sent with the
// client's user agent and device identifier. Every network fetch of the ad client goes through
// it. The outcome of a load reaches one of two one-shot callbacks, success or failure, called
// with the download; `setDelegate` binds both to a delegate held weakly, so nothing is called once
// it is gone. A status of 400 or more is a failure. Owned by whoever starts it, who may cancel and
// release it inside either callback. Main thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adclient/net/VelmoAdNetwork.h"
#include "kit/core/Bundle.h"
#include "kit/core/Device.h"
#include "kit/core/Error.h"
#include "kit/core/OnceCallback.h"
#include "kit/net/URLConnection.h"

namespace velmo {

inline constexpr const char* kVelmoURLDownloadErrorDomain = "kVelmoURLDownloadErrorDomain";

class VelmoURLDownload : public std::enable_shared_from_this<VelmoURLDownload>,
                         public kit::URLConnectionDelegate {
  public:
    // Error codes in kVelmoURLDownloadErrorDomain.
    enum ErrorCode : int {
        InvalidURL = -1,
        ConnectionRefused = -2,
        HTTPError = -3,
        ConnectionFailed = -4,
    };

    using Completion = kit::OnceCallback<void(VelmoURLDownload&)>;

    static std::shared_ptr<VelmoURLDownload> create();
    ~VelmoURLDownload() override;
    VelmoURLDownload(const VelmoURLDownload&) = delete;
    VelmoURLDownload& operator=(const VelmoURLDownload&) = delete;

    // The outcome of the next load goes to exactly one of the two; the other is dropped with it.
    void setSuccessSelector(Completion callback) { successSelector_ = std::move(callback); }
    void setFailureSelector(Completion callback) { failureSelector_ = std::move(callback); }
    // The delegate's two member functions, bound to it weakly, as the two callbacks.
    template <typename Delegate>
    void setDelegate(const std::shared_ptr<Delegate>& delegate,
                     void (Delegate::*success)(VelmoURLDownload&),
                     void (Delegate::*failure)(VelmoURLDownload&));

    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> identifier) {
        identifier_ = std::move(identifier);
    }
    const std::optional<std::string>& targetURL() const { return targetURL_; }
    void setTargetURL(std::optional<std::string> url) { targetURL_ = std::move(url); }
    // The body received so far; nothing after `cancel`.
    const std::optional<std::string>& data() const { return data_; }
    // The last failure.
    const std::optional<kit::Error>& error() const { return error_; }
    // The URL loading system's error behind the last ConnectionFailed (time-out, refused,
    // reset, ...); nothing for other failures.
    const std::optional<kit::Error>& connectionError() const { return connectionError_; }
    // The status of the last response; nothing before one arrived.
    std::optional<int> statusCode() const { return statusCode_; }

    // Starts a GET of `url` (white space and line ends trimmed from both ends), or a POST of
    // `postBody`. An earlier request of this download is cancelled without a callback.
    void loadContentsOfURLAtString(std::string_view url);
    void loadContentsOfURLAtString(std::string_view url, std::optional<std::string> postBody);

    // Stops the request and drops the data and both callbacks: no callback follows.
    void cancel();

    // "<VelmoURLDownload %p identifier:%@ url:%@>".
    std::string description() const;

    // The request's time-out (kRequestTimeout unless a test shortens it) and body cap.
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    void setMaximumBodySize(size_t bytes) { maximumBodySize_ = bytes; }

    // Whether requests carry the device identifier header (they do unless the user's privacy
    // choices withhold it); read as each request is made.
    static void setSendsDeviceIdentifier(bool sends);

    // The process's user agent, built on first use: the device's, then the application's
    // product token.
    static const std::string& userAgent();
    static std::string userAgentForDevice(const kit::Device& device,
                                          const std::optional<std::string>& locale);
    // " identifier/version" from the bundle's identity, " identifier" without a version, and ""
    // without an identifier.
    static std::string applicationProductToken(const kit::Bundle& bundle);

    void connectionDidReceiveResponse(kit::URLConnection&, const kit::URLResponse&) override;
    void connectionDidReceiveData(kit::URLConnection&, std::string_view bytes) override;
    void connectionDidFailWithError(kit::URLConnection&, const kit::Error&) override;
    void connectionDidFinishLoading(kit::URLConnection&) override;

  private:
    VelmoURLDownload() = default;
    kit::URLRequest makeRequest(kit::URL url, std::optional<std::string> postBody) const;
    void fail(ErrorCode code);
    void failOnNextTurn(ErrorCode code);
    void finish(Completion outcome);

    std::optional<std::string> identifier_;
    Completion successSelector_;
    Completion failureSelector_;
    std::optional<std::string> data_;
    std::shared_ptr<kit::URLConnection> activeConnection_;
    std::optional<kit::Error> error_;
    std::optional<kit::Error> connectionError_;
    std::optional<int> statusCode_;
    std::optional<std::string> targetURL_;
    // Bumped by every load and cancel, so a set-up failure posted earlier is not reported late.
    uint64_t setUpGeneration_ = 0;
    double timeoutInterval_ = VelmoAdNetwork::kRequestTimeout;
    size_t maximumBodySize_ = kit::kDefaultMaximumBodySize;
};

template <typename Delegate>
void VelmoURLDownload::setDelegate(const std::shared_ptr<Delegate>& delegate,
                                   void (Delegate::*success)(VelmoURLDownload&),
                                   void (Delegate::*failure)(VelmoURLDownload&)) {
    setSuccessSelector(kit::bindWeak(delegate, success));
    setFailureSelector(kit::bindWeak(delegate, failure));
}

}  // namespace velmo
