#pragma once

// The search field of the search landing page. So far it offers the class operation that builds
// its background: the search bar's own background stretched across a frame, with the
// advertiser's bevelled tile image on it (drawn by VelmoTileImage, which the search banner uses
// too). Main thread only.

#include <memory>

#include "kit/graphics/Geometry.h"

namespace kit {
class Image;
class ImageView;
class View;
}  // namespace kit

class VelmoSearchBar {
  public:
    // An image view with frame `frame` showing the leftmost column of `searchBar`'s picture
    // repeated across the frame's width, and `image` (if any) drawn as a tile image on it.
    static std::shared_ptr<kit::ImageView> tileImageViewWithFrame(
        kit::Rect frame, const std::shared_ptr<kit::Image>& image, kit::View& searchBar);
};
