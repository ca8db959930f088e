#pragma once

// How the ad client draws an advertiser's tile image: clipped to rounded corners, with an inset
// bevel around it, near the left edge of a bar. The classic and search banners and the search
// field of the search landing page all draw it, and take it from here so that they need not
// include each other. Stateless; main thread (draws into the caller's graphics context).

#include <memory>

#include "kit/graphics/Geometry.h"

namespace kit {
class GraphicsContext;
class Image;
class ImageView;
class View;
}  // namespace kit

namespace velmo {

class VelmoTileImage {
  public:
    static constexpr double kCornerRadius = 6.5;
    // The tile's left edge within its bar.
    static constexpr double kLeftInset = 6.0;

    // The image's size plus 1 in width and height: the image with its bevel.
    static kit::Size sizeWithBevelsAndRoundedCornersForImage(const kit::Image* image);
    // Draws the image at `point` clipped to corners of `radius` + 0.5, then strokes the bevel
    // (dark along the upper-left half of the border, light along the lower-right half).
    static void drawImage(kit::GraphicsContext& context, const kit::Image& image, kit::Point point,
                          double radius);
    // Where a tile image goes in a bar: kLeftInset from the left, vertically centred, its size
    // plus 1. The container's own origin is not added.
    static kit::Rect rectForTileImage(const kit::Image* image, kit::Rect parentContainer);
    // Draws the image at the rectangle's origin with corners of kCornerRadius.
    static void drawTileImage(kit::GraphicsContext& context, const kit::Image& image,
                              kit::Rect rect);
    // An image view with frame `frame` showing the leftmost column of `searchBar`'s picture
    // repeated across the frame's width, and `image` (if any) drawn as a tile image on it.
    static std::shared_ptr<kit::ImageView> tileImageViewWithFrame(
        kit::Rect frame, const std::shared_ptr<kit::Image>& image, kit::View& searchBar);
};

}  // namespace velmo
