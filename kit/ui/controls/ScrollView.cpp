/*
 * Scrolls content by moving the bounds origin, driven by touches, the wheel and programmatic
 * calls, and settles it with a repeating run-loop timer. A touch records its start and the content
 * view under it; that view's touchesBegan comes after kContentTouchDelay, at once without
 * delaying, or on release. Passing kDragThreshold turns the touch into a drag, and release runs
 * endDragging, which with paging picks a page and starts a decelerating scroll. startScroll,
 * stepScroll and stopScroll share one eased scroll's from, to and start time. The destructor
 * invalidates all three timers.
 */
#include "kit/ui/controls/ScrollView.h"

#include <cmath>
#include <utility>

#include "kit/core/RunLoop.h"
#include "kit/ui/LayerAnimation.h"

namespace kit {

namespace {

constexpr double kFrameInterval = 1.0 / 60;
// A release faster than this (points per second) moves on by one page.
constexpr double kFlickSpeed = 300;

void invalidate(std::shared_ptr<Timer>& timer) {
    // The member is already null while the timer is invalidated, and an empty slot is skipped.
    if (auto pending = std::exchange(timer, nullptr)) {
        pending->invalidate();
    }
}

}  // namespace

ScrollView::ScrollView(Rect frame) : View(frame) {
    setClipsToBounds(true);
}

ScrollView::~ScrollView() {
    invalidate(contentTouchTimer_);
    invalidate(scrollTimer_);
    invalidate(wheelTimer_);
}

std::shared_ptr<ScrollView> ScrollView::create(Rect frame) {
    return std::shared_ptr<ScrollView>(new ScrollView(frame));
}

// Each axis stays within 0 and content minus bounds size (0 when content is smaller); NaN or
// infinite values become 0. Content 1000 wide in 320-wide bounds allows x from 0 to 680.
Point ScrollView::clampedOffset(Point offset) const {
    double maxX = std::max(0.0, contentSize_.width - bounds().width());
    double maxY = std::max(0.0, contentSize_.height - bounds().height());
    auto clamp = [](double value, double high) {
        return std::isfinite(value) ? std::clamp(value, 0.0, high) : 0.0;
    };
    return {clamp(offset.x, maxX), clamp(offset.y, maxY)};
}

void ScrollView::setContentOffset(Point offset) {
    Rect b = bounds();
    if (b.origin == offset) {
        return;
    }
    // Keeps the view alive while setBounds and the delegate run.
    auto protect = shared_from_this();
    b.origin = offset;
    setBounds(b);
    if (auto target = delegate()) {
        target->scrollViewDidScroll(*this);
    }
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        stopScroll();
        setContentOffset(offset);
        return;
    }
    startScroll(offset, Settling::Animating);
}

void ScrollView::startScroll(Point target, Settling kind) {
    invalidate(scrollTimer_);
    decelerating_ = kind == Settling::Decelerating;
    animating_ = kind == Settling::Animating;
    scrollFrom_ = contentOffset();
    scrollTo_ = target;
    scrollStart_ = RunLoop::main().now();
    scrollTimer_ =
        Timer::scheduled(kFrameInterval, TimerMode::Repeating,
                         bindWeak(std::static_pointer_cast<ScrollView>(shared_from_this()),
                                  [](ScrollView& self, Timer&) { self.stepScroll(); }));
}

void ScrollView::stepScroll() {
    auto protect = shared_from_this();
    double elapsed = RunLoop::main().now() - scrollStart_;
    // Progress is elapsed time over 0.3 s, clamped to 0..1: 0.15 s in gives 0.5 before easing.
    // Decelerating eases out, while animated scrolls ease in and out.
    double progress = std::clamp(elapsed / kScrollAnimationDuration, 0.0, 1.0);
    auto curve =
        decelerating_ ? MediaTimingFunction::easeOut() : MediaTimingFunction::easeInEaseOut();
    double eased = curve.evaluate(progress);
    setContentOffset({scrollFrom_.x + (scrollTo_.x - scrollFrom_.x) * eased,
                      scrollFrom_.y + (scrollTo_.y - scrollFrom_.y) * eased});
    if (progress < 1) {
        return;
    }
    // Read before stopScroll clears them, so the delegate learns which kind of scroll ended.
    bool wasDecelerating = decelerating_;
    bool wasAnimating = animating_;
    stopScroll();
    if (auto target = delegate()) {
        if (wasDecelerating) {
            target->scrollViewDidEndDecelerating(*this);
        } else if (wasAnimating) {
            target->scrollViewDidEndScrollingAnimation(*this);
        }
    }
}

void ScrollView::stopScroll() {
    invalidate(scrollTimer_);
    decelerating_ = false;
    animating_ = false;
}

Point ScrollView::pagedTarget(Point releasedAt) const {
    Size page = bounds().size;
    auto settle = [](double offset, double start, double velocity, double pageSide) {
        if (pageSide <= 0) {
            return offset;
        }
        // Rounds to the nearest page, then a release faster than 300 pt/s forces at least one page
        // on from the drag's starting page. For width 320, start 0, release at 100 with velocity
        // -500: nearest 0 is raised to 1, target 320.
        double nearest = std::round(offset / pageSide);
        double startPage = std::round(start / pageSide);
        if (velocity < -kFlickSpeed) {
            nearest = std::max(nearest, startPage + 1);
        } else if (velocity > kFlickSpeed) {
            nearest = std::min(nearest, startPage - 1);
        }
        return nearest * pageSide;
    };
    return clampedOffset({settle(releasedAt.x, offsetAtDragStart_.x, velocity_.x, page.width),
                          settle(releasedAt.y, offsetAtDragStart_.y, velocity_.y, page.height)});
}

std::shared_ptr<View> ScrollView::hitTest(Point pointInSelf) {
    return View::hitTest(pointInSelf) ? shared_from_this() : nullptr;
}

Touch ScrollView::contentTouch(const Touch& touch) const {
    Touch forwarded = touch;
    forwarded.view = contentTarget_;
    return forwarded;
}

// Sends touchesBegan to the content at most once per touch, and never once dragging has begun or
// the content view is gone.
void ScrollView::deliverContentBegan() {
    invalidate(contentTouchTimer_);
    auto target = contentTarget_.lock();
    if (!target || contentTouchDelivered_ || dragging_) {
        return;
    }
    contentTouchDelivered_ = true;
    target->touchesBegan({contentTouch(pendingTouch_)});
}

void ScrollView::touchesBegan(const std::vector<Touch>& touches) {
    if (touches.empty()) {
        return;
    }
    auto protect = shared_from_this();
    const Touch& touch = touches.front();
    // Stops any settling scroll, so a touch during deceleration catches the content where it is.
    // Only the first touch is followed.
    stopScroll();
    invalidate(contentTouchTimer_);
    dragging_ = false;
    contentTouchDelivered_ = false;
    pendingTouch_ = touch;
    dragStart_ = lastLocation_ = touch.location;
    lastTime_ = touch.timestamp;
    velocity_ = {};
    offsetAtDragStart_ = contentOffset();
    auto hit = View::hitTest(touch.locationInView(*this));
    contentTarget_ = hit.get() == this ? std::shared_ptr<View>() : hit;
    if (!hit || hit.get() == this) {
        return;
    }
    if (!delaysContentTouches_) {
        deliverContentBegan();
        return;
    }
    contentTouchTimer_ =
        Timer::scheduled(kContentTouchDelay, TimerMode::OneShot,
                         bindWeak(std::static_pointer_cast<ScrollView>(shared_from_this()),
                                  [](ScrollView& self, Timer&) { self.deliverContentBegan(); }));
}

void ScrollView::touchesMoved(const std::vector<Touch>& touches) {
    if (touches.empty()) {
        return;
    }
    auto protect = shared_from_this();
    const Touch& touch = touches.front();
    double dx = touch.location.x - dragStart_.x, dy = touch.location.y - dragStart_.y;
    // Past 10 points a drag starts, unless content already has the touch and may not be cancelled:
    // then it keeps getting moves, and this touch never scrolls.
    if (!dragging_ && std::hypot(dx, dy) > kDragThreshold) {
        if (contentTouchDelivered_ && !canCancelContentTouches_) {
            if (auto target = contentTarget_.lock()) {
                target->touchesMoved({contentTouch(touch)});
            }
            return;
        }
        dragging_ = true;
        // Dropping the delay timer keeps content that has not begun from beginning; content that
        // has begun is sent a cancelled phase.
        invalidate(contentTouchTimer_);
        if (contentTouchDelivered_) {
            contentTouchDelivered_ = false;
            if (auto target = contentTarget_.lock()) {
                Touch cancelled = contentTouch(touch);
                cancelled.phase = TouchPhase::Cancelled;
                target->touchesCancelled({cancelled});
            }
        }
    }
    if (!dragging_) {
        if (auto target = contentTarget_.lock(); target && contentTouchDelivered_) {
            target->touchesMoved({contentTouch(touch)});
        }
        return;
    }
    dragTo(touch);
}

void ScrollView::touchesEnded(const std::vector<Touch>& touches) {
    if (touches.empty()) {
        return;
    }
    auto protect = shared_from_this();
    const Touch& touch = touches.front();
    if (!dragging_) {
        auto target = contentTarget_.lock();
        // A tap released before the delay is delivered as began and then ended, so the content
        // still sees it.
        if (target && !contentTouchDelivered_) {
            deliverContentBegan();
        }
        invalidate(contentTouchTimer_);
        if (target && contentTouchDelivered_) {
            contentTouchDelivered_ = false;
            target->touchesEnded({contentTouch(touch)});
        }
        return;
    }
    dragTo(touch);
    endDragging();
}

void ScrollView::endDragging() {
    dragging_ = false;
    // Without paging, the content stays where it was released. A paging target that differs starts
    // a decelerating scroll, reported to the delegate first.
    Point target = pagingEnabled_ ? pagedTarget(contentOffset()) : contentOffset();
    bool decelerate = !(target == contentOffset());
    if (auto listener = delegate()) {
        listener->scrollViewDidEndDragging(*this, decelerate);
    }
    if (decelerate) {
        startScroll(target, Settling::Decelerating);
    }
}

void ScrollView::dragTo(const Touch& touch) {
    // Velocity comes from the last two samples only: 30 points in 0.05 s is 600 pt/s. Equal
    // timestamps keep the previous value.
    double elapsed = touch.timestamp - lastTime_;
    if (elapsed > 0) {
        velocity_ = {(touch.location.x - lastLocation_.x) / elapsed,
                     (touch.location.y - lastLocation_.y) / elapsed};
    }
    lastLocation_ = touch.location;
    lastTime_ = touch.timestamp;
    // The offset moves against the finger: dragging 50 points right from offset 200 gives 150.
    setContentOffset(clampedOffset({offsetAtDragStart_.x - (touch.location.x - dragStart_.x),
                                    offsetAtDragStart_.y - (touch.location.y - dragStart_.y)}));
}

bool ScrollView::scrollWheel(Point delta) {
    auto protect = shared_from_this();
    // With no vertical room and no sideways delta, a vertical wheel delta is turned sideways.
    if (contentSize_.height <= bounds().height() && delta.x == 0) {
        delta = {delta.y, 0};
    }
    // The first event of a gesture stops settling and records the start offset that pagedTarget
    // measures pages from.
    if (!wheeling_) {
        stopScroll();
        offsetAtDragStart_ = contentOffset();
        wheelTravel_ = {};
    }
    Point offset = contentOffset();
    setContentOffset(clampedOffset({offset.x + delta.x, offset.y + delta.y}));
    if (!pagingEnabled_) {
        return true;
    }
    wheeling_ = true;
    wheelTravel_ = {wheelTravel_.x + delta.x, wheelTravel_.y + delta.y};
    // Each event restarts the 0.15 s rest timer, so endWheel runs only once the wheel has been
    // quiet that long.
    invalidate(wheelTimer_);
    wheelTimer_ =
        Timer::scheduled(kWheelSettleDelay, TimerMode::OneShot,
                         bindWeak(std::static_pointer_cast<ScrollView>(shared_from_this()),
                                  [](ScrollView& self, Timer&) { self.endWheel(); }));
    return true;
}

void ScrollView::endWheel() {
    // A finger flicking the other way: at least one page on in the wheel's direction.
    auto flick = [](double travel) {
        // Gives 600 pt/s opposite in sign to the travel, past the 300 threshold: travel +40 gives
        // -600, so pagedTarget moves to the next page.
        return travel == 0 ? 0.0 : std::copysign(2 * kFlickSpeed, -travel);
    };
    wheeling_ = false;
    velocity_ = {flick(wheelTravel_.x), flick(wheelTravel_.y)};
    endDragging();
}

void ScrollView::touchesCancelled(const std::vector<Touch>& touches) {
    auto protect = shared_from_this();
    invalidate(contentTouchTimer_);
    // Only content that began hears the cancel; a drag in progress still settles through
    // endDragging.
    if (auto target = contentTarget_.lock(); target && contentTouchDelivered_ && !touches.empty()) {
        target->touchesCancelled({contentTouch(touches.front())});
    }
    contentTouchDelivered_ = false;
    if (dragging_) {
        endDragging();
    }
}

}  // namespace kit
