#pragma once

// A view that shows an image scaled to its bounds. Shares the image; main thread only.

#include <memory>

#include "kit/ui/View.h"

namespace kit {

class Image;

class ImageView : public View {
  public:
    static std::shared_ptr<ImageView> create(Rect frame);
    // A view the size of the image at the origin.
    static std::shared_ptr<ImageView> createWithImage(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    explicit ImageView(Rect frame);

  private:
    std::shared_ptr<Image> image_;
};

}  // namespace kit
