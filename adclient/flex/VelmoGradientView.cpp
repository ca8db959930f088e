/*
 * Builds and draws the flex gradient element. The markup reader gives the start alpha, the end
 * point and the base colour, the private constructor stores them, and drawRect paints from those
 * three fields every time the view is drawn. create is the only way to get an instance, and it
 * hands back a shared_ptr.
 */
#include "adclient/flex/VelmoGradientView.h"

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexMarkupReader.h"
#include "kit/graphics/GraphicsContext.h"

namespace velmo {

VelmoGradientView::VelmoGradientView(kit::Rect frame, kit::Color baseColor, float initialAlpha,
                                     float endPointY)
    : kit::View(frame),
      VelmoFlexAdViewProtocol(static_cast<kit::View&>(*this)),
      baseGradientColor_(baseColor),
      initialAlpha_(initialAlpha),
      endPointY_(endPointY) {
    // Marked opaque because drawRect fills the whole bounds with white before the gradient, so
    // nothing beneath needs to show through.
    setOpaque(true);
}

std::shared_ptr<VelmoGradientView> VelmoGradientView::create(kit::Rect frame, kit::Color baseColor,
                                                             float initialAlpha, float endPointY) {
    return std::shared_ptr<VelmoGradientView>(
        new VelmoGradientView(frame, baseColor, initialAlpha, endPointY));
}

std::shared_ptr<VelmoFlexAdViewProtocol> VelmoGradientView::gradientViewFromDictionary(
    const VelmoFlexElementKind::Markup& element) {
    float initialAlpha = element.keys.number("ia", 0.5f);
    // The end point has no key of its own: it is read from "ia" with its own default.
    float endPointY = VelmoFlexMarkupValues::floatWithValue(element.keys.get("ia"),
                                                            VelmoFlexAd::kDefaultGradientEndPointY);
    // The ad's background colour is the default for "bc"; when no colour comes back at all, clear
    // is used as the base.
    auto base = element.keys.color("bc", element.ad.adBackgroundColor());
    return create(element.frame, base.value_or(kit::Color::clear()), initialAlpha, endPointY);
}

void VelmoGradientView::drawRect(kit::GraphicsContext& context, kit::Rect) {
    double width = bounds().width(), height = bounds().height();
    // Two stops: location 0 is the base colour at initialAlpha, location 1 the base colour
    // unchanged.
    kit::Gradient gradient{{baseGradientColor_.withAlpha(initialAlpha_), baseGradientColor_},
                           {0.0, 1.0}};
    context.setFillColor(kit::Color::white());
    context.fillRect(kit::Rect::make(0, 0, width, height));
    // The axis runs down the horizontal middle, from the top edge to endPointY times the height,
    // and GradientDrawsAfterEndLocation carries the end colour past it; with height 100 and
    // endPointY 0.6, rows 60 to 100 are the plain base colour.
    context.drawLinearGradient(gradient, {0.5 * width, 0}, {0.5 * width, endPointY_ * height},
                               kit::GradientDrawsAfterEndLocation);
}

}  // namespace velmo
