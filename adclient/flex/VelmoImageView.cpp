/*
 * Builds and draws the flex image element. imageViewFromDictionary resolves the asset through the
 * ad, makes the view and copies the bevel keys into it only when "b" is true. Each setter stores
 * its field and requests a redraw. drawRect either stretches the image over the bounds or hands
 * off to drawBeveled. Touches go through the recording base.
 */
#include "adclient/flex/VelmoImageView.h"

#include <numbers>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexMarkupReader.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace velmo {

namespace {
constexpr double kPi = std::numbers::pi;
}

VelmoImageView::VelmoImageView(kit::Rect frame) : VelmoFlexTouchRecording(frame) {
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<VelmoImageView> VelmoImageView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoImageView>(new VelmoImageView(frame));
}

std::shared_ptr<VelmoFlexAdViewProtocol> VelmoImageView::imageViewFromDictionary(
    const VelmoFlexElementKind::Markup& element) {
    const VelmoFlexMarkupReader& keys = element.keys;
    const kit::Value* name = keys.get("$");
    // A missing or non-string "$" is reported and the element is dropped rather than drawn empty.
    if (!name || !name->isString()) {
        keys.report("no asset name, skipped");
        return nullptr;
    }
    auto image = element.ad.decodedAsset(std::string(name->asString()), keys);
    // No view when the ad gives no image; the reader is passed to decodedAsset along with the
    // name.
    if (!image) {
        return nullptr;
    }
    auto view = create(element.frame);
    view->setImage(std::move(image));
    view->setBeveled(keys.boolean("b", false));
    // The bevel keys are read only for beveled images, so unbeveled ones keep zero width, radius
    // and meeting point.
    if (view->beveled()) {
        view->setBevelWidth(keys.number("bw", 0.5f));
        view->setBevelRadius(keys.number("br", 6.5f));
        view->setBevelCornerMeetingPoint(keys.number("bcmp", 0.5f));
        view->setBevelDarkColor(*keys.color("bdc", kit::Color::colorWithWhite(0.4, 1.0)));
        view->setBevelLightColor(*keys.color("blc", kit::Color::colorWithWhite(0.937, 1.0)));
    }
    return view;
}

void VelmoImageView::setImage(std::shared_ptr<kit::Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void VelmoImageView::setBeveled(bool beveled) {
    beveled_ = beveled;
    setNeedsDisplay();
}

void VelmoImageView::setBevelRadius(float radius) {
    bevelRadius_ = radius;
    setNeedsDisplay();
}

void VelmoImageView::setBevelWidth(float width) {
    bevelWidth_ = width;
    setNeedsDisplay();
}

void VelmoImageView::setBevelCornerMeetingPoint(float fraction) {
    bevelCornerMeetingPoint_ = fraction;
    setNeedsDisplay();
}

void VelmoImageView::setBevelDarkColor(kit::Color color) {
    bevelDarkColor_ = color;
    setNeedsDisplay();
}

void VelmoImageView::setBevelLightColor(kit::Color color) {
    bevelLightColor_ = color;
    setNeedsDisplay();
}

void VelmoImageView::drawRect(kit::GraphicsContext& context, kit::Rect) {
    if (!image_) {
        return;
    }
    if (beveled_) {
        drawBeveled(context);
        return;
    }
    kit::Rect b = bounds();
    // Mirrors the context within the bounds: a point at y maps to 2*y0 + H - y, so y0 and y0 + H
    // swap and the image still lands on b.
    context.saveGState();
    context.translateCTM(0, b.y() + b.height());
    context.scaleCTM(1, -1);
    context.translateCTM(0, -b.y());
    context.drawImageFlipped(b, *image_);
    context.restoreGState();
}

void VelmoImageView::drawBeveled(kit::GraphicsContext& context) const {
    kit::Rect b = bounds();
    double x0 = b.x(), y0 = b.y(), W = b.width(), H = b.height();
    // w is the stroke width, r the corner radius of the stroked path, and t the fraction along the
    // top-right and bottom-left corner arcs where the dark and light colours meet.
    double w = bevelWidth_, r = bevelRadius_, t = bevelCornerMeetingPoint_;

    // The image is inset by the full bevel width on every side and clipped to a rounded rect of
    // radius w + r, so it sits inside the stroked edge.
    kit::Rect inner = kit::Rect::make(x0 + w, y0 + w, W - 2 * w, H - 2 * w);
    context.saveGState();
    context.addRoundedRect(inner, w + r);
    context.clip();
    // Nested saves: the inner state holds the flip and the outer one the clip, so both are undone
    // before the strokes.
    context.saveGState();
    context.translateCTM(0, inner.y() + inner.height());
    context.scaleCTM(1, -1);
    context.translateCTM(0, -inner.y());
    context.drawImageFlipped(inner, *image_);
    context.restoreGState();
    context.restoreGState();

    // The stroke's centre line runs half a width in from the bounds, so the w-wide stroke stays
    // inside them.
    double L = x0 + w / 2, Rt = x0 + W - w / 2, T = y0 + w / 2, B = y0 + H - w / 2;
    kit::Point topRight{Rt - r, T + r}, bottomLeft{L + r, B - r};
    // a1 goes from 3π/2 (top of the top-right corner) to 2π (its right side), and a2 from π/2 to π
    // on the bottom-left corner; with t = 0.5 they are the arc midpoints 7π/4 and 3π/4.
    double a1 = (1 - t) * 3 * kPi / 2 + t * 2 * kPi;
    double a2 = (1 - t) * kPi / 2 + t * kPi;
    context.setLineWidth(w);

    context.setStrokeColor(bevelDarkColor_);
    // Dark stroke: up the left edge, round the top-left corner, along the top and into the
    // top-right corner as far as a1.
    context.moveToPoint(L, B - r);
    context.addArcToPoint(L, T, L + r, T, r);
    context.addArc(topRight.x, topRight.y, r, 3 * kPi / 2, a1, false);
    context.strokePath();

    context.setStrokeColor(bevelLightColor_);
    // Light stroke: the rest of the top-right corner, down the right edge, round the bottom-right
    // corner, along the bottom and into the bottom-left corner as far as a2.
    context.addArc(topRight.x, topRight.y, r, a1, 2 * kPi, false);
    context.addArcToPoint(Rt, B, Rt - r, B, r);
    context.addArc(bottomLeft.x, bottomLeft.y, r, kPi / 2, a2, false);
    context.strokePath();

    context.setStrokeColor(bevelDarkColor_);
    // The last dark arc ends at (L, B - r), where the first dark stroke began, so the left edge
    // closes up.
    context.addArc(bottomLeft.x, bottomLeft.y, r, a2, kPi, false);
    context.strokePath();
}

}  // namespace velmo
