/*
 * Implements view geometry, autoresizing, hierarchy edits, coordinate conversion, hit testing and
 * the responder link. A view's frame is never stored: it is computed from the centre, the bounds
 * size and the transform. The geometry, alpha and background setters pass the old and new values
 * to `animateKeyPath` before storing the new value, so an open animation block can record the
 * change. Every visible change then asks the main screen for a new frame. Hierarchy edits compare
 * the superview and window before and after the edit, and call the move hooks only when these
 * actually changed.
 */
#include "kit/ui/View.h"

#include <algorithm>

#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// Called at the end of each setter that changes what is drawn; it carries no region, only a
// request for the next frame.
void markScreenDirty() {
    Screen::main().setNeedsRender();
}

// Spreads `delta` over the flexible parts in proportion to their sizes (equally when all are 0).
void distribute(double delta, double* parts[], const bool flexible[], int count) {
    // Only the flexible parts count. Negative parts weigh as 0 but still receive their share. With
    // no flexible part the second loop skips every entry, so `flexibleCount` is never divided by
    // 0.
    double total = 0;
    int flexibleCount = 0;
    for (int i = 0; i < count; ++i) {
        if (flexible[i]) {
            total += std::max(*parts[i], 0.0);
            ++flexibleCount;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!flexible[i]) {
            continue;
        }
        // Example: delta 100, width 30 and right margin 60 both flexible. The total is 90, so
        // width gains 33.3 and the margin gains 66.7. If both parts were 0, each would gain 50.
        double share = total > 0 ? std::max(*parts[i], 0.0) / total : 1.0 / flexibleCount;
        *parts[i] += delta * share;
    }
}

}  // namespace

std::shared_ptr<View> View::create(Rect frame) {
    return std::shared_ptr<View>(new View(frame));
}

// The layer holds a back-pointer to this view. The destructor clears it, because `layer_` is
// shared and may still be referenced after the view is gone.
View::View(Rect frame) : layer_(Layer::create(*this)) {
    Rect r = frame.standardized();
    center_ = r.center();
    bounds_ = Rect::make(0, 0, r.width(), r.height());
}

View::~View() {
    layer_->view_ = nullptr;
}

// The bounds are laid around the origin so that the transform turns them about the centre.
// Example: bounds 40×30, centre (100,50), identity transform gives local (-20,-15,40,30) and frame
// (80,35,40,30).
Rect View::frame() const {
    Rect local =
        Rect::make(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
    return transform_.concat(AffineTransform::makeTranslation(center_.x, center_.y))
        .applyToRect(local);
}

void View::setFrame(Rect frame) {
    Rect r = frame.standardized();
    setCenter(r.center());
    setBoundsSize(r.size);
}

void View::setBoundsSize(Size size) {
    setBounds(Rect{bounds_.origin, size});
}

void View::setBounds(Rect bounds) {
    if (bounds == bounds_) {
        return;
    }
    Rect old = bounds_;
    // Called before `bounds_` changes, so that an open block can record the old value as the
    // start.
    animateKeyPath("bounds", old, bounds);
    bounds_ = bounds;
    // Drawing is clipped to the bounds, so any change of them exposes undrawn area.
    needsDisplay_ = true;
    // Only a change of size resizes and lays out the subviews. A change of origin alone, which
    // shifts the content, only redraws. `resizeSubviews` needs the old size to measure the
    // subviews' old margins.
    if (old.size != bounds.size) {
        resizeSubviews(old.size);
        layoutSubviews();
    }
    markScreenDirty();
}

void View::setCenter(Point center) {
    if (center == center_) {
        return;
    }
    animateKeyPath("position", center_, center);
    center_ = center;
    markScreenDirty();
}

void View::setTransform(const AffineTransform& transform) {
    // There is no equality check here, so every call records an animation and marks the screen
    // dirty. The layer's copy is used as the start and is kept in step below.
    animateKeyPath("transform", layer_->transform_, Transform3D::makeAffineTransform(transform));
    transform_ = transform;
    layer_->transform_ = Transform3D::makeAffineTransform(transform);
    markScreenDirty();
}

void View::setAlpha(double alpha) {
    // The value is clamped before it is recorded, so an animation never targets an opacity outside
    // 0..1.
    alpha = std::clamp(alpha, 0.0, 1.0);
    animateKeyPath("opacity", alpha_, alpha);
    alpha_ = alpha;
    markScreenDirty();
}

void View::setHidden(bool hidden) {
    // Hiding is never animated; it takes effect at once.
    hidden_ = hidden;
    markScreenDirty();
}

void View::setBackgroundColor(std::optional<Color> color) {
    // The change animates only between two colours. Changing to or from no colour switches at
    // once.
    if (backgroundColor_ && color) {
        animateKeyPath("backgroundColor", *backgroundColor_, *color);
    }
    backgroundColor_ = color;
    markScreenDirty();
}

void View::setClipsToBounds(bool clips) {
    clipsToBounds_ = clips;
    markScreenDirty();
}

void View::resizeSubviews(Size oldSize) {
    if (!autoresizesSubviews_) {
        return;
    }
    // The loop iterates over a copy, because a subview's `setFrame` runs its `layoutSubviews`,
    // which may change this list.
    auto subviews = subviews_;
    for (auto& subview : subviews) {
        subview->autoresize(oldSize, bounds_.size);
    }
}

void View::autoresize(Size oldSuperSize, Size newSuperSize) {
    unsigned mask = autoresizingMask_;
    if (mask == AutoresizingNone) {
        return;
    }
    Rect f = frame();
    // Margins are measured in the superview's coordinates against the old size. Example: old width
    // 320 and frame x 20, width 280 give a right margin of 20. With only `FlexibleWidth` and a new
    // width of 480, the width becomes 440.
    double left = f.minX(), width = f.width(), right = oldSuperSize.width - f.maxX();
    double top = f.minY(), height = f.height(), bottom = oldSuperSize.height - f.maxY();
    double* horizontal[] = {&left, &width, &right};
    bool horizontalFlexible[] = {(mask & FlexibleLeftMargin) != 0, (mask & FlexibleWidth) != 0,
                                 (mask & FlexibleRightMargin) != 0};
    distribute(newSuperSize.width - oldSuperSize.width, horizontal, horizontalFlexible, 3);
    double* vertical[] = {&top, &height, &bottom};
    bool verticalFlexible[] = {(mask & FlexibleTopMargin) != 0, (mask & FlexibleHeight) != 0,
                               (mask & FlexibleBottomMargin) != 0};
    distribute(newSuperSize.height - oldSuperSize.height, vertical, verticalFlexible, 3);
    // `right` and `bottom` serve only to absorb their share of the change. The new frame needs
    // just the origin and the size, and the size is clamped so it cannot turn negative.
    setFrame(Rect::make(left, top, std::max(width, 0.0), std::max(height, 0.0)));
}

// This view is tested before its subviews. Because every view starts with tag 0, `viewWithTag(0)`
// returns this view unless its tag was changed.
std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) {
        return shared_from_this();
    }
    for (auto& subview : subviews_) {
        if (auto found = subview->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

bool View::isDescendantOfView(const View& view) const {
    // Walks from this view up the superview links and answers true on meeting `view`, including
    // when `view` is this view itself.
    for (const View* v = this; v; v = v->superview_.lock().get()) {
        if (v == &view) {
            return true;
        }
    }
    return false;
}

void View::addSubview(std::shared_ptr<View> view) {
    insertSubviewAt(std::move(view), subviews_.size());
}

void View::insertSubviewAt(std::shared_ptr<View> view, size_t index) {
    // Refuses null, this view itself and its ancestors, since adding any of them would make the
    // hierarchy a cycle.
    if (!view || isDescendantOfView(*view)) {
        return;
    }
    auto oldWindow = view->window();
    auto oldSuperview = view->superview();
    // The view is being moved within this same list. Erasing it first shifts every later entry
    // down by one, so an index past it drops by one. Example: [A,B,C] with A moving to index 3
    // gives index 2, then [B,C] becomes [B,C,A].
    if (oldSuperview.get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        if (size_t(it - subviews_.begin()) < index) {
            --index;
        }
        subviews_.erase(it);
    } else if (oldSuperview) {
        auto& siblings = oldSuperview->subviews_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), view));
    }
    // An index past the end appends the view at the front.
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = weak_from_this();
    markScreenDirty();
    // A reorder within the same superview calls neither hook. The window hook runs down the moved
    // subtree only when the root window differs.
    if (oldSuperview.get() != this) {
        view->didMoveToSuperview();
    }
    if (view->window() != oldWindow) {
        view->notifyDidMoveToWindow();
    }
}

// Both reorders reuse the same-superview path of `insertSubviewAt`, and ignore views that are not
// subviews here.
void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    if (view && view->superview().get() == this) {
        insertSubviewAt(view, subviews_.size());
    }
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    if (view && view->superview().get() == this) {
        insertSubviewAt(view, 0);
    }
}

void View::removeFromSuperview() {
    auto superview = superview_.lock();
    if (!superview) {
        return;
    }
    // The superview's list may hold the last strong reference to this view. Without this extra
    // reference, the erase below could destroy this view in the middle of the method.
    auto protect = shared_from_this();
    auto oldWindow = window();
    auto& siblings = superview->subviews_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), protect));
    superview_.reset();
    markScreenDirty();
    didMoveToSuperview();
    // After the removal this view is its own root. The window hook runs only if there was a window
    // to leave.
    if (oldWindow) {
        notifyDidMoveToWindow();
    }
}

void View::notifyDidMoveToWindow() {
    // The hook may remove this view or change its subviews. The extra reference and the copied
    // list keep the walk valid when that happens.
    auto protect = shared_from_this();
    didMoveToWindow();
    auto subviews = subviews_;
    for (auto& subview : subviews) {
        subview->notifyDidMoveToWindow();
    }
}

const View* View::rootView() const {
    const View* root = this;
    while (auto superview = root->superview_.lock()) {
        root = superview.get();
    }
    return root;
}

// The root is looked up through a weak reference to itself and downcast; the result is null when
// the root is not a `Window`.
std::shared_ptr<Window> View::window() const {
    auto root = std::const_pointer_cast<View>(rootView()->weak_from_this().lock());
    return std::dynamic_pointer_cast<Window>(root);
}

bool View::isOnScreen() const {
    if (!Screen::main().isShownToUser()) {
        return false;
    }
    std::shared_ptr<const View> view = shared_from_this();
    // The loop stops with `view` at the root, and each view on the way must be unhidden. Only then
    // is the root compared against the application's windows.
    for (;; view = view->superview()) {
        if (view->isHidden()) {
            return false;
        }
        if (!view->superview()) {
            break;
        }
    }
    auto windows = Application::shared().windows();
    return std::ranges::any_of(windows, [&](const auto& window) { return window == view; });
}

// Maps bounds space into the superview: the bounds' middle is moved to the origin, the transform
// is applied, then the result is moved to the centre. Example: bounds (0,10,40,30) with centre
// (100,50) maps (0,10) to (80,35), so a bounds origin of 10 shifts the content up.
AffineTransform View::transformToSuperview() const {
    return AffineTransform::makeTranslation(-bounds_.x() - bounds_.width() / 2,
                                            -bounds_.y() - bounds_.height() / 2)
        .concat(transform_)
        .concat(AffineTransform::makeTranslation(center_.x, center_.y));
}

// The product starts with this view and ends with the root's own mapping, so it leads into the
// space the root lies in. In the conversions below, the root's mapping appears on both sides and
// cancels out.
AffineTransform View::transformToRoot() const {
    AffineTransform result;
    for (const View* v = this; v; v = v->superview_.lock().get()) {
        result = result.concat(v->transformToSuperview());
    }
    return result;
}

// Goes up from this view and then down through the inverse of the target's chain. Views in
// different hierarchies are related through the space their roots lie in.
Point View::convertPointToView(Point point, const View* view) const {
    const View* target = view ? view : rootView();
    return transformToRoot().concat(target->transformToRoot().invert()).apply(point);
}

Point View::convertPointFromView(Point point, const View* view) const {
    const View* source = view ? view : rootView();
    return source->transformToRoot().concat(transformToRoot().invert()).apply(point);
}

Rect View::convertRectToView(Rect rect, const View* view) const {
    const View* target = view ? view : rootView();
    return transformToRoot().concat(target->transformToRoot().invert()).applyToRect(rect);
}

Rect View::convertRectFromView(Rect rect, const View* view) const {
    const View* source = view ? view : rootView();
    return source->transformToRoot().concat(transformToRoot().invert()).applyToRect(rect);
}

std::shared_ptr<View> View::hitTest(Point pointInSelf) {
    // A point outside `pointInside` skips all subviews, even those drawn beyond this view's
    // bounds.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(pointInSelf)) {
        return nullptr;
    }
    auto subviews = subviews_;
    // Subviews are tried front to back, each with the point mapped into its own bounds space. The
    // loop walks a copy, in case an override changes the list.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        Point inSubview = (*it)->transformToSuperview().invert().apply(pointInSelf);
        if (auto hit = (*it)->hitTest(inSubview)) {
            return hit;
        }
    }
    return shared_from_this();
}

std::shared_ptr<Responder> View::nextResponder() const {
    auto controller = viewController_.lock();
    // A controller counts only while this view is the controller's view; otherwise the chain goes
    // on to the superview.
    if (controller && controller->view_.get() == this) {
        return controller;
    }
    return superview_.lock();
}

void View::drawRect(GraphicsContext&, Rect) {}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    markScreenDirty();
}

}  // namespace kit
