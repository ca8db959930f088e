#pragma once

/// \file
/// The ad client's public face: the banner view a host places in its layout, and the delegate
/// protocol through which the host supplies its publisher identity, settings and targeting data and
/// learns whether an ad arrived. Everything else in the ad client is private. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace velmo {

class VelmoView;

/// Why an ad request failed.
enum class VelmoAdErrorKind {
    NoAd,             ///< the server answered, but with no ad (an empty answer or an empty object)
    Network,          ///< the server could not be reached or the answer broke off
    HTTPStatus,       ///< the server answered with a status of 400 or more
    MalformedAnswer,  ///< the answer is not an ad: not a JSON object, or an ad lacking its parts
    Creative,         ///< the ad's images or flex markup could not be loaded or built
};

/// The name of a kind in logs: "no-ad", "network", "http-status", "malformed-answer", "creative".
std::string_view nameOfAdErrorKind(VelmoAdErrorKind kind);

/// Why one ad request failed, as `VelmoDelegate::didFailToReceiveAdWithError` hears it.
struct VelmoAdError {
    VelmoAdErrorKind kind = VelmoAdErrorKind::NoAd;  ///< The kind of failure.
    /// Network: the URL loading code (-1001 timed out, -1004 cannot connect, ...); HTTP status:
    /// the status; malformed answer: the JSON reader's error code, 0 for an incomplete ad;
    /// creative: the flex ad's or the image download's error code (an HTTP status for an image
    /// the server refused); no ad: 0.
    int code = 0;
    std::string description;  ///< The failure in words, for logs.

    /// Equal when kind, code and description are.
    friend bool operator==(const VelmoAdError&, const VelmoAdError&) = default;
};

/// The user's privacy choices as the application knows them; every ad request reads them when it
/// is built.
struct VelmoPrivacy {
    /// Limit ad tracking: no device identifier, location or demographic data leaves the device,
    /// and the request says "privacy[lat]" = "1".
    bool limitAdTracking = false;
    /// The consent string of the application's consent tool, sent as it is as "privacy[consent]".
    std::optional<std::string> consent = std::nullopt;
    /// The application is directed at children: "privacy[child]" = "1", and the same data is
    /// withheld as under limitAdTracking.
    bool childDirected = false;

    /// The device identifier, location and demographics are withheld.
    bool withholdsPersonalData() const { return limitAdTracking || childDirected; }

    /// Equal when every choice is.
    friend bool operator==(const VelmoPrivacy&, const VelmoPrivacy&) = default;
};

/// A location the host supplies for targeting.
struct VelmoCoordinate {
    double latitude = 0;   ///< Degrees north.
    double longitude = 0;  ///< Degrees east.
};

/// The host's delegate. Only `publisherId` is required. Every optional operation answers
/// std::nullopt when the host does not implement it; where "implemented, but answers nothing"
/// differs from "not implemented", the answer itself is nullable inside that optional.
class VelmoDelegate {
  public:
    virtual ~VelmoDelegate() = default;

    /// Sent as the request parameter "s"; nothing makes the request go out with an empty query.
    virtual std::optional<std::string> publisherId() = 0;

    ///@{
    /// Notifications about the first ad of a view; later (fresh) ads never call them.
    virtual void didReceiveAd(VelmoView&) {}
    virtual void didFailToReceiveAd(VelmoView&) {}
    ///@}
    /// Every failed ad request of the view, the first and each fresh one, with its reason; sent
    /// before didFailToReceiveAd when both are.
    virtual void didFailToReceiveAdWithError(VelmoView&, const VelmoAdError&) {}

    ///@{
    /// The banners' background, text and secondary text colours; the client's own when unset.
    virtual std::optional<std::optional<kit::Color>> adBackgroundColor() { return std::nullopt; }
    virtual std::optional<std::optional<kit::Color>> primaryTextColor() { return std::nullopt; }
    virtual std::optional<std::optional<kit::Color>> secondaryTextColor() { return std::nullopt; }
    ///@}
    /// True for a grey loading spinner instead of a white one.
    virtual std::optional<bool> useGraySpinner() { return std::nullopt; }

    /// True when a location may be sent: `location`, or the location service's when `location`
    /// is not implemented.
    virtual std::optional<bool> mayAskForLocation() { return std::nullopt; }
    /// The location to send as "d[coord]"; asked only when `mayAskForLocation` is true.
    virtual std::optional<std::optional<VelmoCoordinate>> location() { return std::nullopt; }
    /// True for test ads: the request says "m" = "test".
    virtual std::optional<bool> useTestAd() { return std::nullopt; }
    /// The test ad's action, sent as "test_action".
    virtual std::optional<std::string> testAdAction() { return std::nullopt; }
    ///@{
    /// Targeting data, sent as "d[pc]", "d[ac]" and "d[gender]".
    virtual std::optional<std::string> postalCode() { return std::nullopt; }
    virtual std::optional<std::string> areaCode() { return std::nullopt; }
    virtual std::optional<std::string> gender() { return std::nullopt; }
    ///@}
    /// Seconds since 1970-01-01 UTC.
    virtual std::optional<double> dateOfBirth() { return std::nullopt; }
    /// Keywords for the ad, sent as "k".
    virtual std::optional<std::string> keywords() { return std::nullopt; }
    /// Search text for the ad, sent as "search".
    virtual std::optional<std::string> searchString() { return std::nullopt; }

    /// The tint of the landing page browser's bars.
    virtual std::optional<std::optional<kit::Color>> embeddedWebViewTintColor() {
        return std::nullopt;
    }
    /// The style of the landing page browser's bars: 0 default, 1 black, 2 black translucent.
    virtual std::optional<int> embeddedWebViewBarStyle() { return std::nullopt; }

    ///@{
    /// Notifications around the landing pages the client presents over the host's screen; a host
    /// that does not implement them hears nothing.
    virtual void willPresentWebView() {}
    virtual void didDismissWebView() {}
    virtual void willPresentModalCanvas() {}
    virtual void didDismissModalCanvas() {}
    ///@}

    /// Not part of the protocol proper, but asked for: replaces the whole ad server endpoint URL.
    virtual std::optional<std::string> adserverEndpoint() { return std::nullopt; }
};

/// The view handed out to hosts; created 320 x 48 and owned by the host.
class VelmoView : public kit::View {
  public:
    /// Creates a view whose controller starts loading the first ad at once. The delegate is not
    /// owned: the host keeps it alive as long as the view lives.
    static std::shared_ptr<VelmoView> requestAdWithDelegate(std::weak_ptr<VelmoDelegate> delegate);

    /// Asks for a fresh ad; the client paces these itself and may ignore the call.
    virtual void requestFreshAd() = 0;

    ///@{
    /// The view makes no request and loads no pixel while the user cannot see it: while it is not
    /// on screen (not in a visible window, hidden itself or through an ancestor, the host's window
    /// minimised) and while the host has paused it, for what the view cannot see (an overlay of
    /// the host's own). A fresh ad that falls due meanwhile is requested once the view runs again.
    /// Before its first ad the view is not in the host's layout yet, and runs.
    virtual void pause() = 0;
    virtual void resume() = 0;
    ///@}

    /// The ad client's protocol version, a date ("20090609").
    static std::string version();

    ///@{
    /// The privacy choices for every ad view of the process, read before each request.
    static void setPrivacy(VelmoPrivacy privacy);
    static const VelmoPrivacy& privacy();
    ///@}

    ///@{
    /// The ad server endpoint and the static-content base of every ad view of the process, as the
    /// application chooses them; an empty text restores the built-in one. An endpoint without a
    /// path gets "/ad_source.php". A delegate's adserverEndpoint still wins for its views.
    static void setAdServerEndpoint(std::string_view url);
    static void setStaticContentBase(std::string_view url);
    ///@}

    /// Closes the landing page the ad client shows over the screen, as its own close button
    /// would (for a host whose window for the page was closed by the user); false when none is
    /// shown.
    static bool closeLandingPage();

  protected:
    /// For the ad client's own view class.
    explicit VelmoView(kit::Rect frame) : kit::View(frame) {}
};

}  // namespace velmo
