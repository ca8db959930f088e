#pragma once

// One ad: what the server sent for it, its images, its state, and the downloads it runs. Owned by
// the controller (displayed or loading slot); reports to the controller through VelmoAdDelegate.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "adclient/core/VelmoAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "kit/Color.h"
#include "kit/Image.h"
#include "kit/Value.h"

class VelmoFlexAd;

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

    kit::Color backgroundColor() const;
    kit::Color textColor() const;
    VelmoSpinnerStyle spinnerStyle() const;
    bool readyForDisplay() const { return state_ == Ready || state_ == Clicked; }

protected:
    explicit VelmoAd(int format);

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
};
