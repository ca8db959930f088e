#pragma once

// A flex gradient element (type "bg"): white-backed, the base colour at `initialAlpha` along the
// top edge, reaching the full base colour at `endPointY` of the height and keeping it below.
// Reports no interaction history. Made by the flex builder, owned by its superview; main thread
// only.

#include <memory>

#include "adclient/flex/VelmoFlexAdViewProtocol.h"
#include "adclient/flex/VelmoFlexElementKind.h"
#include "kit/ui/View.h"

namespace velmo {

class VelmoGradientView : public kit::View, public VelmoFlexAdViewProtocol {
  public:
    static std::shared_ptr<VelmoGradientView> create(kit::Rect frame, kit::Color baseColor,
                                                     float initialAlpha, float endPointY);
    // The initial alpha and the end point from "ia", the base colour from "bc".
    static std::shared_ptr<VelmoFlexAdViewProtocol> gradientViewFromDictionary(
        const VelmoFlexElementKind::Markup& element);

    const kit::Color& baseGradientColor() const { return baseGradientColor_; }
    float initialAlpha() const { return initialAlpha_; }
    float endPointY() const { return endPointY_; }

    void drawRect(kit::GraphicsContext& context, kit::Rect dirtyRect) override;

  private:
    VelmoGradientView(kit::Rect frame, kit::Color baseColor, float initialAlpha, float endPointY);

    kit::Color baseGradientColor_;
    float initialAlpha_;
    float endPointY_;
};

}  // namespace velmo
