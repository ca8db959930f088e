/*
 * Builds a flex label from its markup keys. The text comes from "x", cut to whole UTF-8
 * characters, and the font from "fn" and "fs". The colour comes from "fco" or from the ad's text
 * colours, and the fitting settings are applied last. The two helpers are local to this file.
 */
#include "adclient/flex/VelmoLabelView.h"

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexMarkupReader.h"
#include "kit/graphics/Font.h"

namespace velmo {

namespace {

// The named font, or the system font when no installed family answers to the name.
kit::Font fontNamed(std::string_view name, double size) {
    kit::Font font = kit::Font::fontWithName(name, size);
    return kit::Font::isFamilyInstalled(font.familyName()) ? font
                                                           : kit::Font::systemFontOfSize(size);
}

// The text of "x", cut to the longest text a label takes.
std::string textOf(const VelmoFlexMarkupReader& keys, const kit::Value& text) {
    std::string_view whole = text.asString();
    // Text over the limit is reported and then cut; shorter text passes through whole.
    if (whole.size() > VelmoFlexAd::kMaxTextBytes) {
        keys.report("x", "text over " + std::to_string(VelmoFlexAd::kMaxTextBytes) + " bytes, cut");
    }
    // The cut may stop a few bytes short of the limit, so that no multi-byte character is split.
    return std::string(
        VelmoFlexMarkupValues::prefixOfWholeCharacters(whole, VelmoFlexAd::kMaxTextBytes));
}

}  // namespace

std::shared_ptr<VelmoLabelView> VelmoLabelView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoLabelView>(new VelmoLabelView(frame));
}

std::shared_ptr<VelmoFlexAdViewProtocol> VelmoLabelView::labelFromDictionary(
    const VelmoFlexElementKind::Markup& element) {
    const VelmoFlexMarkupReader& keys = element.keys;
    auto label = create(element.frame);
    label->setBackgroundColor(kit::Color::clear());
    if (const kit::Value* text = keys.string("x")) {
        label->setText(textOf(keys, *text));
    }
    float size = keys.number("fs", static_cast<float>(VelmoFlexAd::kSystemFontSize));
    const kit::Value* name = keys.string("fn");
    // Without "fn" the system font is used, at "fs" or, by default, the ad's system font size.
    label->setFont(name ? fontNamed(name->asString(), size) : kit::Font::systemFontOfSize(size));
    auto color = keys.color("fco", std::nullopt);
    // An explicit "fco" wins; otherwise an "fc" of 1 picks the ad's secondary text colour and any
    // other value the primary, with black as the last fallback.
    if (!color) {
        color = keys.integer("fc", 0) == 1 ? element.ad.secondaryTextColor()
                                           : element.ad.primaryTextColor();
    }
    label->setTextColor(color.value_or(kit::Color::black()));
    // Fitting defaults: shrink to fit the width down to a minimum size of 8, on one line.
    label->setAdjustsFontSizeToFitWidth(keys.boolean("afstfw", true));
    label->setMinimumFontSize(keys.number("mfs", 8.0f));
    label->setNumberOfLines(keys.integer("nol", 1));
    return label;
}

}  // namespace velmo
