/*
 * A view that takes no touches and draws its shared image in its bounds. Setting the image asks
 * for a redraw, and createWithImage gives a frame at the origin the size of the image.
 */
#include "kit/ui/controls/ImageView.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace kit {

ImageView::ImageView(Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
}

std::shared_ptr<ImageView> ImageView::create(Rect frame) {
    return std::shared_ptr<ImageView>(new ImageView(frame));
}

std::shared_ptr<ImageView> ImageView::createWithImage(std::shared_ptr<Image> image) {
    // A null image gives an empty frame.
    Size size = image ? image->size() : Size{};
    auto view = create(Rect{{0, 0}, size});
    view->setImage(std::move(image));
    return view;
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::drawRect(GraphicsContext& context, Rect) {
    if (image_) {
        context.drawImage(bounds(), *image_);
    }
}

}  // namespace kit
