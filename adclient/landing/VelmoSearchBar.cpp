/*
 * Builds the landing page's search field as a plain view holding an inner search bar and, when a
 * tile image is given, an image view behind it. The tile's rect decides where the inner bar
 * begins. The tile view is made from the already-tinted bar, so its background matches the bar.
 * Both subviews stretch with the field's width.
 */
#include "adclient/landing/VelmoSearchBar.h"

#include "adclient/core/VelmoTileImage.h"
#include "kit/ui/controls/ImageView.h"

namespace velmo {

std::shared_ptr<VelmoSearchBar> VelmoSearchBar::create(kit::Rect frame,
                                                       const std::shared_ptr<kit::Image>& tileImage,
                                                       const kit::Color& tintColor) {
    auto field = std::shared_ptr<VelmoSearchBar>(new VelmoSearchBar(frame));
    kit::Rect bounds = field->bounds();
    if (tileImage) {
        // The tile's right edge becomes the inner bar's left edge; e.g. a tile ending at x = 40 in
        // a 320-wide field gives a bar at x = 40, 280 wide.
        kit::Rect tile = VelmoTileImage::rectForTileImage(tileImage.get(), bounds);
        double left = tile.maxX();
        field->searchBar_ = kit::SearchBar::create(
            kit::Rect::make(left, 0, bounds.width() - left, bounds.height()));
        // The tile's background is the tinted bar's leftmost column.
        field->searchBar_->setTintColor(tintColor);
        // Made only after the bar exists and is tinted, since its picture comes from the bar;
        // added before the bar, so the bar sits above it.
        field->tileImageView_ = tileImageViewWithFrame(bounds, tileImage, *field->searchBar_);
        field->tileImageView_->setAutoresizingMask(kit::FlexibleWidth);
        field->addSubview(field->tileImageView_);
    } else {
        field->searchBar_ = kit::SearchBar::create(bounds);
    }
    field->addSubview(field->searchBar_);
    field->searchBar_->setAutoresizingMask(kit::FlexibleWidth);
    field->searchBar_->setTintColor(tintColor);
    field->searchBar_->setShowsCancelButton(true);
    return field;
}

std::shared_ptr<kit::ImageView> VelmoSearchBar::tileImageViewWithFrame(
    kit::Rect frame, const std::shared_ptr<kit::Image>& image, kit::View& searchBar) {
    return VelmoTileImage::tileImageViewWithFrame(frame, image, searchBar);
}

}  // namespace velmo
