#pragma once

// The classic banner for ads that are neither flex nor search ads: a full banner image, or a
// bevelled icon, bold text, the "Ads by Velmo" caption and the action icon over a glossy
// background in the ad's colour. Records the touches of each gesture and turns a tap that ends
// inside it into a click carrying the touch history, which it hands to its controller through
// VelmoBannerDelegate. Its class operations draw images with rounded, bevelled corners (through
// VelmoTileImage, which the search field shares). Owned by the ad view; main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/core/VelmoTileImage.h"
#include "kit/graphics/Color.h"

namespace kit {
class GraphicsContext;
class Image;
}  // namespace kit

namespace velmo {

// Where the parts of a text banner go, in the banner's coordinates.
struct VelmoTextBannerLayout {
    kit::Point iconOrigin;
    kit::Size iconBox;  // the icon's size plus 1 in each direction
    kit::Rect textRect;
    std::optional<kit::Rect> captionRect;  // none when the text is taller than two lines allow
};

class VelmoOldSchoolSingleAdView : public VelmoSingleAdView {
  public:
    static constexpr double kMargin = 4.0;
    static constexpr double kTextGap = 8.0;
    static constexpr double kCornerRadius = VelmoTileImage::kCornerRadius;
    static constexpr double kTextFontSize = 13.0;
    static constexpr double kCaptionFontSize = 9.5;
    static constexpr double kCaptionGap = 4.0;
    // Text taller than this leaves no room for the caption.
    static constexpr double kMaxTextHeightWithCaption = 24.0;
    static constexpr const char* kCaptionKey = "Ads by Velmo";
    static constexpr const char* kAccessibilityKey = "Advertisement";

    static std::shared_ptr<VelmoOldSchoolSingleAdView> create(kit::Rect frame);

    void setAd(std::shared_ptr<VelmoAd> ad) override;
    virtual void setActionIcon(std::shared_ptr<kit::Image> icon);
    void drawRect(kit::GraphicsContext& context, kit::Rect dirtyRect) override;
    void drawShineBackgroundWithBaseColor(kit::GraphicsContext& context,
                                          const kit::Color& baseColor) const;

    void touchesBegan(const std::vector<kit::Touch>& touches) override;
    void touchesMoved(const std::vector<kit::Touch>& touches) override;
    void touchesEnded(const std::vector<kit::Touch>& touches) override;
    void touchesCancelled(const std::vector<kit::Touch>& touches) override;
    bool touchIsInSelf(const kit::Touch& touch) const;
    // Reports a completed tap: a click with {"interactions": the stored touches}.
    virtual void clickDidHappen();
    // A button named "Advertisement: " and the ad's text (localized; "Advertisement" alone
    // without a text) whose action is a click as a tap makes one, with no touches.
    kit::AccessibilityContent accessibilityContent() override;

    double timeIntervalSinceFirstRender() const;
    const std::optional<double>& dateOfFirstRender() const { return dateOfFirstRender_; }
    const std::vector<std::string>& storedTouches() const { return storedTouches_; }

    // The text banner's geometry for a banner of `bannerSize`, an icon of `iconSize`, an action
    // icon `actionIconWidth` wide, text measuring `textSize` and a caption measuring
    // `captionSize`.
    static VelmoTextBannerLayout layoutTextBanner(kit::Size bannerSize, kit::Size iconSize,
                                                  double actionIconWidth, kit::Size textSize,
                                                  kit::Size captionSize);
    // The text's available width: between the icon box and the action icon.
    static double textWidth(kit::Size bannerSize, kit::Size iconSize, double actionIconWidth);

    // Images with rounded, bevelled corners, as VelmoTileImage draws them.
    static kit::Size sizeWithBevelsAndRoundedCornersForImage(const kit::Image* image) {
        return VelmoTileImage::sizeWithBevelsAndRoundedCornersForImage(image);
    }
    static void drawImage(kit::GraphicsContext& context, const kit::Image& image, kit::Point point,
                          double radius) {
        VelmoTileImage::drawImage(context, image, point, radius);
    }
    static kit::Rect rectForTileImage(const kit::Image* image, kit::Rect parentContainer) {
        return VelmoTileImage::rectForTileImage(image, parentContainer);
    }
    static void drawTileImage(kit::GraphicsContext& context, const kit::Image& image,
                              kit::Rect rect) {
        VelmoTileImage::drawTileImage(context, image, rect);
    }

  protected:
    explicit VelmoOldSchoolSingleAdView(kit::Rect frame);

    void noteFirstRender();
    void storeTouch(const kit::Touch& touch, bool isTouchEnd);

  private:
    void clickWithoutTouches();
    void drawTextAd(kit::GraphicsContext& context);

    std::optional<double> dateOfFirstRender_;
    std::vector<std::string> storedTouches_;
};

}  // namespace velmo
