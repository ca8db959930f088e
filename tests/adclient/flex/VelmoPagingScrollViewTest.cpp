/*
 * Checks the paged scroller a flex ad builds from markup. It covers which page an offset maps to,
 * how page changes are logged with their times, and how an initial page is brought into range. It
 * also covers how the page indicator is placed and faded, and how drags and taps share touches
 * with the ad's container. The fixture swaps the main run loop's clock for a manual one, so only
 * advance() moves time. It builds a whole ad around one scroller markup and snapshots it once
 * before the test inspects it. TearDown drops the ad before resetting the run loop to a fresh
 * clock.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/flex/VelmoPagingScrollView.h"
#include "adclient/flex/VelmoPlainView.h"
#include "adclient/flex/VelmoTouchForwardingView.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Layer.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/controls/PageControl.h"
#include "tests/adclient/flex/FlexTestSupport.h"

namespace velmo {

namespace {

class VelmoPagingScrollViewTest : public ::testing::Test {
  protected:
    // Recorded times below match the total of advance() calls made so far; for example, 1 then 1.5
    // gives 2.5.
    void SetUp() override { kit::RunLoop::main().resetForTesting(clock); }
    void TearDown() override {
        // The ad is released while the test's run loop is still in place, before the loop is
        // reset.
        ad.reset();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    std::shared_ptr<VelmoPagingScrollView> build(const std::string& scroller) {
        // The scroller markup becomes the only entry of the root "v" list, inside a 320x48 ad
        // frame, with no delegate.
        ad = VelmoFlexAd::create(json(R"({"v": [)" + scroller + "]}"), recorder,
                                 std::weak_ptr<VelmoDelegate>(), kit::Rect::make(0, 0, 320, 48),
                                 nullptr);
        // A snapshot at the current time lays out the view tree before the test reads frames and
        // offsets.
        kit::ViewRenderer::snapshot(*ad->containerView(), kit::RunLoop::main().now());
        // The scroller is the container's first subview; the cast gives null if the markup built
        // some other view.
        return std::dynamic_pointer_cast<VelmoPagingScrollView>(
            ad->containerView()->subviews().at(0));
    }
    void advance(double seconds) { kit::RunLoop::main().advance(seconds); }

    std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
    std::shared_ptr<FlexRecorder> recorder = std::make_shared<FlexRecorder>();
    std::shared_ptr<VelmoFlexAd> ad;
};

// Three 320-wide pages, the first holding one child view that fills it; the touch tests aim at
// that child.
const char* kThreePages =
    R"({"t": "p", "f": [0, 0, 320, 48], "p": [{"v": [{"t": "P", "f": [0, 0, 320, 48]}]}, {}, {}]})";

TEST_F(VelmoPagingScrollViewTest, ThePageIsTheOneWhoseMiddleIsNearest) {
    static const struct {
        double offset;
        int page;
    } cases[] = {{0, 0}, {159, 0}, {159.9, 0}, {160, 1}, {479, 1}, {480, 2}, {2000, 6}, {-161, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(VelmoPagingScrollView::pageForOffset(c.offset, 320), c.page);
    }
    // A zero width gives page 0 rather than dividing by zero.
    EXPECT_EQ(VelmoPagingScrollView::pageForOffset(10, 0), 0);
}

TEST_F(VelmoPagingScrollViewTest, ScrollRecordsKeepSixDecimalsWhateverTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    // Under this locale a plain printf would write a decimal comma, so the expectations below show
    // the record always uses a point, with the comma only as the separator.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "run scripts/install-deps.sh";
    EXPECT_EQ(VelmoPagingScrollView::scrollRecord(2, 2.5), "2,2.500000");
    EXPECT_EQ(VelmoPagingScrollView::scrollRecord(0, 0), "0,0.000000");
    // The page is written as a signed int, so 4294967295 appears as -1, and 1e-7 rounds to zero at
    // six decimals.
    EXPECT_EQ(VelmoPagingScrollView::scrollRecord(4294967295u, 1e-7), "-1,0.000000");
    // Restores the locale saved above so later tests format numbers as before.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(VelmoPagingScrollViewTest, EachChangeOfPageIsRecordedWithItsTime) {
    auto scroller = build(kThreePages);
    auto scrollView = scroller->scrollView();
    // At 1 s, offset 100 is still page 0 and 200 crosses into page 1, giving "1,1.000000". At 2.5
    // s, 500 reaches page 2 and 640 stays on it, adding only "2,2.500000".
    advance(1);
    scrollView->setContentOffset({100, 0});
    scrollView->setContentOffset({200, 0});
    advance(1.5);
    scrollView->setContentOffset({500, 0});
    scrollView->setContentOffset({640, 0});
    EXPECT_EQ(scroller->userInteractionHistory(), json(R"(["1,1.000000", "2,2.500000"])"));
    EXPECT_EQ(scroller->pageControl()->currentPage(), 2);
    // The container gathers the scroller's history under the key named by "ut", which is "scroll"
    // when the markup gives none.
    EXPECT_EQ(*ad->containerView()->gatherInteractions().get("interactions")->get("scroll"),
              json(R"(["1,1.000000", "2,2.500000"])"));
}

TEST_F(VelmoPagingScrollViewTest, ShowingTheInitialPageRecordsNothing) {
    auto scroller = build(R"({"t": "p", "f": [0, 0, 320, 48], "ip": 1, "ut": "pages",
                              "p": [{}, {}, {}]})");
    // Initial page 1 puts the offset one page width in, at 320, yet getting there is not logged as
    // a page change.
    EXPECT_EQ(scroller->scrollView()->contentOffset(), (kit::Point{320, 0}));
    EXPECT_EQ(scroller->userInteractionHistory(), json("[]"));
    EXPECT_EQ(*ad->containerView()->gatherInteractions().get("interactions")->get("pages"),
              json("[]"));
}

TEST_F(VelmoPagingScrollViewTest, AnInitialPageOutsideThePagesIsBroughtIntoThem) {
    static const struct {
        const char* initialPage;
        const char* pages;
        // The page the scroller ends up showing, and so the page index the offset and indicator
        // must agree on.
        unsigned shown;
    } cases[] = {
        {"1", "[{}, {}, {}]", 1},
        {"2", "[{}, {}, {}]", 2},
        {"3", "[{}, {}, {}]", 2},
        {"99", "[{}, {}, {}]", 2},
        {"-1", "[{}, {}, {}]", 0},
        {"\"99999999999\"", "[{}, {}, {}]", 2},
        {"2", "[]", 0},
        {"-3", "[]", 0},
    };
    // Negative pages become 0 and pages past the end become the last. A string too large for an
    // int still clamps to the last. With no pages every request shows 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.initialPage) + " of " + c.pages);
        auto scroller = build(std::string(R"({"t": "p", "f": [0, 0, 320, 48], "ip": )") +
                              c.initialPage + R"(, "p": )" + c.pages + "}");
        EXPECT_EQ(scroller->initialPage(), c.shown);
        // The offset is always a whole number of 320-point pages.
        EXPECT_EQ(scroller->scrollView()->contentOffset(), (kit::Point{c.shown * 320.0, 0}));
        EXPECT_EQ(scroller->pageControl()->currentPage(), static_cast<int>(c.shown));
        EXPECT_EQ(scroller->userInteractionHistory(), json("[]"));
    }
}

TEST_F(VelmoPagingScrollViewTest, TheIndicatorSitsCentredAtTheBottomAndFadesBack) {
    auto single = build(R"({"t": "p", "f": [0, 0, 320, 48], "p": [{}]})");
    // One page, or no "p" list at all, hides the indicator.
    EXPECT_TRUE(single->pageControl()->isHidden());
    auto none = build(R"({"t": "p", "f": [0, 0, 320, 48]})");
    EXPECT_TRUE(none->pageControl()->isHidden());

    auto two = build(R"({"t": "p", "f": [0, 0, 320, 48], "p": [{}, {}]})");
    auto dots = two->pageControl();
    EXPECT_FALSE(dots->isHidden());
    double width = kit::PageControl::sizeForNumberOfPages(2).width;
    // Centred across the 320 width and 6 points above the bottom of the 48-high frame. It is as
    // wide as the control needs for two pages and 12 high, and drawn at 70% scale.
    EXPECT_EQ(dots->center(), (kit::Point{160, 42}));
    EXPECT_EQ(dots->bounds().size, (kit::Size{width, 12}));
    EXPECT_EQ(dots->transform(), kit::AffineTransform::makeScale(0.7, 0.7));
    EXPECT_FALSE(dots->isUserInteractionEnabled());
    // Bright on appearance, fading to the resting alpha over a second.
    EXPECT_EQ(dots->alpha(), 0.35);
    // The model alpha is already the resting 0.35, while the presentation layer animates opacity
    // from 1 down to it over one second.
    double now = kit::RunLoop::main().now();
    EXPECT_NEAR(dots->layer().presentation(now).opacity, 1.0, 1e-9);
    EXPECT_NEAR(dots->layer().presentation(now + 1.0).opacity, 0.35, 1e-9);
    // Scrolling shows the dots fully, and ending a drag without deceleration returns them to 0.35.
    two->scrollView()->setContentOffset({10, 0});
    EXPECT_EQ(dots->alpha(), 1.0);
    two->scrollViewDidEndDragging(*two->scrollView(), false);
    EXPECT_EQ(dots->alpha(), 0.35);
}

TEST_F(VelmoPagingScrollViewTest, ADragThroughTwoPagesRecordsBothAndCancelsTheContentTouch) {
    auto scroller = build(kThreePages);
    auto scrollView = scroller->scrollView();
    auto page = scroller->touchForwardingView()->subviews().at(0);
    // Feeds one touch at height 20 straight to the scroll view, choosing the handler by phase;
    // every phase other than Began and Ended counts as a move.
    auto touch = [&](double x, kit::TouchPhase phase) {
        kit::Touch t{{x, 20}, {x, 20}, 1, kit::RunLoop::main().now(), phase, scrollView};
        switch (phase) {
            case kit::TouchPhase::Began:
                scrollView->touchesBegan({t});
                break;
            case kit::TouchPhase::Ended:
                scrollView->touchesEnded({t});
                break;
            default:
                scrollView->touchesMoved({t});
        }
    };
    advance(1);
    touch(300, kit::TouchPhase::Began);
    advance(0.2);  // the content has its touch by now
    EXPECT_TRUE(ad->containerView()->isTouched());
    touch(250, kit::TouchPhase::Moved);
    // Moving 50 points makes the touch a drag, which takes it from the content, so the container
    // no longer reports a touch.
    EXPECT_FALSE(ad->containerView()->isTouched());
    EXPECT_TRUE(scrollView->isDragging());
    touch(100, kit::TouchPhase::Moved);
    advance(0.1);
    touch(-200, kit::TouchPhase::Moved);
    advance(0.1);
    touch(-300, kit::TouchPhase::Ended);
    // At release the offset equals the 600 points dragged, from 300 to -300. A second later paging
    // has settled on 640, page 2.
    EXPECT_EQ(scrollView->contentOffset(), (kit::Point{600, 0}));
    advance(1);
    EXPECT_EQ(scrollView->contentOffset(), (kit::Point{640, 0}));
    // Page 1 was reached at 1.2 s when the offset passed 160, and page 2 at 1.3 s past 480, so a
    // fast drag still records both.
    EXPECT_EQ(scroller->userInteractionHistory(), json(R"(["1,1.200000", "2,1.300000"])"));
    // The container saw the start before the drag took the touch over, and no end.
    EXPECT_EQ(ad->containerView()->userInteractionHistory(),
              json(R"({"touches": ["0,300,20,1.150000"]})"));
}

TEST_F(VelmoPagingScrollViewTest, ATapOnAPageReachesTheContainer) {
    auto scroller = build(kThreePages);
    auto scrollView = scroller->scrollView();
    advance(1);
    kit::Touch down{{30, 20}, {30, 20}, 1, 1, kit::TouchPhase::Began, scrollView};
    kit::Touch up = down;
    up.phase = kit::TouchPhase::Ended;
    // A touch that ends without moving is no drag, so both its start and its end reach the
    // container, with phase codes 0 and 1.
    scrollView->touchesBegan({down});
    scrollView->touchesEnded({up});
    EXPECT_EQ(ad->containerView()->userInteractionHistory(),
              json(R"({"touches": ["0,30,20,1.000000", "1,30,20,1.000000"]})"));
}

}  // namespace

}  // namespace velmo
