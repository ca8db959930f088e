/*
 * Draws one dot per page in a row centred in its bounds, with the current page opaque and the
 * others at 0.35 alpha. It hides itself when there are no pages, or one page with
 * hidesForSinglePage. The setters clamp the page count and the current page, so drawing never has
 * to check them.
 */
#include "kit/ui/controls/PageControl.h"

#include <algorithm>

#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {
constexpr double kOtherDotAlpha = 0.35;
}

PageControl::PageControl(Rect frame) : View(frame) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    updateHidden();
}

std::shared_ptr<PageControl> PageControl::create(Rect frame) {
    return std::shared_ptr<PageControl>(new PageControl(frame));
}

Size PageControl::sizeForNumberOfPages(int pages) {
    return {kDotPitch * std::max(pages, 0), kHeight};
}

void PageControl::setNumberOfPages(int pages) {
    numberOfPages_ = std::max(pages, 0);
    // Re-clamps when the count shrinks: page 4 of 5, then 3 pages, gives page 2; with 0 pages the
    // range is 0..0.
    currentPage_ = std::clamp(currentPage_, 0, std::max(numberOfPages_ - 1, 0));
    updateHidden();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    currentPage_ = std::clamp(page, 0, std::max(numberOfPages_ - 1, 0));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updateHidden();
}

void PageControl::updateHidden() {
    setHidden(numberOfPages_ == 0 || (hidesForSinglePage_ && numberOfPages_ == 1));
}

void PageControl::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    double rowWidth = kDotPitch * numberOfPages_;
    // Negative when the row is wider than the bounds, so the dots then overflow equally on both
    // sides.
    double left = b.x() + (b.width() - rowWidth) / 2;
    double top = b.y() + (b.height() - kDotDiameter) / 2;
    for (int page = 0; page < numberOfPages_; ++page) {
        double x = left + page * kDotPitch + (kDotPitch - kDotDiameter) / 2;
        context.setFillColor(Color::white().withAlpha(page == currentPage_ ? 1 : kOtherDotAlpha));
        context.fillEllipseInRect(Rect::make(x, top, kDotDiameter, kDotDiameter));
    }
}

}  // namespace kit
