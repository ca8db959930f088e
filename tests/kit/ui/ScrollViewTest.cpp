/*
 * Checks a paged scroll view against a manual clock. Touches on its content are first claimed by
 * the scroll view, and they reach the content only after a delay or as a whole quick tap. A drag
 * cancels them and settles on a page, and animated or direct offset changes are reported to a
 * recording delegate. Each test starts from a 100-wide scroll view over 300 points of content, so
 * offsets run from 0 to 200 in pages of 100. A short page-control check closes the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/core/RunLoop.h"
#include "kit/ui/controls/PageControl.h"
#include "kit/ui/controls/ScrollView.h"

namespace kit {
namespace {

// Content that logs the touch phases it receives.
class LoggingView : public View {
  public:
    // The constructor is private, so this factory calls new directly, because std::make_shared
    // could not reach it.
    static std::shared_ptr<LoggingView> create(Rect frame) {
        return std::shared_ptr<LoggingView>(new LoggingView(frame));
    }
    void touchesBegan(const std::vector<Touch>&) override { log.push_back("began"); }
    void touchesMoved(const std::vector<Touch>&) override { log.push_back("moved"); }
    void touchesEnded(const std::vector<Touch>&) override { log.push_back("ended"); }
    void touchesCancelled(const std::vector<Touch>&) override { log.push_back("cancelled"); }
    std::vector<std::string> log;

  private:
    explicit LoggingView(Rect frame) : View(frame) {}
};

// Keeps the horizontal offset at every didScroll and a label for each end-of-scroll callback, in
// call order, for the tests to compare.
class RecordingDelegate : public ScrollViewDelegate {
  public:
    void scrollViewDidScroll(ScrollView& view) override {
        offsets.push_back(view.contentOffset().x);
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "end dragging, decelerate" : "end dragging");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("end decelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        calls.push_back("end scrolling animation");
    }
    std::vector<double> offsets;
    std::vector<std::string> calls;
};

class ScrollViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A manual clock moves only through advance(), so delays and animations run exactly as far
        // as each test says.
        RunLoop::main().resetForTesting(std::make_shared<ManualClock>());
        scroll = ScrollView::create(Rect::make(0, 0, 100, 50));
        scroll->setContentSize({300, 50});
        scroll->setPagingEnabled(true);
        scroll->setDelegate(delegate);
        content = LoggingView::create(Rect::make(0, 0, 300, 50));
        scroll->addSubview(content);
    }
    void TearDown() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }

    // Feeds one touch straight into the scroll view's handlers at height 25, stamped with the
    // clock's current time; any phase other than Began, Moved or Ended goes to touchesCancelled.
    void send(TouchPhase phase, double x) {
        Touch touch{{x, 25}, {x, 25}, 1, RunLoop::main().now(), phase, scroll};
        switch (phase) {
            case TouchPhase::Began:
                scroll->touchesBegan({touch});
                break;
            case TouchPhase::Moved:
                scroll->touchesMoved({touch});
                break;
            case TouchPhase::Ended:
                scroll->touchesEnded({touch});
                break;
            default:
                scroll->touchesCancelled({touch});
        }
    }

    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<LoggingView> content;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(ScrollViewTest, TheScrollViewTakesTouchesThatLandOnItsContent) {
    // (50, 25) lands on the content, yet the scroll view itself is returned. (150, 25) is still on
    // the 300-wide content but outside the 100-wide frame, so nothing is hit.
    EXPECT_EQ(scroll->hitTest({50, 25}), scroll);
    EXPECT_EQ(scroll->hitTest({150, 25}), nullptr);
}

TEST_F(ScrollViewTest, ContentTouchesAreHeldBackBrieflyAndAQuickTapArrivesWhole) {
    // Nothing reaches the content until kContentTouchDelay has passed; the later 2-point move then
    // stays a tap rather than a drag.
    send(TouchPhase::Began, 50);
    EXPECT_TRUE(content->log.empty());
    RunLoop::main().advance(ScrollView::kContentTouchDelay);
    EXPECT_EQ(content->log, (std::vector<std::string>{"began"}));
    send(TouchPhase::Moved, 52);
    send(TouchPhase::Ended, 52);
    EXPECT_EQ(content->log, (std::vector<std::string>{"began", "moved", "ended"}));

    content->log.clear();
    // A Began and Ended sent close together arrive as a pair at the end, and advancing the clock
    // afterwards delivers no late extra began.
    send(TouchPhase::Began, 50);
    send(TouchPhase::Ended, 50);
    EXPECT_EQ(content->log, (std::vector<std::string>{"began", "ended"}));
    RunLoop::main().advance(1);
    EXPECT_EQ(content->log.size(), 2u);
}

TEST_F(ScrollViewTest, ADragCancelsTheContentsTouchAndSettlesOnAPage) {
    send(TouchPhase::Began, 90);
    RunLoop::main().advance(0.2);
    // After 0.2 s the content already holds began; a 20-point move starts the drag and cancels the
    // touch there.
    send(TouchPhase::Moved, 70);
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(content->log, (std::vector<std::string>{"began", "cancelled"}));
    send(TouchPhase::Moved, 30);
    // The finger has travelled 60 points left from x 90, so the offset is 60.
    EXPECT_EQ(scroll->contentOffset().x, 60);
    send(TouchPhase::Ended, 30);
    EXPECT_TRUE(scroll->isDecelerating());
    // Released at offset 60, the view decelerates onto the page boundary at 100, one scroll-view
    // width, within one animation duration.
    RunLoop::main().advance(ScrollView::kScrollAnimationDuration + 0.05);
    EXPECT_EQ(scroll->contentOffset(), (Point{100, 0}));
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"end dragging, decelerate", "end decelerating"}));
    EXPECT_EQ(delegate->offsets.back(), 100);
}

TEST_F(ScrollViewTest, AnEarlyDragNeverReachesTheContentAndStopsAtTheContentsEnd) {
    send(TouchPhase::Began, 90);
    // Moving before the delay has passed starts the drag, so the held-back began is never sent.
    send(TouchPhase::Moved, 50);
    // A pull of 590 points is clamped to content width minus frame width: 300 - 100 = 200.
    send(TouchPhase::Moved, -500);
    EXPECT_EQ(scroll->contentOffset().x, 200);  // clamped to the content's end
    send(TouchPhase::Ended, -500);
    EXPECT_TRUE(content->log.empty());
    // Released at 200, a page boundary, the view reports the end of dragging with no deceleration.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"end dragging"}));
}

TEST_F(ScrollViewTest, AnAnimatedOffsetChangeReportsItsEnd) {
    // An animated change leaves the offset at 0 until the clock moves, then passes through values
    // strictly between the start and the target.
    scroll->setContentOffset({200, 0}, true);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    RunLoop::main().advance(ScrollView::kScrollAnimationDuration / 2);
    double halfway = scroll->contentOffset().x;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 200);
    RunLoop::main().advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(scroll->contentOffset().x, 200);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"end scrolling animation"}));
    // A direct change still reports didScroll but no end callback.
    scroll->setContentOffset({100, 0}, false);
    EXPECT_EQ(delegate->offsets.back(), 100);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(ScrollViewTest, ThePageControlShowsItsPagesAndHidesForOne) {
    auto dots = PageControl::create(Rect::make(0, 0, 48, 12));
    // A fresh page control starts hidden. With hidesForSinglePage it stays hidden at one page and
    // shows at three.
    EXPECT_TRUE(dots->isHidden());
    dots->setHidesForSinglePage(true);
    dots->setNumberOfPages(1);
    EXPECT_TRUE(dots->isHidden());
    dots->setNumberOfPages(3);
    EXPECT_FALSE(dots->isHidden());
    // An index past the end is clamped to the last page, 2 of pages 0 to 2.
    dots->setCurrentPage(7);
    EXPECT_EQ(dots->currentPage(), 2);
    EXPECT_EQ(PageControl::sizeForNumberOfPages(3),
              (Size{3 * PageControl::kDotPitch, PageControl::kHeight}));
}

}  // namespace
}  // namespace kit
