/*
 * Draws one classic banner and turns touches on it into clicks. drawRect paints either the ad's
 * full banner image or a glossy background in the ad's colour. For text ads, it then places the
 * icon, text and caption through layoutTextBanner, whose text width textWidth computes the same
 * way. The first draw starts a clock. Each touch is stored with the time since then, and
 * clickDidHappen sends the stored touches to the controller and empties the list.
 */
#include "adclient/banner/VelmoOldSchoolSingleAdView.h"

#include <algorithm>

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoBannerDelegate.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/controls/ImageView.h"

namespace velmo {

namespace {

// The shine runs from the top down to this fraction of the height; below it is the base colour.
constexpr double kShineEnd = 0.4375;

// A missing image counts as zero size, so the layout simply leaves no room for it.
kit::Size sizeOf(const std::shared_ptr<kit::Image>& image) {
    return image ? image->size() : kit::Size{};
}

}  // namespace

VelmoOldSchoolSingleAdView::VelmoOldSchoolSingleAdView(kit::Rect frame)
    : VelmoSingleAdView(frame) {}

std::shared_ptr<VelmoOldSchoolSingleAdView> VelmoOldSchoolSingleAdView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoOldSchoolSingleAdView>(new VelmoOldSchoolSingleAdView(frame));
}

void VelmoOldSchoolSingleAdView::setAd(std::shared_ptr<VelmoAd> ad) {
    VelmoSingleAdView::setAd(std::move(ad));
    // Reads the ad back after the base class stored it. With no ad, the icon view is still
    // replaced, by an empty, zero-sized one.
    setActionIcon(this->ad() ? this->ad()->actionImage() : nullptr);
}

void VelmoOldSchoolSingleAdView::setActionIcon(std::shared_ptr<kit::Image> icon) {
    // Only one action icon view exists at a time: the old one is removed before the new one
    // becomes the click animation view.
    if (auto previous = clickAnimationView()) {
        previous->removeFromSuperview();
    }
    kit::Size size = sizeOf(icon);
    kit::Rect b = bounds();
    // Right-aligned at the margin and centred vertically: a 24×24 icon in a 320×48 banner lands at
    // x 292, y 12.
    auto iconView = kit::ImageView::create(kit::Rect::make(b.width() - kMargin - size.width,
                                                           (b.height() - size.height) * 0.5,
                                                           size.width, size.height));
    iconView->setImage(std::move(icon));
    addSubview(iconView);
    setClickAnimationView(iconView);
}

void VelmoOldSchoolSingleAdView::noteFirstRender() {
    // Keeps the first timestamp only, so later draws do not reset the clock that touches are
    // measured against.
    if (!dateOfFirstRender_) {
        dateOfFirstRender_ = kit::secondsSince1970Now();
    }
}

double VelmoOldSchoolSingleAdView::timeIntervalSinceFirstRender() const {
    return dateOfFirstRender_ ? kit::secondsSince1970Now() - *dateOfFirstRender_ : 0.0;
}

void VelmoOldSchoolSingleAdView::drawRect(kit::GraphicsContext& context, kit::Rect) {
    auto shown = ad();
    // An ad that is not ready draws nothing and does not start the clock.
    if (!shown || !shown->readyForDisplay()) {
        return;
    }
    noteFirstRender();
    // Image banners draw the picture at its own size from the top-left, and loadAccountingPixel is
    // called on every such draw. Other media get the shine background, and text ads then draw over
    // it.
    if (shown->medium() == VelmoAdMedium::BannerImage) {
        if (const auto& image = shown->userImage()) {
            context.drawImage(kit::Rect{{0, 0}, image->size()}, *image);
        }
        shown->loadAccountingPixel();
    } else {
        drawShineBackgroundWithBaseColor(context, shown->backgroundColor());
    }
    if (shown->medium() == VelmoAdMedium::Text) {
        drawTextAd(context);
    }
}

void VelmoOldSchoolSingleAdView::drawTextAd(kit::GraphicsContext& context) {
    const auto& shown = *ad();
    kit::Size bannerSize = bounds().size;
    kit::Size iconSize = sizeOf(shown.userImage());
    double actionWidth = sizeOf(shown.actionImage()).width;
    std::string text = shown.text().value_or("");
    // The text is measured within the width left between the two icons and the full banner height,
    // so it wraps before layout decides whether the caption fits.
    kit::Font textFont = kit::Font::fontWithName("Helvetica-Bold", kTextFontSize);
    kit::Size textSize = kit::sizeWithFont(
        text, textFont, {textWidth(bannerSize, iconSize, actionWidth), bannerSize.height});
    std::string caption = VelmoLocalizer::sharedLocalizer().localizedStringForKey(kCaptionKey);
    kit::Font captionFont = kit::Font::fontWithName("Helvetica", kCaptionFontSize);
    kit::Size captionSize = kit::sizeWithFont(caption, captionFont);
    auto layout = layoutTextBanner(bannerSize, iconSize, actionWidth, textSize, captionSize);

    if (shown.userImage()) {
        drawImage(context, *shown.userImage(), layout.iconOrigin, kCornerRadius);
    }
    context.setFillColor(shown.textColor());
    kit::drawInRect(context, text, layout.textRect, textFont);
    if (layout.captionRect) {
        kit::drawInRect(context, caption, *layout.captionRect, captionFont);
    }
}

double VelmoOldSchoolSingleAdView::textWidth(kit::Size bannerSize, kit::Size iconSize,
                                             double actionIconWidth) {
    // Must agree with layoutTextBanner, since the text is measured here and placed there. A
    // 40-wide icon in a 320 banner with a 24-wide action icon gives 53 to 284, so the text is 231
    // wide. Clamped at zero when the icons leave no room.
    double textX = iconSize.width + 1 + kMargin + kTextGap;
    double rightLimit = bannerSize.width - kMargin - actionIconWidth - kTextGap;
    return std::max(0.0, rightLimit - textX);
}

VelmoTextBannerLayout VelmoOldSchoolSingleAdView::layoutTextBanner(kit::Size bannerSize,
                                                                   kit::Size iconSize,
                                                                   double actionIconWidth,
                                                                   kit::Size textSize,
                                                                   kit::Size captionSize) {
    VelmoTextBannerLayout layout;
    layout.iconBox = {iconSize.width + 1, iconSize.height + 1};
    layout.iconOrigin = {kMargin, (bannerSize.height - layout.iconBox.height) * 0.5};
    double textX = layout.iconBox.width + kMargin + kTextGap;
    double rightLimit = bannerSize.width - kMargin - actionIconWidth - kTextGap;
    // The caption is added only when the text is no taller than kMaxTextHeightWithCaption, and the
    // text, gap and caption are centred as one block. Text 16 high with an 11-high caption in a 48
    // banner makes a 31-high block, so the text starts at y 8.5 and the caption at 28.5.
    bool hasCaption = textSize.height <= kMaxTextHeightWithCaption;
    double blockHeight =
        hasCaption ? textSize.height + kCaptionGap + captionSize.height : textSize.height;
    double textY = (bannerSize.height - blockHeight) * 0.5;
    layout.textRect = kit::Rect::make(textX, textY, textSize.width, textSize.height);
    if (hasCaption) {
        layout.captionRect =
            kit::Rect::make(rightLimit - captionSize.width, textY + textSize.height + kCaptionGap,
                            captionSize.width, captionSize.height);
    }
    return layout;
}

void VelmoOldSchoolSingleAdView::drawShineBackgroundWithBaseColor(
    kit::GraphicsContext& context, const kit::Color& baseColor) const {
    kit::Rect b = bounds();
    double width = b.width(), height = b.height();
    // Fills white, then draws a gradient from the base colour at half alpha to the full base
    // colour, ending at y 21 in a 48-high banner. GradientDrawsAfterEndLocation carries the base
    // colour on down to the bottom.
    kit::Gradient shine{{baseColor.withAlpha(0.5), baseColor}, {0.0, 1.0}};
    context.setFillColor(kit::Color::white());
    context.fillRect(kit::Rect::make(0, 0, width, height));
    context.drawLinearGradient(shine, {width * 0.5, 0}, {width * 0.5, height * kShineEnd},
                               kit::GradientDrawsAfterEndLocation);
}

bool VelmoOldSchoolSingleAdView::touchIsInSelf(const kit::Touch& touch) const {
    kit::Rect b = bounds();
    // Tested against the bounds' size from origin zero, in the view's own coordinates, so a
    // release outside the banner is no click.
    return kit::Rect::make(0, 0, b.width(), b.height()).contains(touch.locationInView(*this));
}

void VelmoOldSchoolSingleAdView::storeTouch(const kit::Touch& touch, bool isTouchEnd) {
    recordTouch(touch, isTouchEnd, *this, timeIntervalSinceFirstRender(), storedTouches_);
}

void VelmoOldSchoolSingleAdView::touchesBegan(const std::vector<kit::Touch>& touches) {
    if (touches.empty()) {
        return;
    }
    setTouched(true);
    storeTouch(touches.front(), false);
}

void VelmoOldSchoolSingleAdView::touchesMoved(const std::vector<kit::Touch>& touches) {
    if (!touches.empty()) {
        setTouched(touchIsInSelf(touches.front()));
    }
}

void VelmoOldSchoolSingleAdView::touchesEnded(const std::vector<kit::Touch>& touches) {
    if (touches.empty()) {
        return;
    }
    // Keeps the view alive through clickDidHappen and the controller's click.
    auto keep = shared_from_this();
    setTouched(false);
    // The end of the gesture is stored before the click, so it is part of the click data.
    storeTouch(touches.front(), true);
    if (touchIsInSelf(touches.front())) {
        clickDidHappen();
    }
}

void VelmoOldSchoolSingleAdView::touchesCancelled(const std::vector<kit::Touch>&) {
    setTouched(false);
}

kit::AccessibilityContent VelmoOldSchoolSingleAdView::accessibilityContent() {
    std::string name = VelmoLocalizer::sharedLocalizer().localizedStringForKey(kAccessibilityKey);
    if (auto shown = ad(); shown && shown->text() && !shown->text()->empty()) {
        name += ": " + *shown->text();
    }
    auto self = std::static_pointer_cast<VelmoOldSchoolSingleAdView>(shared_from_this());
    return {{kit::AccessibilityElement::make(
                kit::AccessibilityRole::Button, std::move(name), bounds(),
                kit::bindWeak(self, &VelmoOldSchoolSingleAdView::clickWithoutTouches))},
            false};
}

void VelmoOldSchoolSingleAdView::clickWithoutTouches() {
    // Drops the touches of any gesture in progress, so the click data carries an empty list.
    storedTouches_.clear();
    clickDidHappen();
}

void VelmoOldSchoolSingleAdView::clickDidHappen() {
    // Each click reports only the touches since the previous click. The records are cleared even
    // when there is no controller.
    std::vector<kit::Value> records(storedTouches_.begin(), storedTouches_.end());
    auto data = kit::Value::dictionary({{std::string(VelmoAdNetwork::ClickDataKey::kInteractions),
                                         kit::Value::array(std::move(records))}});
    storedTouches_.clear();
    if (auto target = controller()) {
        target->click(*this, data);
    }
}

}  // namespace velmo
