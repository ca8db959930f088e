/*
 * Paints bar backgrounds and bar button items from a base colour: the tint when it is set,
 * otherwise a colour chosen by bar style. An item whose style is not Plain and that has a title
 * becomes a gradient-filled rounded button. Any other item is drawn plain: as its image, else a
 * system glyph, else its title. naturalWidthOfItem uses the same split, so the width it measures
 * matches how the item is drawn.
 */
#include "kit/ui/controls/BarDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/controls/BarButtonItem.h"

namespace kit {

namespace {

// Bordered buttons are 30 points high and centred vertically in the item's rect, whatever that
// rect's height.
constexpr double kBorderedButtonHeight = 30;
constexpr double kBorderedButtonPadding = 10;
constexpr double kPlainItemWidth = 44;
constexpr double kDisabledAlpha = 0.4;

Color mix(const Color& a, const Color& b, double amount) {
    return {a.red + (b.red - a.red) * amount, a.green + (b.green - a.green) * amount,
            a.blue + (b.blue - a.blue) * amount, a.alpha + (b.alpha - a.alpha) * amount};
}

// Lighter and darker keep the source alpha, so a translucent base stays translucent.
Color lighter(const Color& c, double amount) {
    return mix(c, Color::white().withAlpha(c.alpha), amount);
}
Color darker(const Color& c, double amount) {
    return mix(c, Color::black().withAlpha(c.alpha), amount);
}

Font itemFont() {
    return Font::boldSystemFontOfSize(12);
}

void drawBorderedButton(GraphicsContext& context, const BarButtonItem& item, Rect rect,
                        const Color& base, bool pressed) {
    Rect button = Rect::make(rect.minX(), rect.midY() - kBorderedButtonHeight / 2, rect.width(),
                             kBorderedButtonHeight);
    // The Done style uses a fixed blue whatever the tint; Bordered uses the base colour darkened
    // by 12%.
    Color fill = item.style() == BarButtonItemStyle::Done ? Color::colorWithRed(0.16, 0.37, 0.82, 1)
                                                          : darker(base, 0.12);
    if (pressed) {
        // A pressed button is darkened by a further 30%.
        fill = darker(fill, 0.3);
    }
    context.saveGState();
    context.addRoundedRect(button, 5);
    // Clipping to the rounded rect keeps the gradient inside the button's corners.
    context.clip();
    context.drawLinearGradient(
        Gradient{{lighter(fill, 0.35), fill, darker(fill, 0.1)}, {0, 0.5, 1}},
        {button.midX(), button.minY()}, {button.midX(), button.maxY()}, 0);
    context.restoreGState();
    // The half-point inset keeps the 1-point outline inside the button's edge.
    context.addRoundedRect(button.insetBy(0.5, 0.5), 4.5);
    context.setStrokeColor(darker(base, 0.55));
    context.setLineWidth(1);
    context.strokePath();

    Font font = itemFont();
    Size size = sizeWithFont(item.title(), font);
    Rect text =
        Rect::make(button.minX(), button.midY() - size.height / 2, button.width(), size.height);
    // A dark copy one point higher is drawn first, then white text over it.
    context.setFillColor(Color::colorWithWhite(0, 0.45));
    drawInRect(context, item.title(), text.offsetBy(0, -1), font, LineBreakMode::TailTruncation,
               TextAlignment::Center);
    context.setFillColor(Color::white());
    drawInRect(context, item.title(), text, font, LineBreakMode::TailTruncation,
               TextAlignment::Center);
}

void strokeRefreshGlyph(GraphicsContext& context, Point c) {
    double r = 8;
    // The arc spans 1.6π from −0.35π, leaving a 0.4π gap for the arrow.
    double start = -std::numbers::pi * 0.35;
    double end = start + std::numbers::pi * 1.6;
    context.beginPath();
    context.addArc(c.x, c.y, r, start, end, false);
    context.strokePath();
    // Arrow head at the start of the arc, pointing along it (counter-clockwise).
    Point tip{c.x + r * std::cos(start), c.y + r * std::sin(start)};
    context.beginPath();
    context.moveToPoint(tip.x + 5, tip.y - 1);
    context.addLineToPoint(tip.x - 2, tip.y - 5);
    context.addLineToPoint(tip.x - 1, tip.y + 3);
    context.closePath();
    context.fillPath();
}

void strokeStopGlyph(GraphicsContext& context, Point c) {
    // Two diagonals with a half-length of 7 form a 14 × 14 cross.
    double d = 7;
    context.beginPath();
    context.moveToPoint(c.x - d, c.y - d);
    context.addLineToPoint(c.x + d, c.y + d);
    context.moveToPoint(c.x + d, c.y - d);
    context.addLineToPoint(c.x - d, c.y + d);
    context.strokePath();
}

void strokeActionGlyph(GraphicsContext& context, Point c) {
    // An open box with an arrow leaving it towards the upper right.
    context.beginPath();
    context.moveToPoint(c.x - 4, c.y - 4);
    context.addLineToPoint(c.x - 10, c.y - 4);
    context.addLineToPoint(c.x - 10, c.y + 9);
    context.addLineToPoint(c.x + 8, c.y + 9);
    context.addLineToPoint(c.x + 8, c.y + 4);
    context.strokePath();
    context.beginPath();
    context.moveToPoint(c.x - 4, c.y + 4);
    context.addArcToPoint(c.x - 3, c.y - 5, c.x + 5, c.y - 5, 7);
    context.addLineToPoint(c.x + 5, c.y - 5);
    context.strokePath();
    context.beginPath();
    context.moveToPoint(c.x + 11, c.y - 5);
    context.addLineToPoint(c.x + 4, c.y - 11);
    context.addLineToPoint(c.x + 4, c.y + 1);
    context.closePath();
    context.fillPath();
}

void drawGlyph(GraphicsContext& context, BarButtonSystemItem systemItem, Point center,
               const Color& color) {
    context.saveGState();
    context.setStrokeColor(color);
    context.setFillColor(color);
    // Saving the state keeps the glyph's colours and 2.5 line width from leaking to later drawing.
    context.setLineWidth(2.5);
    switch (systemItem) {
        case BarButtonSystemItem::Refresh:
            strokeRefreshGlyph(context, center);
            break;
        case BarButtonSystemItem::Stop:
            strokeStopGlyph(context, center);
            break;
        case BarButtonSystemItem::Action:
            strokeActionGlyph(context, center);
            break;
        default:
            break;
    }
    context.restoreGState();
}

void drawPlainItem(GraphicsContext& context, const BarButtonItem& item, Rect rect, bool pressed) {
    // The centre is rounded so images and glyphs land on whole coordinates.
    Point center{std::round(rect.midX()), std::round(rect.midY())};
    if (pressed) {
        // A press shows as a translucent white disc 36 points across.
        context.setFillColor(Color::colorWithWhite(1, 0.25));
        context.fillEllipseInRect(Rect::make(center.x - 18, center.y - 18, 36, 36));
    }
    // An image takes precedence over a system glyph, and a glyph over a title.
    if (const auto& image = item.image()) {
        Size size = image->size();
        context.drawImage(
            Rect::make(std::round(center.x - size.width / 2),
                       std::round(center.y - size.height / 2), size.width, size.height),
            *image);
    } else if (auto systemItem = item.systemItem()) {
        // A dark copy one point higher is drawn first, then the white glyph over it.
        drawGlyph(context, *systemItem, {center.x, center.y - 1}, Color::colorWithWhite(0, 0.5));
        drawGlyph(context, *systemItem, center, Color::white());
    } else if (!item.title().empty()) {
        Font font = itemFont();
        Size size = sizeWithFont(item.title(), font);
        context.setFillColor(Color::white());
        drawInRect(
            context, item.title(),
            Rect::make(rect.minX(), rect.midY() - size.height / 2, rect.width(), size.height), font,
            LineBreakMode::TailTruncation, TextAlignment::Center);
    }
}

}  // namespace

Color barBaseColor(BarStyle style, const std::optional<Color>& tint) {
    // A tint replaces the style's colour entirely.
    if (tint) {
        return *tint;
    }
    if (style == BarStyle::Default) {
        return Color::colorWithRed(0.43, 0.52, 0.63, 1);
    }
    // Black and BlackTranslucent share the near-black 0.08; the translucent style has alpha 0.75.
    return Color::colorWithWhite(0.08, style == BarStyle::BlackTranslucent ? 0.75 : 1);
}

void drawBarBackground(GraphicsContext& context, Rect rect, BarStyle style,
                       const std::optional<Color>& tint) {
    Color base = barBaseColor(style, tint);
    // The stop at 0.5 appears twice, making a hard edge at mid-height: the top half goes from 45%
    // to 20% lighter, and the bottom drops to the base colour and ends 5% darker.
    context.drawLinearGradient(
        Gradient{{lighter(base, 0.45), lighter(base, 0.2), base, darker(base, 0.05)},
                 {0, 0.5, 0.5, 1}},
        {rect.midX(), rect.minY()}, {rect.midX(), rect.maxY()}, 0);
    // One-point lines mark the edges: a lighter one along the top and a darker one along the
    // bottom.
    context.setFillColor(lighter(base, 0.55));
    context.fillRect(Rect::make(rect.minX(), rect.minY(), rect.width(), 1));
    context.setFillColor(darker(base, 0.45));
    context.fillRect(Rect::make(rect.minX(), rect.maxY() - 1, rect.width(), 1));
}

double naturalWidthOfItem(const BarButtonItem& item) {
    // An explicit width wins, even for a flexible space.
    if (item.width() > 0) {
        return item.width();
    }
    if (item.isFlexibleSpace()) {
        return 0;
    }
    // A fixed space with no width set takes 8 points.
    if (item.isSpace()) {
        return 8;
    }
    if (item.style() != BarButtonItemStyle::Plain && !item.title().empty()) {
        // A title measuring 27.3 points gives 28 + 20 = 48.
        return std::ceil(sizeWithFont(item.title(), itemFont()).width) + 2 * kBorderedButtonPadding;
    }
    if (const auto& image = item.image()) {
        // The image width plus 12, but at least 44: an image 20 wide gives 44, one 40 wide gives
        // 52.
        return std::max(kPlainItemWidth, image->size().width + 12);
    }
    if (!item.title().empty()) {
        // A plain title gets 12 points of margin and no minimum width.
        return std::ceil(sizeWithFont(item.title(), itemFont()).width) + 12;
    }
    // An item with nothing to show still takes 44 points.
    return kPlainItemWidth;
}

void drawBarButtonItem(GraphicsContext& context, const BarButtonItem& item, Rect rect,
                       BarStyle style, const std::optional<Color>& tint, bool pressed) {
    // Spaces only take width; nothing is drawn for them.
    if (item.isSpace()) {
        return;
    }
    context.saveGState();
    if (!item.isEnabled()) {
        // The faded alpha lives in the saved state and is undone by the restore below.
        context.setAlpha(kDisabledAlpha);
    }
    // This is the same test naturalWidthOfItem uses, so the drawn form matches the width it
    // measured.
    if (item.style() != BarButtonItemStyle::Plain && !item.title().empty()) {
        drawBorderedButton(context, item, rect, barBaseColor(style, tint), pressed);
    } else {
        drawPlainItem(context, item, rect, pressed);
    }
    context.restoreGState();
}

}  // namespace kit
