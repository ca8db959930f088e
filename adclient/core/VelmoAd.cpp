/*
 * Runs one ad through its life as a state machine: request loads the browser icons missing from
 * the image cache, then sends the ad request built from the delegate, app data, demographics and
 * privacy choices, then decodes the answer on a worker thread and either builds a flex ad from its
 * markup or downloads the ad image and action icon, before telling the ad delegate it loaded or
 * failed. Every download reports to downloadDidSucceed or downloadDidFail, which first pick out
 * click downloads and then act on state_. A failure cancels and stops tracking the remaining
 * downloads. Clicks post to the answer's click URL; accounting and tracking pixels use their own
 * downloads, each keeping the ad alive until it finishes.
 */
#include "adclient/core/VelmoAd.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <ctime>

#include "adclient/core/VelmoAppData.h"
#include "adclient/core/VelmoLocationManager.h"
#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoImageCache.h"
#include "adclient/net/VelmoLocalizer.h"
#include "adclient/net/VelmoURLDownload.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "kit/core/ClassRegistry.h"
#include "kit/core/Device.h"
#include "kit/core/EventLog.h"
#include "kit/core/RunLoop.h"
#include "kit/core/WorkerThread.h"

namespace velmo {

namespace Key = VelmoAdNetwork::RequestKey;
namespace Value = VelmoAdNetwork::RequestValue;

namespace {

// Download identifiers of the ad's images and pixels.
constexpr const char* kUserImageIdentifier = "userImage";
constexpr const char* kActionIconIdentifier = "actionIcon";
constexpr const char* kAccountingPixelIdentifier = "accountingPixel";
constexpr const char* kTrackingPixelIdentifier = "trackingPixel";

VelmoAd::Factory& installedFactory() {
    // One factory for the whole process, empty until setFactory installs one.
    static VelmoAd::Factory factory;
    return factory;
}

// The colour answered by a delegate operation, when it is implemented and answers one.
std::optional<kit::Color> answeredColor(const std::optional<std::optional<kit::Color>>& answer) {
    // An empty outer optional means the delegate does not implement the operation; an empty inner
    // one means it answered no colour. Both give no colour.
    return answer ? *answer : std::nullopt;
}

// "yyyyMMdd" in the device's time zone.
std::string dayOfDate(double secondsSince1970) {
    // Flooring rounds earlier times down: -0.5 s becomes second -1, which falls on the day before
    // the epoch in UTC.
    time_t seconds = time_t(std::floor(secondsSince1970));
    tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, Value::kDateOfBirthFormat, &local);
    return text;
}

void addIfPresent(VelmoParameters& parameters, std::string_view key,
                  const std::optional<std::string>& value) {
    if (value) {
        parameters.emplace_back(key, *value);
    }
}

// What a download of the ad fetched, for failure reasons.
std::string whatDownloadFetched(const VelmoURLDownload& download) {
    const auto& identifier = download.identifier();
    // Only the ad request and click downloads carry no identifier; browser icon downloads carry
    // the icon's name.
    if (!identifier) {
        return "ad request";
    }
    if (*identifier == kUserImageIdentifier) {
        return "ad image";
    }
    if (*identifier == kActionIconIdentifier) {
        return "action icon";
    }
    return "browser icon " + *identifier;
}

// Why a download failed: an error status, else the connection's error, else the download's own
// (a URL that cannot be requested).
VelmoAdError failureOfDownload(const VelmoURLDownload& download) {
    std::string what = whatDownloadFetched(download);
    // The status code is optional; an absent one compares as less than any value, so such a
    // download falls through to the connection error.
    if (auto status = download.statusCode(); status >= VelmoAdNetwork::kFailureStatusCode) {
        return {VelmoAdErrorKind::HTTPStatus, *status,
                what + ": HTTP status " + std::to_string(*status)};
    }
    if (const auto& error = download.connectionError()) {
        return {VelmoAdErrorKind::Network, error->code,
                what + ": " + error->description.value_or("connection failed")};
    }
    // 0 when the download holds no error of its own.
    int code = download.error() ? download.error()->code : 0;
    return {VelmoAdErrorKind::Network, code, what + ": cannot be requested"};
}

// The ad's images belong to its creative, whatever made their download fail.
VelmoAdError asCreativeFailure(VelmoAdError reason) {
    reason.kind = VelmoAdErrorKind::Creative;
    return reason;
}

VelmoAdError malformedAnswer(std::string description, int code = 0) {
    return {VelmoAdErrorKind::MalformedAnswer, code, std::move(description)};
}

// Why a decoded answer holds no ad that can be shown.
VelmoAdError failureOfAnswer(const kit::Value& dictionary, const VelmoAdResponse& response) {
    // An empty object counts as no ad at all, not as a malformed answer.
    if (dictionary.size() == 0) {
        return {VelmoAdErrorKind::NoAd, 0, "the answer holds no ad"};
    }
    if (!response.action) {
        return malformedAnswer("the answer has no click type (\"6\")");
    }
    if (!response.jsonpUrl) {
        return malformedAnswer("the answer has no click URL (\"jsonp_url\")");
    }
    return malformedAnswer("the ad lacks an icon name, an image or a text");
}

// The user's privacy choices, each only when made, so a request without any is unchanged.
void addPrivacyChoices(VelmoParameters& parameters, const VelmoPrivacy& privacy) {
    if (privacy.limitAdTracking) {
        // Each choice is sent only when made or set, so nothing is added for defaults.
        parameters.emplace_back(Key::kLimitAdTracking, Value::kOne);
    }
    addIfPresent(parameters, Key::kConsent, privacy.consent);
    if (privacy.childDirected) {
        parameters.emplace_back(Key::kChildDirected, Value::kOne);
    }
}

std::string describe(const std::optional<std::string>& text) {
    return text.value_or("(null)");
}

std::string describe(const std::shared_ptr<kit::Image>& image) {
    if (!image) {
        return "(null)";
    }
    char text[64];
    // Prints the address of the image object, for example "<Image: 0x1234>".
    std::snprintf(text, sizeof text, "<Image: %p>", static_cast<const void*>(image.get()));
    return text;
}

}  // namespace

VelmoAd::VelmoAd(int format) : format_(format) {}

VelmoAd::~VelmoAd() {
    // After a failure the set is discarded, and nothing is left here to cancel.
    if (activeDownloads_) {
        for (auto& download : *activeDownloads_) {
            download->cancel();
        }
    }
}

std::shared_ptr<VelmoAd> VelmoAd::create(int format) {
    return std::shared_ptr<VelmoAd>(new VelmoAd(format));
}

void VelmoAd::setFactory(Factory factory) {
    installedFactory() = std::move(factory);
}

std::shared_ptr<VelmoAd> VelmoAd::make(int format) {
    // An installed factory can make any ad type for the format; without one a plain VelmoAd is
    // made.
    if (auto& factory = installedFactory()) {
        return factory(format);
    }
    return create(format);
}

// Request

void VelmoAd::request() {
    // Only the first call, from the Created state, starts anything; later calls are ignored.
    if (state_ != VelmoAdState::Created) {
        return;
    }
    VelmoLocalizer::sharedLocalizer().downloadResourcesIfNecessary();
    loadBrowserIcons();
}

void VelmoAd::loadBrowserIcons() {
    // Holds the ad while the chain may run synchronously down to the ad request.
    auto protect = shared_from_this();
    state_ = VelmoAdState::LoadingBrowserIcons;
    bool started = false;
    // Each icon missing from the cache gets one download, named after the icon so
    // browserIconDidLoad can store it under that name. With every icon cached the ad request goes
    // out at once.
    for (auto name : VelmoAdNetwork::kBrowserIconNames) {
        if (!VelmoImageCache::sharedCache().imageIsInCache(name)) {
            addDownload(VelmoAdNetwork::browserIconURL(name), std::string(name), std::nullopt);
            started = true;
        }
    }
    if (!started) {
        browserIconsDidFinishLoading();
    }
}

void VelmoAd::browserIconsDidFinishLoading() {
    state_ = VelmoAdState::BrowserIconsLoaded;
    requestAdFromServer();
}

void VelmoAd::requestAdFromServer() {
    if (state_ != VelmoAdState::BrowserIconsLoaded) {
        return;
    }
    auto parameters = buildParams();
    // Without a publisher id the query is empty, but the request is still sent.
    std::string query = parameters ? VelmoAdNetwork::queryStringFromDictionary(*parameters) : "";
    auto delegate = delegate_.lock();
    // The delegate's endpoint, if it answers one, replaces the default server.
    auto endpoint = delegate ? delegate->adserverEndpoint() : std::nullopt;
    state_ = VelmoAdState::RequestingAd;
    // No identifier: whatDownloadFetched names this download "ad request".
    addDownload(
        VelmoAdNetwork::adRequestURL(endpoint.value_or(VelmoAdNetwork::adServerEndpoint()), query),
        std::nullopt, std::nullopt);
}

std::optional<VelmoParameters> VelmoAd::buildParams() const {
    auto delegate = delegate_.lock();
    auto publisherId = delegate ? delegate->publisherId() : std::nullopt;
    // No delegate, or one without a publisher id, means no parameters at all.
    if (!publisherId) {
        return std::nullopt;
    }
    VelmoParameters parameters;
    parameters.reserve(22);
    parameters.emplace_back(Key::kPublisherId, *publisherId);
    parameters.emplace_back(Key::kFormat, Value::kFormatJSONP);
    parameters.emplace_back(Key::kVersion, VelmoAdNetwork::kClientVersion);
    parameters.emplace_back(Key::kExtended, Value::kOne);
    parameters.emplace_back(Key::kClientSDK, Value::kOne);
    parameters.emplace_back(Key::kAdType,
                            format_ == kBarFormat ? Value::kAdTypeBar : Value::kAdTypeFullScreen);
    // Tells the server whether a class registered under that name exists in the app.
    if (kit::ClassRegistry::classExists("ARRollerView")) {
        parameters.emplace_back(Key::kAdRoller, Value::kOne);
    }
    const VelmoPrivacy& privacy = VelmoView::privacy();
    // The device identifier is sent only when the privacy choices do not withhold personal data.
    if (!privacy.withholdsPersonalData()) {
        addIfPresent(parameters, Key::kDeviceIdentifier,
                     kit::Device::currentDevice().uniqueIdentifier());
    }
    const auto& appData = VelmoAppData::sharedAppData();
    addIfPresent(parameters, Key::kDisplayName, appData.bundleDisplayName());
    addIfPresent(parameters, Key::kName, appData.bundleName());
    addIfPresent(parameters, Key::kIdentifier, appData.bundleIdentifier());
    // The delegate is known to exist here, since it answered the publisher id.
    if (delegate->useTestAd().value_or(false)) {
        parameters.emplace_back(Key::kMode, Value::kModeTest);
        addIfPresent(parameters, Key::kTestAction, delegate->testAdAction());
    }
    auto demographics = userDemographicInfo();
    parameters.insert(parameters.end(), demographics.begin(), demographics.end());
    const auto& language = VelmoLocalizer::sharedLocalizer().preferredLanguage();
    if (!language.empty()) {
        parameters.emplace_back(Key::kLanguage, language);
    }
    addIfPresent(parameters, Key::kSearch, delegate->searchString());
    addIfPresent(parameters, Key::kKeywords, delegate->keywords());
    addPrivacyChoices(parameters, privacy);
    return parameters;
}

VelmoParameters VelmoAd::userDemographicInfo() const {
    VelmoParameters info;
    auto delegate = delegate_.lock();
    // Withheld data is not even looked up: neither the delegate nor the location cache is asked.
    if (!delegate || VelmoView::privacy().withholdsPersonalData()) {
        return info;
    }
    // An implemented location operation that answers no location sends none; only an unimplemented
    // one falls back to the shared location cache.
    if (delegate->mayAskForLocation().value_or(false)) {
        if (auto location = delegate->location()) {
            if (*location) {
                info.emplace_back(Key::kCoordinate,
                                  VelmoLocationManager::stringForLocation((*location)->latitude,
                                                                          (*location)->longitude));
            }
        } else {
            auto& cache = VelmoLocationManager::sharedManager();
            if (cache.locationServicesEnabled()) {
                cache.updateIfAppropriate();
                auto coordinate = cache.locationString();
                auto updated = cache.lastUpdated();
                // Coordinate and timestamp are sent together or not at all.
                if (coordinate && updated) {
                    info.emplace_back(Key::kCoordinate, *coordinate);
                    info.emplace_back(Key::kCoordinateTimestamp,
                                      VelmoLocationManager::stringForTimestamp(*updated));
                }
            }
        }
    }
    addIfPresent(info, Key::kPostalCode, delegate->postalCode());
    addIfPresent(info, Key::kAreaCode, delegate->areaCode());
    addIfPresent(info, Key::kGender, delegate->gender());
    if (auto birth = delegate->dateOfBirth()) {
        info.emplace_back(Key::kDateOfBirth, dayOfDate(*birth));
    }
    return info;
}

std::shared_ptr<VelmoURLDownload> VelmoAd::addDownload(const std::string& url,
                                                       std::optional<std::string> identifier,
                                                       std::optional<std::string> body) {
    // Callbacks go to this ad's handlers. The download is tracked only while the active set
    // exists, and returned so a click can record it.
    auto download = VelmoURLDownload::create();
    download->setDelegate(shared_from_this(), &VelmoAd::downloadDidSucceed,
                          &VelmoAd::downloadDidFail);
    download->setIdentifier(std::move(identifier));
    download->loadContentsOfURLAtString(url, std::move(body));
    if (activeDownloads_) {
        activeDownloads_->push_back(download);
    }
    return download;
}

bool VelmoAd::removeActiveDownload(VelmoURLDownload& download) {
    if (!activeDownloads_) {
        return false;
    }
    // Matched by address; returns whether the download was tracked.
    auto it = std::find_if(activeDownloads_->begin(), activeDownloads_->end(),
                           [&](const auto& active) { return active.get() == &download; });
    if (it == activeDownloads_->end()) {
        return false;
    }
    // Kept until this turn ends, so the download outlives the callback it is running.
    kit::RunLoop::main().keepAliveUntilEndOfTurn(*it);
    activeDownloads_->erase(it);
    return true;
}

void VelmoAd::requestDidSucceed() {
    // The ad delegate may drop its last reference to the ad while being told.
    auto protect = shared_from_this();
    state_ = VelmoAdState::Ready;
    if (auto target = adDelegate_.lock()) {
        target->adDidLoad(*this);
    }
}

void VelmoAd::flexAdDidLoad(VelmoFlexAd& flexAd) {
    auto protect = shared_from_this();
    // A markup with nothing to fetch answers while its flex ad is being made: keep the flex ad
    // before reporting, so whoever hears of the ad finds it.
    if (!flexAd_) {
        flexAd_ = flexAd.shared_from_this();
    }
    requestDidSucceed();
}

void VelmoAd::flexAdDidFailLoadWithError(VelmoFlexAd& flexAd, const kit::Error& error) {
    auto protect = shared_from_this();
    if (!flexAd_) {
        flexAd_ = flexAd.shared_from_this();
    }
    requestDidFail({VelmoAdErrorKind::Creative, error.code,
                    "flex ad: " + error.domain + " " + std::to_string(error.code)});
}

void VelmoAd::requestDidFail(VelmoAdError reason) {
    auto protect = shared_from_this();
    // The set becomes empty-as-absent, so later downloads are not tracked and removeActiveDownload
    // finds nothing.
    if (auto downloads = std::exchange(activeDownloads_, std::nullopt)) {
        for (auto& download : *downloads) {
            download->cancel();
        }
    }
    state_ = VelmoAdState::Failed;
    failureReason_ = std::move(reason);
    if (auto target = adDelegate_.lock()) {
        target->adDidFailToLoad(*this);
    }
}

// Download outcomes

void VelmoAd::downloadDidSucceed(VelmoURLDownload& download) {
    auto protect = shared_from_this();
    // Click downloads are picked out first, whatever state_ is, since a click sets state_ to
    // Clicked.
    if (takeClickDownload(download)) {
        removeActiveDownload(download);
        // The data is copied before the download is cancelled.
        std::string data = download.data().value_or("");
        download.cancel();
        performClickWithData(data);
        return;
    }
    switch (state_) {
        case VelmoAdState::LoadingBrowserIcons:
            removeActiveDownload(download);
            // A failed icon has already reported the failure. Otherwise the ad request goes out
            // only when the last icon download is removed: with three icons missing, after the
            // third success.
            if (browserIconDidLoad(download) && activeDownloadCount() == 0) {
                browserIconsDidFinishLoading();
            }
            break;
        case VelmoAdState::RequestingAd: {
            removeActiveDownload(download);
            std::string data = download.data().value_or("");
            download.cancel();
            // Decoding is asynchronous; the rest continues in didFinishParsingAdData.
            loadAdWithData(data);
            break;
        }
        case VelmoAdState::LoadingImages:
            removeActiveDownload(download);
            // As with icons, the ad is ready only when both image downloads have finished and none
            // failed.
            if (adImageDidLoad(download) && activeDownloadCount() == 0) {
                requestDidSucceed();
            }
            break;
        case VelmoAdState::LoadingFlexAd:
            // Downloads finishing while the flex ad loads are dropped.
            download.cancel();
            removeActiveDownload(download);
            break;
        default:
            break;
    }
}

bool VelmoAd::browserIconDidLoad(VelmoURLDownload& download) {
    // Bytes that are not an image fail the whole request as a malformed answer.
    auto image = kit::Image::imageWithData(download.data().value_or(""));
    download.cancel();
    if (!image) {
        requestDidFail(malformedAnswer(whatDownloadFetched(download) + ": not an image"));
        return false;
    }
    VelmoImageCache::sharedCache().storeImage(*image, download.identifier().value_or(""));
    return true;
}

bool VelmoAd::adImageDidLoad(VelmoURLDownload& download) {
    auto image = kit::Image::imageWithData(download.data().value_or(""));
    auto identifier = download.identifier().value_or("");
    download.cancel();
    // Other identifiers in this state count as success without effect.
    if (identifier == kUserImageIdentifier || identifier == kActionIconIdentifier) {
        if (!image) {
            requestDidFail(
                {VelmoAdErrorKind::Creative, 0, whatDownloadFetched(download) + ": not an image"});
            return false;
        }
        if (identifier == kUserImageIdentifier) {
            userImage_ = image;
        } else {
            actionImage_ = image;
            // Cached under the answer's icon name, so a later ad naming the same icon may skip its
            // download.
            VelmoImageCache::sharedCache().storeImage(*image,
                                                      response_.actionImageName.value_or(""));
        }
    }
    return true;
}

void VelmoAd::downloadDidFail(VelmoURLDownload& download) {
    auto protect = shared_from_this();
    // Removed before the click check, unlike the success path; the download is cancelled only at
    // the end.
    removeActiveDownload(download);
    if (takeClickDownload(download)) {
        download.cancel();
        clickDidFail();
        return;
    }
    switch (state_) {
        case VelmoAdState::LoadingBrowserIcons:
        case VelmoAdState::RequestingAd:
            // Icon and ad-request failures keep the kind failureOfDownload gave; image failures
            // become creative failures.
            requestDidFail(failureOfDownload(download));
            break;
        case VelmoAdState::LoadingImages:
            requestDidFail(asCreativeFailure(failureOfDownload(download)));
            break;
        default:
            break;
    }
    download.cancel();
}

// Response

void VelmoAd::loadAdWithData(const std::string& data) {
    if (data.empty()) {
        // An empty body is reported as no ad without being decoded.
        requestDidFail({VelmoAdErrorKind::NoAd, 0, "the answer is empty"});
        return;
    }
    // The response is decoded on the process's worker thread, which touches nothing but its copy
    // of the data, and handed back to the main run loop.
    kit::WorkerThread::shared().performAndReply(
        [data] {
            kit::Error error;
            auto dictionary =
                velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(data,
                                                                                       &error);
            return std::pair{std::move(dictionary), std::move(error)};
        },
        kit::bindWeak(weak_from_this(), [](VelmoAd& self, const auto& decoded) {
            self.didFinishParsingAdData(decoded.first, decoded.second);
        }));
}

void VelmoAd::didFinishParsingAdData(const std::optional<kit::Value>& dictionary,
                                     const kit::Error& decodeError) {
    auto protect = shared_from_this();
    // The response is rebuilt even when decoding failed, from an empty dictionary, so no field of
    // an earlier answer survives.
    response_ = VelmoAdResponse::fromDictionary(dictionary.value_or(kit::Value::dictionary({})));
    if (!dictionary) {
        requestDidFail(
            malformedAnswer("the answer is not a JSON object: " + decodeError.domain + " " +
                                std::to_string(decodeError.code) +
                                (decodeError.description ? ", " + *decodeError.description : ""),
                            decodeError.code));
        return;
    }
    if (!response_.hasActionAndClickURL()) {
        requestDidFail(failureOfAnswer(*dictionary, response_));
        return;
    }
    if (response_.markup) {
        // The flex ad reports back through flexAdDidLoad or flexAdDidFailLoadWithError; without an
        // ad delegate it gets a zero size.
        state_ = VelmoAdState::LoadingFlexAd;
        auto target = adDelegate();
        kit::Size size = target ? target->adSize() : kit::Size{};
        auto built = VelmoFlexAd::create(*response_.markup, weak_from_this(), delegate_,
                                         kit::Rect{{0, 0}, size});
        // A synchronous report may already have kept the flex ad; that one is kept.
        if (!flexAd_) {
            flexAd_ = std::move(built);
        }
        return;
    }
    if (!response_.hasClassicAdParts()) {
        requestDidFail(failureOfAnswer(*dictionary, response_));
        return;
    }
    loadImages(*response_.imageURL);
}

void VelmoAd::loadImages(const std::string& imageURL) {
    state_ = VelmoAdState::LoadingImages;
    addDownload(imageURL, kUserImageIdentifier, std::nullopt);
    const std::string& iconName = *response_.actionImageName;
    // A fresh cached icon skips its download, leaving only the ad image to fetch.
    if (auto cached = VelmoImageCache::sharedCache().freshImageNamed(iconName)) {
        actionImage_ = std::move(cached);
        return;
    }
    addDownload(VelmoAdNetwork::actionIconURL(iconName), kActionIconIdentifier, std::nullopt);
}

// Clicks

void VelmoAd::click() {
    sendClick(std::nullopt);
}

void VelmoAd::clickWithData(const kit::Value& data) {
    // The click data is sent as a JSON body of the click request.
    sendClick(velmo_json::CJSONSerializer::serializer()->serializeDictionary(data));
}

void VelmoAd::sendClick(std::optional<std::string> body) {
    // The event's fields are built only if the log asks for them.
    kit::EventLog::record(kit::EventType::Click, [&] {
        return kit::Event::Fields{{"url", response_.jsonpUrl.value_or("")}};
    });
    state_ = VelmoAdState::Clicked;
    auto download = addDownload(response_.jsonpUrl.value_or(""), std::nullopt, std::move(body));
    // Only a click recorded here is recognised by the download callbacks.
    if (activeDownloads_) {
        clickDownloads_.push_back(download.get());
    }
}

bool VelmoAd::takeClickDownload(const VelmoURLDownload& download) {
    // True when the download was a pending click, which it stops being.
    return std::erase(clickDownloads_, &download) > 0;
}

void VelmoAd::performClickWithData(const std::string& data) {
    // An empty answer counts as a failed click.
    if (data.empty()) {
        clickDidFail();
        return;
    }
    // Decoded on the main thread; an answer that is not a JSON object still counts as success,
    // with no response.
    clickDidSucceedWithResponse(
        velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(data));
}

void VelmoAd::clickDidSucceedWithResponse(const std::optional<kit::Value>& response) {
    auto protect = shared_from_this();
    // Ready again after either outcome, so the ad can be clicked again.
    state_ = VelmoAdState::Ready;
    if (auto target = adDelegate_.lock()) {
        target->clickDidSucceed(*this, response);
    }
}

void VelmoAd::clickDidFail() {
    auto protect = shared_from_this();
    state_ = VelmoAdState::Ready;
    if (auto target = adDelegate_.lock()) {
        target->clickDidFail(*this);
    }
}

// Pixels

void VelmoAd::loadAccountingPixel() {
    // Each ad loads its pixels at most once.
    if (accountingPixelLoaded_) {
        return;
    }
    // Pixels count what the user saw: while the ad's view is not shown, they wait.
    if (auto target = adDelegate_.lock(); target && !target->adMayLoadPixels()) {
        pixelWaiting_ = true;
        return;
    }
    pixelWaiting_ = false;
    accountingPixelLoaded_ = true;
    if (response_.accountingPixelUrl) {
        startPixel(*response_.accountingPixelUrl, kAccountingPixelIdentifier);
    }
    if (response_.trackingPixelUrl) {
        startPixel(*response_.trackingPixelUrl, kTrackingPixelIdentifier);
    }
}

void VelmoAd::loadWaitingPixel() {
    // Does something only if an earlier call had to wait.
    if (pixelWaiting_) {
        loadAccountingPixel();
    }
}

void VelmoAd::startPixel(const std::string& url, const char* identifier) {
    auto download = VelmoURLDownload::create();
    // Success and failure end the same way; a pixel's outcome is not reported.
    download->setDelegate(shared_from_this(), &VelmoAd::pixelDownloadDidFinish,
                          &VelmoAd::pixelDownloadDidFinish);
    download->setIdentifier(identifier);
    pixelDownloads_.push_back(download);
    // One self-reference per pixel, so the ad lives until every pixel has finished.
    pixelKeepAlive_.push_back(shared_from_this());
    download->loadContentsOfURLAtString(url);
}

void VelmoAd::pixelDownloadDidFinish(VelmoURLDownload& download) {
    auto it = std::find_if(pixelDownloads_.begin(), pixelDownloads_.end(),
                           [&](const auto& pixel) { return pixel.get() == &download; });
    // Downloads that are not pending pixels are ignored.
    if (it == pixelDownloads_.end()) {
        return;
    }
    download.cancel();
    auto& loop = kit::RunLoop::main();
    loop.keepAliveUntilEndOfTurn(*it);
    pixelDownloads_.erase(it);
    // The ad may go away with its last self-reference, at the end of this turn.
    loop.keepAliveUntilEndOfTurn(pixelKeepAlive_.back());
    pixelKeepAlive_.pop_back();
}

// Derived values

kit::Color VelmoAd::backgroundColor() const {
    auto delegate = delegate_.lock();
    auto color = delegate ? answeredColor(delegate->adBackgroundColor()) : std::nullopt;
    // Used when there is no delegate or it answers no colour.
    return color.value_or(kit::Color{0.443, 0.514, 0.631, 1.0});
}

kit::Color VelmoAd::textColor() const {
    auto delegate = delegate_.lock();
    auto color = delegate ? answeredColor(delegate->primaryTextColor()) : std::nullopt;
    return color.value_or(kit::Color{1, 1, 1, 1});
}

VelmoSpinnerStyle VelmoAd::spinnerStyle() const {
    auto delegate = delegate_.lock();
    // White unless the delegate answers true.
    bool gray = delegate && delegate->useGraySpinner().value_or(false);
    return gray ? VelmoSpinnerStyle::Gray : VelmoSpinnerStyle::White;
}

std::string VelmoAd::description() const {
    // The set prints as the platform prints one; a discarded set prints as nothing.
    std::string downloads = activeDownloads_ ? "{(" : "(null)";
    if (activeDownloads_) {
        for (const auto& download : *activeDownloads_) {
            // After "{(" the text has two characters, so the first download gets no separating
            // comma, giving "{(a, b)}".
            downloads += (downloads.size() > 2 ? ", " : "") + download->description();
        }
        downloads += ")}";
    }
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<VelmoAd " + std::string(address) + ": '" + describe(response_.text) + "', '" +
           describe(response_.action) + "', " + describe(userImage_) + ", " +
           describe(actionImage_) + ", " + downloads + ">";
}

}  // namespace velmo
