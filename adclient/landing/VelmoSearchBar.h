#pragma once

// The search field of the search landing page: an editable search bar with the advertiser's
// bevelled tile image at its left, over the bar's own background stretched across the whole
// width (drawn by VelmoTileImage, which the search banner uses too). Owns its tile view and its
// search bar; the delegate (of the inner bar) is not owned. Main thread only.

#include <memory>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/View.h"
#include "kit/ui/controls/SearchBar.h"

namespace kit {
class Image;
class ImageView;
}  // namespace kit

namespace velmo {

class VelmoSearchBar : public kit::View {
  public:
    // A field of `frame`; with a tile image the inner bar starts right of the tile.
    static std::shared_ptr<VelmoSearchBar> create(kit::Rect frame,
                                                  const std::shared_ptr<kit::Image>& tileImage,
                                                  const kit::Color& tintColor);

    // An image view with frame `frame` showing the leftmost column of `searchBar`'s picture
    // repeated across the frame's width, and `image` (if any) drawn as a tile image on it.
    static std::shared_ptr<kit::ImageView> tileImageViewWithFrame(
        kit::Rect frame, const std::shared_ptr<kit::Image>& image, kit::View& searchBar);

    std::shared_ptr<kit::SearchBarDelegate> delegate() const { return searchBar_->delegate(); }
    void setDelegate(const std::shared_ptr<kit::SearchBarDelegate>& delegate) {
        searchBar_->setDelegate(delegate);
    }
    const std::string& text() const { return searchBar_->text(); }
    void setText(std::string text) { searchBar_->setText(std::move(text)); }
    const std::string& placeholder() const { return searchBar_->placeholder(); }
    void setPlaceholder(std::string placeholder) {
        searchBar_->setPlaceholder(std::move(placeholder));
    }
    void setShowsCancelButton(bool shows) { searchBar_->setShowsCancelButton(shows); }
    bool canBecomeFirstResponder() const { return true; }
    bool becomeFirstResponder() { return searchBar_->becomeFirstResponder(); }
    bool resignFirstResponder() { return searchBar_->resignFirstResponder(); }

    const std::shared_ptr<kit::ImageView>& tileImageView() const { return tileImageView_; }
    const std::shared_ptr<kit::SearchBar>& searchBar() const { return searchBar_; }

  private:
    explicit VelmoSearchBar(kit::Rect frame) : View(frame) {}

    std::shared_ptr<kit::ImageView> tileImageView_;
    std::shared_ptr<kit::SearchBar> searchBar_;
};

}  // namespace velmo
