#pragma once

// A flex image element (type "i"): an image stretched to its bounds, optionally inside a sunken
// bevel (clipped to a rounded inner rectangle, dark edges top and left, light bottom and right). It
// records its touches and passes them on. Made by the flex builder, owned by its superview;
// main thread only.

#include <memory>

#include "adclient/flex/VelmoFlexElementKind.h"
#include "adclient/flex/VelmoFlexTouchRecording.h"
#include "kit/graphics/Color.h"

namespace kit {
class Image;
}

namespace velmo {

class VelmoImageView : public VelmoFlexTouchRecording<kit::View> {
  public:
    static std::shared_ptr<VelmoImageView> create(kit::Rect frame);
    // The image of the asset named by "$" and the bevel keys; nullptr (reported) when the asset
    // gives no image.
    static std::shared_ptr<VelmoFlexAdViewProtocol> imageViewFromDictionary(
        const VelmoFlexElementKind::Markup& element);

    const std::shared_ptr<kit::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<kit::Image> image);
    bool beveled() const { return beveled_; }
    void setBeveled(bool beveled);
    float bevelRadius() const { return bevelRadius_; }
    void setBevelRadius(float radius);
    float bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(float width);
    float bevelCornerMeetingPoint() const { return bevelCornerMeetingPoint_; }
    void setBevelCornerMeetingPoint(float fraction);
    const kit::Color& bevelDarkColor() const { return bevelDarkColor_; }
    void setBevelDarkColor(kit::Color color);
    const kit::Color& bevelLightColor() const { return bevelLightColor_; }
    void setBevelLightColor(kit::Color color);

    void drawRect(kit::GraphicsContext& context, kit::Rect dirtyRect) override;

  private:
    explicit VelmoImageView(kit::Rect frame);
    void drawBeveled(kit::GraphicsContext& context) const;

    std::shared_ptr<kit::Image> image_;
    bool beveled_ = false;
    float bevelRadius_ = 0;
    float bevelWidth_ = 0;
    float bevelCornerMeetingPoint_ = 0;
    kit::Color bevelDarkColor_;
    kit::Color bevelLightColor_;
};

}  // namespace velmo
