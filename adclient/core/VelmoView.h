#pragma once

// The ad client's public face: the banner view a host places in its layout, and the delegate
// protocol through which the host supplies its publisher identity, settings and targeting data and
// learns whether an ad arrived. Everything else in the ad client is private. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace velmo {

class VelmoView;

// A location the host supplies for targeting.
struct VelmoCoordinate {
    double latitude = 0;
    double longitude = 0;
};

// The host's delegate. Only `publisherId` is required. Every optional operation answers
// std::nullopt when the host does not implement it; where "implemented, but answers nothing"
// differs from "not implemented", the answer itself is nullable inside that optional.
class VelmoDelegate {
  public:
    virtual ~VelmoDelegate() = default;

    // Sent as the request parameter "s"; nothing makes the request go out with an empty query.
    virtual std::optional<std::string> publisherId() = 0;

    // Notifications about the first ad of a view; later (fresh) ads never call them.
    virtual void didReceiveAd(VelmoView&) {}
    virtual void didFailToReceiveAd(VelmoView&) {}

    virtual std::optional<std::optional<kit::Color>> adBackgroundColor() { return std::nullopt; }
    virtual std::optional<std::optional<kit::Color>> primaryTextColor() { return std::nullopt; }
    virtual std::optional<std::optional<kit::Color>> secondaryTextColor() { return std::nullopt; }
    virtual std::optional<bool> useGraySpinner() { return std::nullopt; }

    virtual std::optional<bool> mayAskForLocation() { return std::nullopt; }
    virtual std::optional<std::optional<VelmoCoordinate>> location() { return std::nullopt; }
    virtual std::optional<bool> useTestAd() { return std::nullopt; }
    virtual std::optional<std::string> testAdAction() { return std::nullopt; }
    virtual std::optional<std::string> postalCode() { return std::nullopt; }
    virtual std::optional<std::string> areaCode() { return std::nullopt; }
    virtual std::optional<std::string> gender() { return std::nullopt; }
    // Seconds since 1970-01-01 UTC.
    virtual std::optional<double> dateOfBirth() { return std::nullopt; }
    virtual std::optional<std::string> keywords() { return std::nullopt; }
    virtual std::optional<std::string> searchString() { return std::nullopt; }

    virtual std::optional<std::optional<kit::Color>> embeddedWebViewTintColor() {
        return std::nullopt;
    }
    virtual std::optional<int> embeddedWebViewBarStyle() { return std::nullopt; }

    // Notifications around the landing pages the client presents over the host's screen; a host
    // that does not implement them hears nothing.
    virtual void willPresentWebView() {}
    virtual void didDismissWebView() {}
    virtual void willPresentModalCanvas() {}
    virtual void didDismissModalCanvas() {}

    // Not part of the protocol proper, but asked for: replaces the whole ad server endpoint URL.
    virtual std::optional<std::string> adserverEndpoint() { return std::nullopt; }
};

// The view handed out to hosts; created 320 x 48 and owned by the host.
class VelmoView : public kit::View {
  public:
    // Creates a view whose controller starts loading the first ad at once. The delegate is not
    // owned: the host keeps it alive as long as the view lives.
    static std::shared_ptr<VelmoView> requestAdWithDelegate(std::weak_ptr<VelmoDelegate> delegate);

    // Asks for a fresh ad; the client paces these itself and may ignore the call.
    virtual void requestFreshAd() = 0;

    static std::string version();

  protected:
    explicit VelmoView(kit::Rect frame) : kit::View(frame) {}
};

}  // namespace velmo
