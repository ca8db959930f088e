/*
 * Implements the flex container view. Its first `drawRect` records the run-loop time and walks the
 * view tree calling `viewDidAppear`, optionally inside one animation transaction, so every
 * element's animation starts together; every draw then asks the ad to load its accounting pixel.
 * Touches count only inside `touchableArea_` and after `initialTouchIgnoreDuration_` seconds from
 * the first draw. An accepted touch end is recorded before `click` collects each tagged view's
 * history and hands it to the controller.
 */
#include "adclient/flex/VelmoFlexAdContainerView.h"

#include <cmath>

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoBannerDelegate.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "kit/core/RunLoop.h"

namespace velmo {

VelmoFlexAdContainerView::VelmoFlexAdContainerView(kit::Rect frame)
    : VelmoSingleAdView(frame), VelmoFlexAdViewProtocol(static_cast<kit::View&>(*this)) {
    setOpaque(true);
    setUiTag("container");
}

std::shared_ptr<VelmoFlexAdContainerView> VelmoFlexAdContainerView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoFlexAdContainerView>(new VelmoFlexAdContainerView(frame));
}

double VelmoFlexAdContainerView::timeIntervalSinceFirstRender() const {
    return dateOfFirstRender_ ? kit::RunLoop::main().now() - *dateOfFirstRender_ : 0;
}

void VelmoFlexAdContainerView::drawRect(kit::GraphicsContext&, kit::Rect) {
    // Keeps this view alive while `viewDidAppear` and the pixel load run code that might release
    // it.
    auto protect = shared_from_this();
    if (!dateOfFirstRender_) {
        // Set before the walk so later draws skip it; animations are therefore added only once.
        dateOfFirstRender_ = kit::RunLoop::main().now();
        if (useCATransaction_) {
            kit::AnimationTransaction::begin();
        }
        recursivelySendViewDidAppearToView(*this);
        if (useCATransaction_) {
            kit::AnimationTransaction::commit();
        }
    }
    if (auto shown = ad()) {
        // Runs on every draw, not only the first.
        shown->loadAccountingPixel();
    }
}

void VelmoFlexAdContainerView::recursivelySendViewDidAppearToView(kit::View& view) {
    auto protect = view.shared_from_this();
    if (auto* element = dynamic_cast<VelmoFlexAdViewProtocol*>(&view)) {
        element->viewDidAppear();
    }
    // `auto` copies the subview list, so views added or removed by `viewDidAppear` do not disturb
    // this loop.
    auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        recursivelySendViewDidAppearToView(*subview);
    }
}

// With ignore 0.5 s and a touch 0.3 s after the first draw, 0.3 > 0.5 fails and the touch is
// refused. Before the first draw the interval is 0, so no touch passes while the ignore duration
// is zero or more.
bool VelmoFlexAdContainerView::touchIsInSelf(const kit::Touch& touch) const {
    if (!touchableArea_.contains(touch.locationInView(*this))) {
        return false;
    }
    // NaN compares as not greater, so a NaN ignore time accepts nothing.
    return timeIntervalSinceFirstRender() > static_cast<double>(initialTouchIgnoreDuration_);
}

void VelmoFlexAdContainerView::touchesBegan(const std::vector<kit::Touch>& touches) {
    if (touches.empty() || !touchIsInSelf(touches.front())) {
        return;
    }
    setTouched(true);
    storeTouch(touches.front(), false, timeIntervalSinceFirstRender());
}

void VelmoFlexAdContainerView::touchesMoved(const std::vector<kit::Touch>& touches) {
    if (!touches.empty()) {
        // Only updates the touched state; moves are not recorded.
        setTouched(touchIsInSelf(touches.front()));
    }
}

void VelmoFlexAdContainerView::touchesEnded(const std::vector<kit::Touch>& touches) {
    auto protect = shared_from_this();
    // Cleared before the checks, so a touch ending outside the area still ends the touched state.
    setTouched(false);
    if (touches.empty() || !touchIsInSelf(touches.front())) {
        return;
    }
    // The end is recorded before `click`, so the click data includes it.
    storeTouch(touches.front(), true, timeIntervalSinceFirstRender());
    click();
}

void VelmoFlexAdContainerView::touchesCancelled(const std::vector<kit::Touch>&) {
    setTouched(false);
}

kit::Value VelmoFlexAdContainerView::gatherInteractions() {
    std::vector<std::pair<std::string, kit::Value>> gathered;
    gathered.reserve(subviews().size());
    recursivelyGatherUserInteractionHistoryFromView(*this, gathered);
    return kit::Value::dictionary({{"interactions", kit::Value::dictionary(std::move(gathered))}});
}

void VelmoFlexAdContainerView::click() {
    auto protect = shared_from_this();
    kit::Value data = gatherInteractions();
    if (auto target = controller()) {
        target->click(*this, data);
    }
}

void VelmoFlexAdContainerView::recursivelyGatherUserInteractionHistoryFromView(
    kit::View& view, std::vector<std::pair<std::string, kit::Value>>& gathered) {
    if (auto* element = dynamic_cast<VelmoFlexAdViewProtocol*>(&view)) {
        auto history = element->userInteractionHistory();
        // Views without a tag or without any history are left out of the click data.
        if (history && element->uiTag()) {
            gathered.emplace_back(*element->uiTag(), std::move(*history));
        }
    }
    for (const auto& subview : view.subviews()) {
        recursivelyGatherUserInteractionHistoryFromView(*subview, gathered);
    }
}

}  // namespace velmo
