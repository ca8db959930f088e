#pragma once

// One ad: its request, what the server answered for it (a VelmoAdResponse), its images, its
// state, and the downloads it runs. Owned by the controller (displayed or loading slot) and held
// by the banner that shows it; reports to the controller through VelmoAdDelegate. Main thread
// only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adclient/core/VelmoAdDelegate.h"
#include "adclient/core/VelmoAdResponse.h"
#include "adclient/core/VelmoFlexAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "kit/core/Value.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

namespace velmo {

class VelmoFlexAd;
class VelmoURLDownload;

// Activity-indicator styles of the click spinner.
enum class VelmoSpinnerStyle { White = 1, Gray = 2 };

// The ad's stages: Created -> LoadingBrowserIcons -> BrowserIconsLoaded -> RequestingAd ->
// (LoadingImages or LoadingFlexAd) -> Ready or Failed; Ready -> Clicked -> Ready for each click.
enum class VelmoAdState {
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

class VelmoAd : public std::enable_shared_from_this<VelmoAd>, public VelmoFlexAdDelegate {
  public:
    // The format that requests a "bar" ad; any other requests a "full_screen" one.
    static constexpr int kBarFormat = 0;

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
    // Requests the accounting and tracking pixels, the first time only; while the ad delegate
    // holds them back they wait, and loadWaitingPixel requests them.
    void loadAccountingPixel();
    void loadWaitingPixel();

    // The request's parameters; nothing when they cannot be built (no publisher identifier).
    std::optional<VelmoParameters> buildParams() const;
    VelmoParameters userDemographicInfo() const;

    // Starts a download (a POST when there is a body) that reports to this ad and is owned by
    // its active downloads.
    std::shared_ptr<VelmoURLDownload> addDownload(const std::string& url,
                                                  std::optional<std::string> identifier,
                                                  std::optional<std::string> body);
    void downloadDidSucceed(VelmoURLDownload& download);
    void downloadDidFail(VelmoURLDownload& download);

    // "<VelmoAd %p: '%@', '%@', %@, %@, %@>".
    std::string description() const;

    VelmoAdState state() const { return state_; }
    int format() const { return format_; }
    // What the server answered; empty until the answer has arrived.
    const VelmoAdResponse& response() const { return response_; }
    VelmoAdMedium medium() const { return response_.medium; }
    const std::optional<std::string>& text() const { return response_.text; }
    const std::optional<std::string>& action() const { return response_.action; }
    const std::optional<std::string>& userString() const { return response_.userString; }
    const std::shared_ptr<kit::Image>& userImage() const { return userImage_; }
    const std::shared_ptr<kit::Image>& actionImage() const { return actionImage_; }
    const std::optional<std::string>& searchPlaceholder() const {
        return response_.searchPlaceholder;
    }
    const std::optional<std::string>& searchHelpURL() const { return response_.searchHelpURL; }
    const std::optional<std::string>& suggestionUrl() const { return response_.suggestionUrl; }
    const std::shared_ptr<VelmoFlexAd>& flexAd() const { return flexAd_; }
    void flexAdDidLoad(VelmoFlexAd& flexAd) override;
    void flexAdDidFailLoadWithError(VelmoFlexAd& flexAd, const kit::Error& error) override;
    const std::optional<std::string>& actionImageName() const { return response_.actionImageName; }
    const std::optional<std::string>& jsonpUrl() const { return response_.jsonpUrl; }
    const std::optional<std::string>& accountingPixelUrl() const {
        return response_.accountingPixelUrl;
    }
    const std::optional<std::string>& trackingPixelUrl() const {
        return response_.trackingPixelUrl;
    }
    bool accountingPixelLoaded() const { return accountingPixelLoaded_; }
    // Why the ad failed; meaningful once the ad has reported its failure.
    const VelmoAdError& failureReason() const { return failureReason_; }
    size_t activeDownloadCount() const { return activeDownloads_ ? activeDownloads_->size() : 0; }

    kit::Color backgroundColor() const;
    kit::Color textColor() const;
    VelmoSpinnerStyle spinnerStyle() const;
    bool readyForDisplay() const {
        return state_ == VelmoAdState::Ready || state_ == VelmoAdState::Clicked;
    }

  protected:
    // Subclasses are test doubles, which override `request` and the clicks; they set the ad's
    // state, response and images through VelmoAdTestAccess (tests/support).
    explicit VelmoAd(int format);

  private:
    friend class VelmoAdTestAccess;

    void loadBrowserIcons();
    void browserIconsDidFinishLoading();
    void requestAdFromServer();
    void requestDidSucceed();
    void requestDidFail(VelmoAdError reason);

    void loadAdWithData(const std::string& data);
    // The decoded answer, or the reader's error when it is not a JSON object.
    void didFinishParsingAdData(const std::optional<kit::Value>& dictionary,
                                const kit::Error& decodeError);
    void loadImages(const std::string& imageURL);
    bool browserIconDidLoad(VelmoURLDownload& download);
    bool adImageDidLoad(VelmoURLDownload& download);

    void sendClick(std::optional<std::string> body);
    // True (and forgotten) when the download is a click report still waiting for its outcome.
    bool takeClickDownload(const VelmoURLDownload& download);
    void performClickWithData(const std::string& data);
    void clickDidSucceedWithResponse(const std::optional<kit::Value>& response);
    void clickDidFail();

    void startPixel(const std::string& url, const char* identifier);
    void pixelDownloadDidFinish(VelmoURLDownload& download);

    // Removes the download from the active ones; false when it was not there.
    bool removeActiveDownload(VelmoURLDownload& download);

    std::weak_ptr<VelmoDelegate> delegate_;
    std::weak_ptr<VelmoAdDelegate> adDelegate_;
    VelmoAdState state_ = VelmoAdState::Created;
    int format_ = kBarFormat;
    VelmoAdResponse response_;
    bool accountingPixelLoaded_ = false;
    bool pixelWaiting_ = false;
    VelmoAdError failureReason_;
    std::shared_ptr<kit::Image> userImage_;
    std::shared_ptr<kit::Image> actionImage_;
    std::shared_ptr<VelmoFlexAd> flexAd_;
    // Nothing once a failure discarded them: downloads started later are not kept.
    std::optional<std::vector<std::shared_ptr<VelmoURLDownload>>> activeDownloads_{std::in_place};
    // The click reports in flight, recognised by identity whatever the ad's state.
    std::vector<const VelmoURLDownload*> clickDownloads_;
    // Pixel downloads, each keeping this ad alive until it has finished.
    std::vector<std::shared_ptr<VelmoURLDownload>> pixelDownloads_;
    std::vector<std::shared_ptr<VelmoAd>> pixelKeepAlive_;
};

}  // namespace velmo
