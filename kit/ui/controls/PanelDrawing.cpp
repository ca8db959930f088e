/*
 * Paints the chrome of alerts and action sheets into a graphics context: the alert's rounded
 * gradient box with a gloss and white border, the sheet's dark gradient with a light top line, and
 * each kind's rounded gradient buttons with a centred, shadowed title. Two private helpers carry
 * the shared steps, a clipped vertical gradient fill and a title drawn twice. Cancel and pressed
 * buttons differ only in colours.
 */
#include "kit/ui/controls/PanelDrawing.h"

#include <cmath>

#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {

void drawCentredTitle(GraphicsContext& context, Rect rect, std::string_view title, const Font& font,
                      const Color& color, const Color& shadow) {
    // Measures with 4 points of padding each side, so a long title is cut at its tail instead of
    // overrunning the button; the measured height centres the text, rounded to whole points.
    Size size =
        sizeWithFont(title, font, {rect.width() - 8, rect.height()}, LineBreakMode::TailTruncation);
    Rect text = Rect::make(rect.minX() + 4, std::round(rect.midY() - size.height / 2),
                           rect.width() - 8, size.height);
    context.setFillColor(shadow);
    // The shadow goes down first, one point off in y, so the real text covers all of it but one
    // edge.
    drawInRect(context, title, text.offsetBy(0, -1), font, LineBreakMode::TailTruncation,
               TextAlignment::Center);
    context.setFillColor(color);
    drawInRect(context, title, text, font, LineBreakMode::TailTruncation, TextAlignment::Center);
}

void fillRoundedGradient(GraphicsContext& context, Rect rect, double radius,
                         const Gradient& gradient) {
    // Saving and restoring keeps the clip from limiting later drawing.
    context.saveGState();
    context.addRoundedRect(rect, radius);
    context.clip();
    context.drawLinearGradient(gradient, {rect.midX(), rect.minY()}, {rect.midX(), rect.maxY()}, 0);
    context.restoreGState();
}

}  // namespace

void drawAlertBox(GraphicsContext& context, Rect rect) {
    Rect box = rect.insetBy(2, 2);
    fillRoundedGradient(context, box, 10,
                        Gradient{{Color::colorWithRed(0.16, 0.22, 0.42, 0.92),
                                  Color::colorWithRed(0.05, 0.1, 0.3, 0.92)},
                                 {0, 1}});
    // The gloss over the upper part.
    context.saveGState();
    // The oval spans 40 points either side of the box's minY and is 120 points wider, so clipped
    // to the box it lightens only a band along that edge.
    context.addRoundedRect(box, 10);
    context.clip();
    context.setFillColor(Color::colorWithWhite(1, 0.12));
    context.fillEllipseInRect(Rect::make(box.minX() - 60, box.minY() - 40, box.width() + 120, 80));
    context.restoreGState();
    // Added after the restore, so the border is stroked unclipped; a 2-point line on the 2-point
    // inset box stays within the given rect.
    context.addRoundedRect(box, 10);
    context.setStrokeColor(Color::colorWithWhite(1, 0.9));
    context.setLineWidth(2);
    context.strokePath();
}

void drawAlertButton(GraphicsContext& context, Rect rect, std::string_view title, bool isCancel,
                     bool pressed) {
    // Cancel is dimmer, and pressing lowers both ends: a plain button goes from 0.45/0.2 white
    // alpha to 0.3/0.1.
    double top = isCancel ? 0.3 : 0.45;
    double bottom = isCancel ? 0.12 : 0.2;
    if (pressed) {
        top -= 0.15;
        bottom -= 0.1;
    }
    fillRoundedGradient(
        context, rect, 6,
        Gradient{{Color::colorWithWhite(1, top), Color::colorWithWhite(1, bottom)}, {0, 1}});
    context.addRoundedRect(rect.insetBy(0.5, 0.5), 5.5);
    context.setStrokeColor(Color::colorWithWhite(0, 0.45));
    context.setLineWidth(1);
    context.strokePath();
    drawCentredTitle(context, rect, title, Font::boldSystemFontOfSize(18), Color::white(),
                     Color::colorWithWhite(0, 0.5));
}

void drawSheetBackground(GraphicsContext& context, Rect rect) {
    context.drawLinearGradient(Gradient{{Color::colorWithRed(0.2, 0.22, 0.27, 0.9),
                                         Color::colorWithRed(0.08, 0.09, 0.12, 0.9)},
                                        {0, 1}},
                               {rect.midX(), rect.minY()}, {rect.midX(), rect.maxY()}, 0);
    context.setFillColor(Color::colorWithWhite(1, 0.25));
    context.fillRect(Rect::make(rect.minX(), rect.minY(), rect.width(), 1));
}

void drawSheetButton(GraphicsContext& context, Rect rect, std::string_view title, bool isCancel,
                     bool pressed) {
    Color top = isCancel ? Color::colorWithWhite(0.35, 1) : Color::colorWithWhite(1, 1);
    Color bottom = isCancel ? Color::colorWithWhite(0.18, 1) : Color::colorWithWhite(0.85, 1);
    if (pressed) {
        top = Color::colorWithRed(0.35, 0.55, 0.95, 1);
        bottom = Color::colorWithRed(0.1, 0.3, 0.8, 1);
    }
    fillRoundedGradient(context, rect, 10, Gradient{{top, bottom}, {0, 1}});
    context.addRoundedRect(rect.insetBy(0.5, 0.5), 9.5);
    context.setStrokeColor(Color::colorWithWhite(0, 0.6));
    context.setLineWidth(1);
    context.strokePath();
    // Dark cancel and blue pressed faces take white text with a dark shadow; the light normal face
    // takes black text with a light shadow.
    bool lightText = isCancel || pressed;
    drawCentredTitle(context, rect, title, Font::boldSystemFontOfSize(19),
                     lightText ? Color::white() : Color::black(),
                     lightText ? Color::colorWithWhite(0, 0.5) : Color::colorWithWhite(1, 0.8));
}

}  // namespace kit
