/*
 * Draws an advertiser's image as a tile, clipped to rounded corners and ringed by a half-point
 * bevel, on a box one point larger than the image. rectForTileImage places that box in a bar, and
 * drawTileImage draws it there. tileImageViewWithFrame bakes the tile into a fixed image view over
 * a background copied from the search bar's picture at that moment.
 */
#include "adclient/core/VelmoTileImage.h"

#include <numbers>

#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/controls/ImageView.h"

namespace velmo {

namespace {

const kit::Color kBevelDark = kit::Color::colorWithWhite(0.4, 1.0);
const kit::Color kBevelLight = kit::Color::colorWithWhite(0.937, 1.0);
constexpr double kBevelLineWidth = 0.5;
constexpr double kPi = std::numbers::pi;

// The image's rounded clip: corners of radius r + 0.5 on a box shifted by half a point.
void clipToRoundedBox(kit::GraphicsContext& context, kit::Point point, kit::Size size, double r) {
    context.beginPath();
    // The clip box keeps the image's own size but is shifted half a point into the one-point
    // margin, and its radius grows by the same half point.
    context.addRoundedRect(kit::Rect{{point.x + 0.5, point.y + 0.5}, size}, r + 0.5);
    context.clip();
}

// An inset bevel: dark along the upper-left half of the border, light along the lower-right.
void strokeBevel(kit::GraphicsContext& context, kit::Point point, kit::Size size, double r) {
    // Edges sit 0.25 in, half of the 0.5 line width, so the stroke stays inside the box running
    // from point to point plus size plus 1. For example, point (6, 7) and size 29 x 29 give left
    // 6.25 and right 35.75.
    double left = point.x + 0.25, top = point.y + 0.25;
    double right = point.x + size.width + 1.0 - 0.25, bottom = point.y + size.height + 1.0 - 0.25;
    context.setLineWidth(kBevelLineWidth);

    context.beginPath();
    context.setStrokeColor(kBevelDark);
    context.moveToPoint(left, bottom - r);
    context.addArcToPoint(left, top, left + r, top, r);
    // The upper-right and lower-left corners are split at their middle angles, 7π/4 and 3π/4, so
    // the dark and light halves meet on the diagonal.
    context.addArc(right - r, top + r, r, 3 * kPi / 2, 7 * kPi / 4, false);
    context.strokePath();

    context.beginPath();
    context.setStrokeColor(kBevelLight);
    context.addArc(right - r, top + r, r, 7 * kPi / 4, 2 * kPi, false);
    context.addArcToPoint(right, bottom, right - r, bottom, r);
    context.addArc(left + r, bottom - r, r, kPi / 2, 3 * kPi / 4, false);
    context.strokePath();

    context.beginPath();
    context.setStrokeColor(kBevelDark);
    context.addArc(left + r, bottom - r, r, 3 * kPi / 4, kPi, false);
    context.strokePath();
}

// The leftmost column of the view's picture, one point wide and as tall as the picture, in the
// screen's pixels.
std::shared_ptr<kit::Image> leftmostColumn(kit::View& view) {
    // A failed snapshot yields no strip, and the caller then paints no background beneath the
    // tile.
    kit::CairoSurface picture = kit::ViewRenderer::snapshot(view, kit::RunLoop::main().now());
    if (!picture) {
        return nullptr;
    }
    double scale = kit::Screen::main().scale();
    // Snapshot height in pixels divided by the screen scale gives points: 88 pixels at scale 2 is
    // 44.
    double height = cairo_image_surface_get_height(picture.get()) / scale;
    return kit::Image::render(
        {1, height},
        [&](kit::GraphicsContext& context) {
            // The whole snapshot is painted at the origin, but the target one point wide keeps
            // only its leftmost column.
            cairo_set_source_surface(context.cairo(), picture.get(), 0, 0);
            cairo_paint(context.cairo());
        },
        scale);
}

}  // namespace

kit::Size VelmoTileImage::sizeWithBevelsAndRoundedCornersForImage(const kit::Image* image) {
    // A null image counts as zero size, giving a 1 x 1 box.
    kit::Size size = image ? image->size() : kit::Size{};
    return {size.width + 1, size.height + 1};
}

void VelmoTileImage::drawImage(kit::GraphicsContext& context, const kit::Image& image,
                               kit::Point point, double radius) {
    kit::Size size = image.size();
    // The state is saved and restored around the image alone, because the bevel stroke must reach
    // outside the rounded clip.
    context.saveGState();
    clipToRoundedBox(context, point, size, radius);
    context.drawImage(kit::Rect{point, size}, image);
    context.restoreGState();
    strokeBevel(context, point, size, radius);
}

kit::Rect VelmoTileImage::rectForTileImage(const kit::Image* image, kit::Rect parentContainer) {
    kit::Size box = sizeWithBevelsAndRoundedCornersForImage(image);
    // Example: a 29 x 29 image in a bar 44 points high gets a 30 x 30 box at (6, 7).
    return kit::Rect::make(kLeftInset, (parentContainer.height() - box.height) * 0.5, box.width,
                           box.height);
}

void VelmoTileImage::drawTileImage(kit::GraphicsContext& context, const kit::Image& image,
                                   kit::Rect rect) {
    drawImage(context, image, rect.origin, kCornerRadius);
}

std::shared_ptr<kit::ImageView> VelmoTileImage::tileImageViewWithFrame(
    kit::Rect frame, const std::shared_ptr<kit::Image>& image, kit::View& searchBar) {
    auto strip = leftmostColumn(searchBar);
    auto background = kit::Image::render(
        frame.size,
        [&](kit::GraphicsContext& context) {
            if (strip) {
                double stripHeight = strip->size().height;
                // One copy of the strip for each whole point of width stretches the bar's edge
                // column across the frame.
                for (int x = 0; x < frame.width(); ++x) {
                    context.drawImage(kit::Rect::make(x, 0, 1, stripHeight), *strip);
                }
            }
            if (image) {
                // The tile's position is worked out from the frame's size only, relative to the
                // rendered image's own origin.
                drawTileImage(context, *image, rectForTileImage(image.get(), frame));
            }
        },
        kit::Screen::main().scale());
    auto view = kit::ImageView::create(frame);
    view->setImage(std::move(background));
    return view;
}

}  // namespace velmo
