#pragma once

// One ad: what the server sent for it, its images, its state, and the downloads it runs. Owned by
// the controller (displayed or loading slot); reports to the controller through VelmoAdDelegate.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adclient/core/VelmoAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "kit/core/Value.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

class VelmoFlexAd;
class VelmoURLDownload;

// Request parameters in the order they were added; keys are unique.
using VelmoParameters = std::vector<std::pair<std::string, std::string>>;

// Activity-indicator styles of the click spinner.
enum class VelmoSpinnerStyle { White = 1, Gray = 2 };

class VelmoAd : public std::enable_shared_from_this<VelmoAd> {
  public:
    // The ad's stages.
    enum State : int {
        Created = 0,
        LoadingBrowserIcons = 1,
        BrowserIconsLoaded = 2,
        RequestingAd = 3,
        LoadingImages = 4,
        LoadingFlexAd = 5,
        Ready = 6,
        Failed = 7,
        Clicked = 8,
    };

    // initWithAdFormat: (0 requests a "bar" ad).
    static std::shared_ptr<VelmoAd> create(int format);

    // Test seam: the controller makes its ads through `make`, which calls the installed factory
    // (nullptr restores `create`).
    using Factory = std::function<std::shared_ptr<VelmoAd>(int format)>;
    static void setFactory(Factory factory);
    static std::shared_ptr<VelmoAd> make(int format);

    virtual ~VelmoAd();
    VelmoAd(const VelmoAd&) = delete;
    VelmoAd& operator=(const VelmoAd&) = delete;

    void setDelegate(std::weak_ptr<VelmoDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<VelmoDelegate> delegate() const { return delegate_.lock(); }
    void setAdDelegate(std::weak_ptr<VelmoAdDelegate> adDelegate) {
        adDelegate_ = std::move(adDelegate);
    }
    std::shared_ptr<VelmoAdDelegate> adDelegate() const { return adDelegate_.lock(); }

    // Starts loading; the outcome comes back as adDidLoad or adDidFailToLoad.
    virtual void request();
    // Reports a click; the outcome comes back as clickDidSucceed or clickDidFail.
    virtual void click();
    virtual void clickWithData(const kit::Value& data);
    // Requests the accounting and tracking pixels, the first time only.
    void loadAccountingPixel();

    // The request's parameters; nothing when they cannot be built (no publisher identifier).
    std::optional<VelmoParameters> buildParams() const;
    VelmoParameters userDemographicInfo() const;
    static std::string queryStringFromDictionary(const VelmoParameters& parameters);

    // Starts a download (a POST when there is a body) that reports to this ad and is owned by
    // its active downloads.
    void addDownload(const std::string& url, std::optional<std::string> identifier,
                     std::optional<std::string> body);
    void downloadDidSucceed(VelmoURLDownload& download);
    void downloadDidFail(VelmoURLDownload& download);

    // "<VelmoAd %p: '%@', '%@', %@, %@, %@>".
    std::string description() const;

    int state() const { return state_; }
    int format() const { return format_; }
    int medium() const { return medium_; }
    const std::optional<std::string>& text() const { return text_; }
    const std::optional<std::string>& action() const { return action_; }
    const std::optional<std::string>& userString() const { return userString_; }
    const std::shared_ptr<kit::Image>& userImage() const { return userImage_; }
    const std::shared_ptr<kit::Image>& actionImage() const { return actionImage_; }
    const std::optional<std::string>& searchPlaceholder() const { return searchPlaceholder_; }
    const std::optional<std::string>& searchHelpURL() const { return searchHelpURL_; }
    const std::optional<std::string>& suggestionUrl() const { return suggestionUrl_; }
    const std::shared_ptr<VelmoFlexAd>& flexAd() const { return flexAd_; }
    const std::optional<std::string>& actionImageName() const { return actionImageName_; }
    const std::optional<std::string>& jsonpUrl() const { return jsonpUrl_; }
    const std::optional<std::string>& accountingPixelUrl() const { return accountingPixelUrl_; }
    const std::optional<std::string>& trackingPixelUrl() const { return trackingPixelUrl_; }
    bool accountingPixelLoaded() const { return accountingPixelLoaded_; }
    size_t activeDownloadCount() const { return activeDownloads_ ? activeDownloads_->size() : 0; }

    kit::Color backgroundColor() const;
    kit::Color textColor() const;
    VelmoSpinnerStyle spinnerStyle() const;
    bool readyForDisplay() const { return state_ == Ready || state_ == Clicked; }

  protected:
    explicit VelmoAd(int format);

    void loadBrowserIcons();
    void browserIconsDidFinishLoading();
    void requestAdFromServer();
    void requestDidSucceed();
    void requestDidFail();

    void loadAdWithData(const std::string& data);
    void didFinishParsingAdData(const std::optional<kit::Value>& dictionary);
    void readResponse(const kit::Value& response);
    void loadImages(const std::string& imageURL);
    bool browserIconDidLoad(VelmoURLDownload& download);
    bool adImageDidLoad(VelmoURLDownload& download);

    void performClickWithData(const std::string& data);
    void clickDidSucceedWithResponse(const std::optional<kit::Value>& response);
    void clickDidFail();

    void startPixel(const std::string& url, const char* identifier);
    void pixelDownloadDidFinish(VelmoURLDownload& download);

    // Removes the download from the active ones; false when it was not there.
    bool removeActiveDownload(VelmoURLDownload& download);

    std::weak_ptr<VelmoDelegate> delegate_;
    std::weak_ptr<VelmoAdDelegate> adDelegate_;
    int state_ = Created;
    int format_ = 0;
    int medium_ = 0;
    std::optional<std::string> text_;
    std::optional<std::string> action_;
    std::optional<std::string> actionImageName_;
    std::optional<std::string> jsonpUrl_;
    std::optional<std::string> suggestionUrl_;
    std::optional<std::string> searchPlaceholder_;
    std::optional<std::string> searchHelpURL_;
    bool accountingPixelLoaded_ = false;
    std::optional<std::string> accountingPixelUrl_;
    std::optional<std::string> trackingPixelUrl_;
    std::optional<std::string> userString_;
    std::shared_ptr<kit::Image> userImage_;
    std::shared_ptr<kit::Image> actionImage_;
    std::shared_ptr<VelmoFlexAd> flexAd_;
    // Nothing once a failure discarded them: downloads started later are not kept.
    std::optional<std::vector<std::shared_ptr<VelmoURLDownload>>> activeDownloads_{std::in_place};
    // Pixel downloads, each keeping this ad alive until it has finished.
    std::vector<std::shared_ptr<VelmoURLDownload>> pixelDownloads_;
    std::vector<std::shared_ptr<VelmoAd>> pixelKeepAlive_;
};
