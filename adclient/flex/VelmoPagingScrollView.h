#pragma once

// A flex paged scroller (type "p"): pages of element views side by side in a horizontally paging
// scroll view, with a dimmed page indicator that brightens while the user scrolls and fades back.
// Each change of page is recorded (page, seconds since the container's first draw) and reported as
// its interaction history; touches on the pages reach the container through a touch-forwarding
// content layer. Made by the flex builder, owned by its superview; refers to the container
// without owning it. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "adclient/flex/VelmoFlexAdViewProtocol.h"
#include "adclient/flex/VelmoFlexElementKind.h"
#include "kit/ui/View.h"
#include "kit/ui/controls/ScrollView.h"

namespace kit {
class PageControl;
}

namespace velmo {
class VelmoFlexMarkupPath;
class VelmoTouchForwardingView;

class VelmoPagingScrollView : public kit::View,
                              public VelmoFlexAdViewProtocol,
                              public kit::ScrollViewDelegate {
  public:
    static constexpr double kRestingIndicatorAlpha = 0.35;
    static constexpr double kIndicatorScale = 0.7;
    static constexpr double kIndicatorStripHeight = 12;
    static constexpr double kFadeDuration = 1.0;

    static std::shared_ptr<VelmoPagingScrollView> create(kit::Rect frame, unsigned initialPage);
    // The pages of "p", each built like the document's elements, with the first page from "ip";
    // nullptr (reported) for a presentation "pr" other than "s".
    static std::shared_ptr<VelmoFlexAdViewProtocol> pagesViewFromDictionary(
        const VelmoFlexElementKind::Markup& element);

    // Sizes the content for `pages` pages and makes a new content layer and indicator; an initial
    // page past the last becomes the last (0 when there are none).
    void setNumberOfPages(unsigned pages, std::weak_ptr<kit::Responder> touchDelegate);
    // Places `view` (its frame in page coordinates) on page `page`.
    void addContentSubview(const std::shared_ptr<kit::View>& view, unsigned page);
    void recordScrollToNewPage(unsigned page);
    void fadePageControl(double duration);

    std::optional<kit::Value> userInteractionHistory() const override;
    void viewDidAppear() override;

    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndScrollingAnimation(kit::ScrollView& scrollView) override;

    const std::shared_ptr<kit::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<kit::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<VelmoTouchForwardingView>& touchForwardingView() const {
        return touchForwardingView_;
    }
    const std::vector<std::string>& storedScrolls() const { return storedScrolls_; }
    unsigned initialPage() const { return initialPage_; }

    // "%i,%f": the page and the seconds since the container's first draw.
    static std::string scrollRecord(unsigned page, double time);
    // The page whose middle is nearest to the content offset `x` for pages `width` wide.
    static int pageForOffset(double x, double width);

  private:
    VelmoPagingScrollView(kit::Rect frame, unsigned initialPage);
    void setUpScrollView();
    // Builds the elements of one page of the markup onto page `index`.
    void addPage(const kit::Value& page, const VelmoFlexMarkupPath& where,
                 const VelmoFlexElementKind::Markup& element, unsigned index);

    std::shared_ptr<kit::ScrollView> scrollView_;
    std::shared_ptr<kit::PageControl> pageControl_;
    unsigned initialPage_;
    std::shared_ptr<VelmoTouchForwardingView> touchForwardingView_;
    std::vector<std::string> storedScrolls_;
};

}  // namespace velmo
