#pragma once

// A view that shows a part of a larger content area and moves it under the finger: the content
// offset is the bounds origin. With paging it settles on whole pages (of its own width or height)
// after a drag, by an animation on the run loop. Touches on the content are held back for a
// moment (delaysContentTouches) so a drag can take them over, and content that already had its
// touch gets a cancellation when a drag starts (canCancelContentTouches). The wheel and the
// touchpad scroll it too (a vertical wheel scrolls content that only scrolls sideways); with
// paging, a wheel gesture turns the page like a flick once the wheel has rested for
// `kWheelSettleDelay`, with the delegate told as after a drag. The delegate is not owned. Main
// thread only.

#include <memory>

#include "kit/ui/View.h"

namespace kit {

class ScrollView;
class Timer;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset.
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // After an animated `setContentOffset`.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
  public:
    // How long content touches are held back, how far a finger moves before it drags, and how
    // long programmatic and settling scrolls take.
    static constexpr double kContentTouchDelay = 0.15;
    static constexpr double kDragThreshold = 10;
    static constexpr double kScrollAnimationDuration = 0.3;
    static constexpr double kWheelSettleDelay = 0.15;

    static std::shared_ptr<ScrollView> create(Rect frame);
    ~ScrollView() override;

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size) { contentSize_ = size; }
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    // Moves there over `kScrollAnimationDuration`, then reports the end of the animation.
    void setContentOffset(Point offset, bool animated);

    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalScrollIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalScrollIndicator_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVerticalScrollIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVerticalScrollIndicator_ = shows; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool can) { canCancelContentTouches_ = can; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // The scroll view takes every touch that lands on it and passes content touches on itself.
    std::shared_ptr<View> hitTest(Point pointInSelf) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    bool scrollWheel(Point delta) override;

  protected:
    explicit ScrollView(Rect frame);

  private:
    enum class Settling { Decelerating, Animating };

    Point clampedOffset(Point offset) const;
    Point pagedTarget(Point releasedAt) const;
    void dragTo(const Touch& touch);
    void endDragging();
    void endWheel();
    void startScroll(Point target, Settling kind);
    void stepScroll();
    void stopScroll();
    void deliverContentBegan();
    Touch contentTouch(const Touch& touch) const;
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    std::weak_ptr<ScrollViewDelegate> delegate_;
    Size contentSize_;
    bool pagingEnabled_ = false;
    bool showsHorizontalScrollIndicator_ = true;
    bool showsVerticalScrollIndicator_ = true;
    bool scrollsToTop_ = true;
    bool canCancelContentTouches_ = true;
    bool delaysContentTouches_ = true;

    // The touch in progress.
    std::weak_ptr<View> contentTarget_;
    Touch pendingTouch_;
    bool contentTouchDelivered_ = false;
    std::shared_ptr<Timer> contentTouchTimer_;
    bool dragging_ = false;
    Point dragStart_;
    Point offsetAtDragStart_;
    Point lastLocation_;
    double lastTime_ = 0;
    Point velocity_;  // points per second of the finger

    // The wheel gesture in progress (paging only): how far it moved, and its resting timer.
    bool wheeling_ = false;
    Point wheelTravel_;
    std::shared_ptr<Timer> wheelTimer_;

    // The settling or programmatic scroll in progress.
    bool decelerating_ = false;
    bool animating_ = false;
    Point scrollFrom_, scrollTo_;
    double scrollStart_ = 0;
    std::shared_ptr<Timer> scrollTimer_;
};

}  // namespace kit
