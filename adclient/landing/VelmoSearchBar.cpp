#include "adclient/landing/VelmoSearchBar.h"

#include <cmath>

#include "adclient/banner/VelmoOldSchoolSingleAdView.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/controls/ImageView.h"

namespace {

// The leftmost pixel column of the view's picture, one pixel wide and as tall as the picture.
std::shared_ptr<kit::Image> leftmostColumn(kit::View& view) {
    kit::CairoSurface picture = kit::ViewRenderer::snapshot(view, kit::RunLoop::main().now());
    if (!picture) {
        return nullptr;
    }
    int height = cairo_image_surface_get_height(picture.get());
    return kit::Image::render({1, double(height)}, [&](kit::GraphicsContext& context) {
        cairo_set_source_surface(context.cairo(), picture.get(), 0, 0);
        cairo_paint(context.cairo());
    });
}

}  // namespace

std::shared_ptr<VelmoSearchBar> VelmoSearchBar::create(kit::Rect frame,
                                                       const std::shared_ptr<kit::Image>& tileImage,
                                                       const kit::Color& tintColor) {
    auto field = std::shared_ptr<VelmoSearchBar>(new VelmoSearchBar(frame));
    kit::Rect bounds = field->bounds();
    if (tileImage) {
        kit::Rect tile = VelmoOldSchoolSingleAdView::rectForTileImage(tileImage.get(), bounds);
        double left = tile.x() + tile.width();
        field->searchBar_ = kit::SearchBar::create(
            kit::Rect::make(left, 0, bounds.width() - left, bounds.height()));
        field->searchBar_->setTintColor(tintColor);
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
    auto strip = leftmostColumn(searchBar);
    auto background = kit::Image::render(frame.size, [&](kit::GraphicsContext& context) {
        if (strip) {
            double stripHeight = strip->size().height;
            for (int x = 0; x < frame.width(); ++x) {
                context.drawImage(kit::Rect::make(x, 0, 1, stripHeight), *strip);
            }
        }
        if (image) {
            VelmoOldSchoolSingleAdView::drawTileImage(
                context, *image, VelmoOldSchoolSingleAdView::rectForTileImage(image.get(), frame));
        }
    });
    auto view = kit::ImageView::create(frame);
    view->setImage(std::move(background));
    return view;
}
