#pragma once

// Builds one flex ad from its markup, as the ad client would, without a server or an application:
// assets come from a folder (by the file name of their URL) or over HTTP. Keeps what the builder
// reported, renders the ad at moments of a virtual clock, and taps it to see its click data.
// Owns the flex ad and the window that shows it; main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/core/VelmoBannerDelegate.h"
#include "adclient/core/VelmoFlexAdDelegate.h"
#include "kit/core/Error.h"
#include "kit/core/Value.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Geometry.h"

namespace kit {
class ManualClock;
class Window;
}  // namespace kit

namespace velmo {

class VelmoFlexAd;

namespace flex_preview {

class FlexPreview : public VelmoFlexAdDelegate,
                    public VelmoBannerDelegate,
                    public std::enable_shared_from_this<FlexPreview> {
  public:
    // The banner's size, as the ad view gives it.
    static constexpr kit::Size kBannerSize{320, 48};

    // Assets from `assetsFolder` when it is not empty, else from their URLs.
    static std::shared_ptr<FlexPreview> create(std::string assetsFolder);
    ~FlexPreview() override;

    // The markup of `document`: its "markup" when it is an ad response holding one, else the
    // document itself.
    static const kit::Value& markupOf(const kit::Value& document);

    // Builds the ad, fetching its assets first; true when it built. The builder's reports are in
    // diagnostics(), a failure in failure().
    bool build(const kit::Value& markup);
    const std::vector<std::string>& diagnostics() const { return diagnostics_; }
    const std::optional<kit::Error>& failure() const { return failure_; }

    // The built ad drawn at each moment (seconds after its first draw, in increasing order), one
    // frame under the other, `scale` pixels a point.
    kit::CairoSurface renderStrip(const std::vector<double>& moments, double scale);
    // The click data a tap at `point` (banner points) at `moment` seconds sends, if it clicks.
    std::optional<kit::Value> tap(double moment, kit::Point point);

    // VelmoFlexAdDelegate
    void flexAdDidLoad(VelmoFlexAd& flexAd) override;
    void flexAdDidFailLoadWithError(VelmoFlexAd& flexAd, const kit::Error& error) override;

    // VelmoBannerDelegate
    void click(VelmoSingleAdView& banner) override;
    void click(VelmoSingleAdView& banner, const kit::Value& data) override;
    void displaySearchWithAd(VelmoAd&, const std::optional<std::string>&,
                             const std::optional<std::string>&) override {}

  private:
    explicit FlexPreview(std::string assetsFolder) : assetsFolder_(std::move(assetsFolder)) {}
    // Shows the built ad in a window on a virtual clock, drawn once at moment 0.
    void show();
    // Moves the virtual clock to `moment` seconds after the first draw.
    void advanceTo(double moment);

    std::string assetsFolder_;
    std::shared_ptr<VelmoFlexAd> flexAd_;
    bool finished_ = false;
    std::vector<std::string> diagnostics_;
    std::optional<kit::Error> failure_;
    std::shared_ptr<kit::Window> window_;
    std::shared_ptr<kit::ManualClock> clock_;
    double firstDraw_ = 0;
    std::optional<kit::Value> clickData_;
};

}  // namespace flex_preview

}  // namespace velmo
