#pragma once

// The search banner: looks like a search field (the bevelled tile image, a search bar tinted in
// the ad's colour with the ad's text as placeholder, and the caption) rendered into one picture
// when the ad is set. A tap asks the banner's controller to open the search landing page instead of
// reporting a click. Owned by the ad view; owns its picture; main thread only.

#include <memory>

#include "adclient/banner/VelmoOldSchoolSingleAdView.h"

namespace kit {
class ImageView;
}

namespace velmo {

// Where the parts of a search banner go, in the banner's coordinates.
struct VelmoSearchBannerLayout {
    kit::Rect tileRect;
    kit::Rect searchBarRect;
    kit::Rect captionRect;
};

class VelmoSearchAdView : public VelmoOldSchoolSingleAdView {
  public:
    // The caption is wrapped to this width.
    static constexpr double kCaptionWidth = 40.0;

    static std::shared_ptr<VelmoSearchAdView> create(kit::Rect frame);

    void setAd(std::shared_ptr<VelmoAd> ad) override;
    // A search banner has no action icon, and so no click animation view.
    void setActionIcon(std::shared_ptr<kit::Image>) override {}
    void drawRect(kit::GraphicsContext& context, kit::Rect dirtyRect) override;
    // Opens the search landing page; the stored touches stay stored.
    void clickDidHappen() override;

    const std::shared_ptr<kit::ImageView>& searchAdImage() const { return searchAdImage_; }

    static VelmoSearchBannerLayout layoutSearchBanner(kit::Size bannerSize, kit::Size tileImageSize,
                                                      kit::Size captionSize);

  protected:
    explicit VelmoSearchAdView(kit::Rect frame);

  private:
    void renderSearchAdImage();

    std::shared_ptr<kit::ImageView> searchAdImage_;
};

}  // namespace velmo
