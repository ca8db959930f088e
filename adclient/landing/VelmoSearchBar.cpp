#include "adclient/landing/VelmoSearchBar.h"

#include "adclient/core/VelmoTileImage.h"
#include "kit/ui/controls/ImageView.h"

std::shared_ptr<kit::ImageView> VelmoSearchBar::tileImageViewWithFrame(
    kit::Rect frame, const std::shared_ptr<kit::Image>& image, kit::View& searchBar) {
    return VelmoTileImage::tileImageViewWithFrame(frame, image, searchBar);
}
