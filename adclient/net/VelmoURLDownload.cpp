/*
 * Implements one in-memory HTTP download. A load trims and parses the URL, then builds a request
 * carrying the shared user agent and, when allowed, the device identifier header. It hands that
 * request to a URL connection with the download as its delegate. The connection's delegate calls
 * fill the body, turn a status at or above the failure code into an HTTPError, and end in finish,
 * which clears both one-shot callbacks before running the chosen one. Set-up failures are reported
 * on a later run-loop turn and checked against a generation counter that each load and cancel
 * bumps, so a stale report is dropped.
 */
#include "adclient/net/VelmoURLDownload.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "adclient/net/VelmoAdNetwork.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"

namespace velmo {

namespace {

// Converts through unsigned char so tolower never receives a negative value for bytes above 127.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Lets description print an unset identifier or URL as "(null)", which keeps it apart from an
// empty string.
const char* orNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : "(null)";
}

// Stands in the user agent's locale slot when no locale is set.
constexpr const char* kFallbackLocale = "en_us";

// A function-local static, so the flag exists on first use whatever the order of static
// initialisation; it starts true and one setting covers every download.
bool& sendsDeviceIdentifier() {
    static bool sends = true;
    return sends;
}

}  // namespace

// The constructor is private, so std::make_shared cannot reach it; every download lives in a
// shared_ptr, which shared_from_this and weak_from_this below rely on.
std::shared_ptr<VelmoURLDownload> VelmoURLDownload::create() {
    return std::shared_ptr<VelmoURLDownload>(new VelmoURLDownload);
}

// Stops the connection and drops both callbacks before the members are destroyed.
VelmoURLDownload::~VelmoURLDownload() {
    cancel();
}

std::string VelmoURLDownload::userAgentForDevice(const kit::Device& device,
                                                 const std::optional<std::string>& locale) {
    // Dots become underscores, so a system version "17.2" goes into the agent as "17_2".
    std::string version = device.systemVersion();
    std::replace(version.begin(), version.end(), '.', '_');
    // A locale "en_US" goes in as "en_us"; without one the fallback fills the slot.
    std::string localeSlot = locale ? lowercased(*locale) : kFallbackLocale;
    std::string clientDate(VelmoAdNetwork::kClientDate);
    // The first snprintf, with a null buffer, only measures the formatted length; the six
    // arguments fill the format in this order: model, system name, version, machine, locale,
    // client date.
    int length = std::snprintf(nullptr, 0, VelmoAdNetwork::kUserAgentFormat, device.model().c_str(),
                               device.systemName().c_str(), version.c_str(),
                               device.machine().c_str(), localeSlot.c_str(), clientDate.c_str());
    // One byte more than the length, so the second snprintf has room for its terminating null.
    std::string agent(size_t(length) + 1, '\0');
    std::snprintf(agent.data(), agent.size(), VelmoAdNetwork::kUserAgentFormat,
                  device.model().c_str(), device.systemName().c_str(), version.c_str(),
                  device.machine().c_str(), localeSlot.c_str(), clientDate.c_str());
    // Removes that terminating null, leaving exactly `length` characters.
    agent.pop_back();
    return agent;
}

// Built once, on the first call, so later changes to the locale or bundle do not reach it; the
// string is never deleted, so the returned reference stays valid even during static destruction.
const std::string& VelmoURLDownload::userAgent() {
    // The locale slot holds the current locale, read from the user defaults directly (the
    // localizer, which reports the same value, is itself built on downloads).
    static const std::string* agent = new std::string(
        userAgentForDevice(kit::Device::currentDevice(),
                           kit::UserDefaults::standardUserDefaults().stringForKey("AppleLocale")) +
        applicationProductToken(kit::Bundle::mainBundle()));
    return *agent;
}

// makeRequest reads the flag as each request is built, so a change reaches only requests made
// afterwards.
void VelmoURLDownload::setSendsDeviceIdentifier(bool sends) {
    sendsDeviceIdentifier() = sends;
}

// A missing key counts as empty: identifier "a.b" with version "3" gives " a.b/3", with no version
// " a.b"; the leading space separates it from the device part of the agent.
std::string VelmoURLDownload::applicationProductToken(const kit::Bundle& bundle) {
    auto identifier = bundle.objectForInfoDictionaryKey("CFBundleIdentifier").value_or("");
    auto version = bundle.objectForInfoDictionaryKey("CFBundleVersion").value_or("");
    if (identifier.empty()) {
        return "";
    }
    return " " + identifier + (version.empty() ? "" : "/" + version);
}

void VelmoURLDownload::loadContentsOfURLAtString(std::string_view url) {
    loadContentsOfURLAtString(url, std::nullopt);
}

void VelmoURLDownload::loadContentsOfURLAtString(std::string_view url,
                                                 std::optional<std::string> postBody) {
    // Bumping first makes any set-up failure still posted from an earlier load stale.
    ++setUpGeneration_;
    // Only the connection error is cleared; error_ and statusCode_ keep the values from earlier
    // loads until new ones arrive.
    connectionError_.reset();
    // The trimmed text is stored before parsing, so description and targetURL show it even when it
    // does not parse.
    targetURL_ = std::string(kit::trimmingUnicodeWhitespace(url));
    auto parsed = kit::URL::URLWithString(*targetURL_);
    if (!parsed) {
        // Reported on a later turn, not during this call.
        failOnNextTurn(InvalidURL);
        return;
    }
    // Any earlier connection is cancelled and released before a new one is made with this download
    // as its delegate.
    if (activeConnection_) {
        activeConnection_->cancel();
        activeConnection_.reset();
    }
    activeConnection_ = kit::URLConnection::create(
        makeRequest(std::move(*parsed), std::move(postBody)),
        std::static_pointer_cast<kit::URLConnectionDelegate>(shared_from_this()));
    // A null connection means the request could not start; this is also reported on a later turn.
    if (!activeConnection_) {
        failOnNextTurn(ConnectionRefused);
        return;
    }
    data_ = std::string();
}

// Copies the download's time-out and body cap into the request; the device identifier header needs
// both a known identifier and the shared flag, and a post body switches the method to POST.
kit::URLRequest VelmoURLDownload::makeRequest(kit::URL url,
                                              std::optional<std::string> postBody) const {
    kit::URLRequest request(std::move(url));
    request.cachePolicy = kit::URLRequestCachePolicy::UseProtocolCachePolicy;
    request.timeoutInterval = timeoutInterval_;
    request.maximumBodySize = maximumBodySize_;
    request.setValueForHTTPHeaderField(userAgent(), VelmoAdNetwork::kUserAgentHeader);
    if (auto& identifier = kit::Device::currentDevice().uniqueIdentifier();
        identifier && sendsDeviceIdentifier()) {
        request.setValueForHTTPHeaderField(*identifier, VelmoAdNetwork::kDeviceIdentifierHeader);
    }
    if (postBody) {
        request.method = VelmoAdNetwork::kPostMethod;
        request.body = std::move(postBody);
    }
    return request;
}

// The generation bump makes a posted set-up failure stale. Resetting data_ makes data() empty and
// stops connectionDidReceiveData from appending. Clearing both callbacks means nothing is reported
// for this load.
void VelmoURLDownload::cancel() {
    ++setUpGeneration_;
    if (activeConnection_) {
        activeConnection_->cancel();
        activeConnection_.reset();
    }
    data_.reset();
    successSelector_ = nullptr;
    failureSelector_ = nullptr;
}

std::string VelmoURLDownload::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<VelmoURLDownload ") + address + " identifier:" + orNull(identifier_) +
           " url:" + orNull(targetURL_) + ">";
}

void VelmoURLDownload::connectionDidReceiveResponse(kit::URLConnection& connection,
                                                    const kit::URLResponse& response) {
    // Each response restarts the body, and its status is stored even when it fails, so
    // statusCode() shows the rejected status.
    data_ = std::string();
    statusCode_ = response.statusCode;
    // For a failing status the connection is cancelled before fail reports HTTPError.
    if (response.statusCode >= VelmoAdNetwork::kFailureStatusCode) {
        connection.cancel();
        fail(HTTPError);
    }
}

void VelmoURLDownload::connectionDidReceiveData(kit::URLConnection&, std::string_view bytes) {
    // Bytes that arrive after cancel are ignored because data_ is then unset.
    if (data_) {
        data_->append(bytes);
    }
}

void VelmoURLDownload::connectionDidFailWithError(kit::URLConnection&, const kit::Error& error) {
    // A body over the cap is not kept, not even in part.
    if (error.code == kit::URLErrorDataLengthExceedsMaximum && data_) {
        data_->clear();
    }
    // Stored before fail so the failure callback can read connectionError().
    connectionError_ = error;
    fail(ConnectionFailed);
}

void VelmoURLDownload::connectionDidFinishLoading(kit::URLConnection&) {
    // Holds the download to the end of the turn, so a callback that releases its last owner does
    // not destroy it while finish is still running.
    kit::RunLoop::main().keepAliveUntilEndOfTurn(shared_from_this());
    finish(std::move(successSelector_));
}

void VelmoURLDownload::fail(ErrorCode code) {
    // Set before the callback runs so the failure callback can read error().
    error_ = kit::Error{kVelmoURLDownloadErrorDomain, code, std::nullopt};
    kit::RunLoop::main().keepAliveUntilEndOfTurn(shared_from_this());
    finish(std::move(failureSelector_));
}

void VelmoURLDownload::failOnNextTurn(ErrorCode code) {
    // The code is parked in error_ and read back when the posted task runs.
    error_ = kit::Error{kVelmoURLDownloadErrorDomain, code, std::nullopt};
    // Reported from the run loop, so the caller has stored the download (and whatever started it)
    // before it hears of the failure; a cancel in between drops the report.
    std::weak_ptr<VelmoURLDownload> weakSelf = weak_from_this();
    // The weak capture skips a download released in the meantime. The task also keeps the bumped
    // generation, e.g. a load leaves 4, this makes 5, and a cancel makes 6, so the task sees 6 and
    // does not report.
    kit::RunLoop::main().post([weakSelf, callbackGeneration = ++setUpGeneration_] {
        auto self = weakSelf.lock();
        if (self && self->setUpGeneration_ == callbackGeneration) {
            self->fail(ErrorCode(self->error_->code));
        }
    });
}

void VelmoURLDownload::finish(Completion outcome) {
    // A load has one outcome, so the other callback goes too, before the call: the callee may
    // cancel or release the download.
    successSelector_ = nullptr;
    failureSelector_ = nullptr;
    // The callback was moved in by the caller and the fields are already empty, so a load started
    // inside it can set fresh callbacks.
    std::move(outcome).run(*this);
}

}  // namespace velmo
