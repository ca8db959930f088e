/*
 * Shows a search ad as one picture rendered in advance each time an ad is set. The picture
 * combines a tile background with the ad image, a snapshot of a search bar tinted in the ad's
 * colour with the ad text as placeholder, and the caption. drawRect only copies that picture,
 * rendering it again when the screen's scale no longer matches. A click opens the controller's
 * search display and sends no touch data.
 */
#include "adclient/banner/VelmoSearchAdView.h"

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoBannerDelegate.h"
#include "adclient/core/VelmoTileImage.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/controls/ImageView.h"
#include "kit/ui/controls/SearchBar.h"

namespace velmo {

namespace {

// The caption's rectangle is taller than the caption: its height times this.
constexpr double kCaptionHeightFactor = 2.2;

}  // namespace

VelmoSearchAdView::VelmoSearchAdView(kit::Rect frame) : VelmoOldSchoolSingleAdView(frame) {}

std::shared_ptr<VelmoSearchAdView> VelmoSearchAdView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoSearchAdView>(new VelmoSearchAdView(frame));
}

VelmoSearchBannerLayout VelmoSearchAdView::layoutSearchBanner(kit::Size bannerSize,
                                                              kit::Size tileImageSize,
                                                              kit::Size captionSize) {
    VelmoSearchBannerLayout layout;
    double width = bannerSize.width, height = bannerSize.height;
    // In a 320×48 banner with a 50×12 caption, the caption rectangle starts at x 266, y 18 and is
    // 26.4 high.
    layout.captionRect =
        kit::Rect::make(width - kMargin - captionSize.width, (height - captionSize.height) * 0.5,
                        captionSize.width, captionSize.height * kCaptionHeightFactor);
    // The tile is the image plus one point each way, centred vertically: a 40×40 image gives a
    // 41×41 tile at y 3.5. The bar runs from the tile's right edge to the caption's left edge, at
    // 266 in the example above.
    layout.tileRect =
        kit::Rect::make(VelmoTileImage::kLeftInset, (height - (tileImageSize.height + 1)) * 0.5,
                        tileImageSize.width + 1, tileImageSize.height + 1);
    double barX = layout.tileRect.maxX();
    layout.searchBarRect =
        kit::Rect::make(barX, 0, width - barX - captionSize.width - kMargin, height);
    return layout;
}

void VelmoSearchAdView::setAd(std::shared_ptr<VelmoAd> ad) {
    VelmoOldSchoolSingleAdView::setAd(std::move(ad));
    // The picture is rebuilt before the redraw is requested. With no ad, it is dropped and
    // drawRect only notes the render.
    renderSearchAdImage();
    setNeedsDisplay();
}

void VelmoSearchAdView::renderSearchAdImage() {
    auto shown = ad();
    if (!shown) {
        searchAdImage_ = nullptr;
        return;
    }
    kit::Rect b = bounds();
    std::string caption = VelmoLocalizer::sharedLocalizer().localizedStringForKey(kCaptionKey);
    kit::Font captionFont = kit::Font::fontWithName("Helvetica", kCaptionFontSize);
    // Measured within kCaptionWidth and the banner height, the same size the layout then reserves.
    kit::Size captionSize = kit::sizeWithFont(caption, captionFont, {kCaptionWidth, b.height()});
    const auto& tileImage = shown->userImage();
    kit::Size tileSize = tileImage ? tileImage->size() : kit::Size{};
    auto layout = layoutSearchBanner(b.size, tileSize, captionSize);

    auto searchBar = kit::SearchBar::create(layout.searchBarRect);
    searchBar->setTintColor(shown->backgroundColor());
    searchBar->setPlaceholder(shown->text().value_or(""));
    // One timestamp serves both the search bar snapshot and the tree render.
    double now = kit::RunLoop::main().now();
    auto barPicture = kit::Image::withSurface(kit::ViewRenderer::snapshot(*searchBar, now));
    auto background = VelmoTileImage::tileImageViewWithFrame(b, tileImage, *searchBar);

    // Rendered at the screen's current scale, which drawRect later compares against.
    auto picture = kit::Image::render(
        b.size,
        [&](kit::GraphicsContext& context) {
            kit::ViewRenderer::renderTree(context.cairo(), *background, now);
            if (barPicture) {
                context.drawImage(layout.searchBarRect, *barPicture);
            }
            context.setFillColor(shown->textColor());
            kit::drawInRect(context, caption, layout.captionRect, captionFont);
        },
        kit::Screen::main().scale());
    searchAdImage_ = kit::ImageView::createWithImage(std::move(picture));
}

void VelmoSearchAdView::drawRect(kit::GraphicsContext& context, kit::Rect dirtyRect) {
    noteFirstRender();
    if (searchAdImage_ && searchAdImage_->image() &&
        searchAdImage_->image()->scale() != kit::Screen::main().scale()) {
        renderSearchAdImage();  // the screen's scale changed since the picture was made
    }
    if (searchAdImage_) {
        searchAdImage_->drawRect(context, dirtyRect);
    }
    if (auto shown = ad()) {
        // loadAccountingPixel is called on every draw while an ad is set.
        shown->loadAccountingPixel();
    }
}

void VelmoSearchAdView::clickDidHappen() {
    auto shown = ad();
    if (!shown) {
        return;
    }
    // The ad's own search placeholder is used when it has one, and its text otherwise.
    auto placeholder = shown->searchPlaceholder() ? shown->searchPlaceholder() : shown->text();
    if (auto target = controller()) {
        target->displaySearchWithAd(*shown, placeholder, shown->searchHelpURL());
    }
}

}  // namespace velmo
