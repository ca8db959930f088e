/*
 * Builds and runs the flex pages element: a horizontally paging scroll view whose pages lie side
 * by side on one touch-forwarding view, with a page control strip along the bottom.
 * pagesViewFromDictionary checks the presentation, caps the page count, sizes the content through
 * setNumberOfPages and then fills each page. setNumberOfPages must come before addPage, because
 * addContentSubview drops views until the forwarding view exists. As the view scrolls, it keeps
 * the page control in step and records each change of page with the container's time, and
 * userInteractionHistory returns those records.
 */
#include "adclient/flex/VelmoPagingScrollView.h"

#include <algorithm>
#include <cmath>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/flex/VelmoFlexDiagnostics.h"
#include "adclient/flex/VelmoFlexMarkupReader.h"
#include "adclient/flex/VelmoTouchForwardingView.h"
#include "kit/core/Text.h"
#include "kit/ui/Layer.h"
#include "kit/ui/controls/PageControl.h"

namespace velmo {

VelmoPagingScrollView::VelmoPagingScrollView(kit::Rect frame, unsigned initialPage)
    : kit::View(frame),
      VelmoFlexAdViewProtocol(static_cast<kit::View&>(*this)),
      initialPage_(initialPage) {
    setUiTag("scroll");
}

std::shared_ptr<VelmoPagingScrollView> VelmoPagingScrollView::create(kit::Rect frame,
                                                                     unsigned initialPage) {
    auto view =
        std::shared_ptr<VelmoPagingScrollView>(new VelmoPagingScrollView(frame, initialPage));
    // setUpScrollView runs only after construction because it passes shared_from_this() as the
    // delegate, which needs a shared_ptr to own the object first.
    view->setUpScrollView();
    return view;
}

std::shared_ptr<VelmoFlexAdViewProtocol> VelmoPagingScrollView::pagesViewFromDictionary(
    const VelmoFlexElementKind::Markup& element) {
    const VelmoFlexMarkupReader& keys = element.keys;
    int initialPage = keys.integer("ip", 0);
    // Only the "s" presentation is built; an absent "pr" passes, and any other string skips the
    // whole element.
    if (const kit::Value* presentation = keys.string("pr");
        presentation && presentation->asString() != "s") {
        keys.report("pr", "unknown presentation " +
                              VelmoFlexDiagnostics::quoted(presentation->asString()) + ", skipped");
        return nullptr;
    }
    const kit::Value* pages = keys.array("p");
    // Pages beyond kMaxPagesPerScroller are dropped and reported with how many were left out; a
    // missing "p" gives a scroller with no pages.
    size_t count = pages ? std::min(pages->size(), VelmoFlexAd::kMaxPagesPerScroller) : 0;
    if (pages && count < pages->size()) {
        keys.report("p",
                    VelmoFlexDiagnostics::limitReached("page", VelmoFlexAd::kMaxPagesPerScroller,
                                                       pages->size() - count, "page"));
    }
    // A negative initial page is the first; one past the last is brought back by the page count.
    auto scroller = create(element.frame, static_cast<unsigned>(std::max(initialPage, 0)));
    const auto& container = element.ad.containerView();
    // The count goes in before any page, so the content width and the forwarding view exist for
    // addContentSubview; the container becomes the forwarding view's touch delegate.
    scroller->setNumberOfPages(static_cast<unsigned>(count), container);
    scroller->setContainerView(container);
    for (size_t k = 0; k < count; ++k) {
        // Each page carries its markup path ("p", item k) for diagnostics and its index, which
        // becomes its horizontal offset.
        scroller->addPage((*pages)[k], keys.path().item("p", k), element, static_cast<unsigned>(k));
    }
    return scroller;
}

void VelmoPagingScrollView::addPage(const kit::Value& page, const VelmoFlexMarkupPath& where,
                                    const VelmoFlexElementKind::Markup& element, unsigned index) {
    // A page that is not a dictionary is reported and left empty but keeps its slot, so later
    // pages stay at their indices.
    if (!page.isDictionary()) {
        element.keys.diagnostics().report(where, "not a dictionary, empty page");
        return;
    }
    // A page's views are built from its "v" array one level deeper than this element.
    for (auto& view : element.ad.viewsFromArray(page.get("v"), where, element.depth + 1)) {
        addContentSubview(view, index);
    }
}

void VelmoPagingScrollView::setUpScrollView() {
    scrollView_ = kit::ScrollView::create(bounds());
    // The scroller itself is the delegate, so scroll events come back to scrollViewDidScroll and
    // the end-of-scroll handlers.
    scrollView_->setDelegate(std::static_pointer_cast<VelmoPagingScrollView>(shared_from_this()));
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    scrollView_->setCanCancelContentTouches(true);
    // Touches on content are delayed and may be cancelled, so a drag that starts on a page element
    // still scrolls.
    scrollView_->setDelaysContentTouches(true);
    addSubview(scrollView_);
}

void VelmoPagingScrollView::setNumberOfPages(unsigned pages,
                                             std::weak_ptr<kit::Responder> touchDelegate) {
    // The initial page stays one of the pages, so the scroller never opens blank on a page
    // that does not exist.
    initialPage_ = std::min(initialPage_, pages > 0 ? pages - 1 : 0);
    // The content is pages times the scroll view's width: a 300-point view with 3 pages gets 900
    // by its height.
    kit::Size page = scrollView_->bounds().size;
    scrollView_->setContentSize({pages * page.width, page.height});
    // A repeat call replaces the forwarding view and the page control; content already added to
    // the old forwarding view leaves with it.
    if (touchForwardingView_) {
        touchForwardingView_->removeFromSuperview();
    }
    touchForwardingView_ = VelmoTouchForwardingView::create(
        kit::Rect::make(0, 0, pages * page.width, page.height), std::move(touchDelegate));
    // Inserted at index 0 so it lies below any other subviews of the scroll view.
    scrollView_->insertSubviewAt(touchForwardingView_, 0);

    if (pageControl_) {
        pageControl_->removeFromSuperview();
    }
    kit::Size dots = kit::PageControl::sizeForNumberOfPages(static_cast<int>(pages));
    kit::Rect b = bounds();
    // The dots are centred horizontally in a strip kIndicatorStripHeight tall at the bottom of
    // this view, not in the scroll view, so they do not move with the pages.
    pageControl_ = kit::PageControl::create(kit::Rect::make((b.width() - dots.width) * 0.5,
                                                            b.height() - kIndicatorStripHeight,
                                                            dots.width, kIndicatorStripHeight));
    // Hidden for a single page, shown at the resting alpha, scaled by kIndicatorScale, and deaf to
    // touches so that taps reach the pages.
    pageControl_->setHidesForSinglePage(true);
    pageControl_->setNumberOfPages(static_cast<int>(pages));
    pageControl_->setCurrentPage(static_cast<int>(initialPage_));
    pageControl_->setAlpha(kRestingIndicatorAlpha);
    pageControl_->setTransform(kit::AffineTransform::makeScale(kIndicatorScale, kIndicatorScale));
    pageControl_->setUserInteractionEnabled(false);
    addSubview(pageControl_);
}

void VelmoPagingScrollView::addContentSubview(const std::shared_ptr<kit::View>& view,
                                              unsigned page) {
    // Until setNumberOfPages has made the forwarding view, the view is not added.
    if (!touchForwardingView_) {
        return;
    }
    kit::Rect frame = view->frame();
    // A view's markup frame is relative to its page: on page 2 of a 300-point scroller it moves
    // 600 points right.
    view->setFrame(frame.offsetBy(page * scrollView_->bounds().width(), 0));
    touchForwardingView_->addSubview(view);
}

// A time of 2.5 on page 1 gives "1,2.500000".
std::string VelmoPagingScrollView::scrollRecord(unsigned page, double time) {
    // "%i,%f", written without the process locale so the decimal point stays a point.
    return std::to_string(static_cast<int>(page)) + "," + kit::fixedDecimals(time, 6);
}

void VelmoPagingScrollView::recordScrollToNewPage(unsigned page) {
    auto container = containerView();
    // Without a container the time is recorded as 0.
    storedScrolls_.push_back(
        scrollRecord(page, container ? container->timeIntervalSinceFirstRender() : 0));
}

void VelmoPagingScrollView::fadePageControl(double duration) {
    // Animates the page control back to its resting alpha over duration, starting from whatever
    // alpha it has now.
    kit::View::beginAnimations("fadePageControl");
    kit::View::setAnimationDuration(duration);
    kit::View::setAnimationCurve(kit::ViewAnimationCurve::EaseIn);
    kit::View::setAnimationBeginsFromCurrentState(true);
    if (pageControl_) {
        pageControl_->setAlpha(kRestingIndicatorAlpha);
    }
    kit::View::commitAnimations();
}

// One "page,time" string per change of page, in the order the pages were reached; an empty array
// when the page never changed.
std::optional<kit::Value> VelmoPagingScrollView::userInteractionHistory() const {
    std::vector<kit::Value> records(storedScrolls_.begin(), storedScrolls_.end());
    return kit::Value::array(std::move(records));
}

void VelmoPagingScrollView::viewDidAppear() {
    auto protect = shared_from_this();
    // The initial page is shown without animation, then the dots flash to full alpha and fade back
    // to rest.
    scrollView_->setContentOffset({initialPage_ * bounds().width(), 0}, false);
    if (pageControl_) {
        pageControl_->setAlpha(1.0);
    }
    fadePageControl(kFadeDuration);
    VelmoFlexAdViewProtocol::viewDidAppear();
}

int VelmoPagingScrollView::pageForOffset(double x, double width) {
    // The arithmetic is done in float, and a page counts once more than half of it is in view:
    // with width 300, offset 149 gives floor(-0.0033) + 1 = 0 and offset 150 gives floor(0) + 1 =
    // 1.
    float offset = static_cast<float>(x), side = static_cast<float>(width);
    double page = static_cast<double>(std::floor((offset - 0.5f * side) / side)) + 1.0;
    // A zero width gives an infinite or NaN page, which is taken as page 0; the clamp keeps the
    // cast to int within range.
    if (!std::isfinite(page)) {
        return 0;
    }
    return static_cast<int>(std::clamp(page, -2147483648.0, 2147483647.0));
}

void VelmoPagingScrollView::scrollViewDidScroll(kit::ScrollView& scrollView) {
    int page = pageForOffset(scrollView.contentOffset().x, scrollView.bounds().width());
    // Only a change of page is recorded and moves the dots.
    if (pageControl_ && page != pageControl_->currentPage()) {
        recordScrollToNewPage(static_cast<unsigned>(page));
        pageControl_->setCurrentPage(page);
    }
    // While the user drags, the dots stay fully visible; once the view decelerates, they are left
    // to the fade.
    if (pageControl_ && !scrollView.isDecelerating()) {
        pageControl_->setAlpha(1.0);
    }
}

// The end of a drag and the end of a scroll animation both fade the dots back to rest.
void VelmoPagingScrollView::scrollViewDidEndDragging(kit::ScrollView&, bool) {
    fadePageControl(kFadeDuration);
}

void VelmoPagingScrollView::scrollViewDidEndScrollingAnimation(kit::ScrollView&) {
    fadePageControl(kFadeDuration);
}

}  // namespace velmo
