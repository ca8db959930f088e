/*
 * Stores each element's animation and its touch records. `storeTouch` creates the record list on
 * the first touch and appends through `VelmoSingleAdView::recordTouch`; `userInteractionHistory`
 * wraps the list as {"touches": [...]}; `viewDidAppear` adds the animation to the view's layer.
 */
#include "adclient/flex/VelmoFlexAdViewProtocol.h"

#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace velmo {

std::optional<kit::Value> VelmoFlexAdViewProtocol::userInteractionHistory() const {
    // Untouched elements give nullopt and are therefore left out of the click data.
    if (!storedTouches_) {
        return std::nullopt;
    }
    std::vector<kit::Value> records(storedTouches_->begin(), storedTouches_->end());
    return kit::Value::dictionary({{"touches", kit::Value::array(std::move(records))}});
}

void VelmoFlexAdViewProtocol::viewDidAppear() {
    if (animation_) {
        view_.layer().addAnimation(animation_, "");
    }
}

void VelmoFlexAdViewProtocol::storeTouch(const kit::Touch& touch, bool isTouchEnd, double time) {
    if (!storedTouches_) {
        storedTouches_.emplace();
    }
    VelmoSingleAdView::recordTouch(touch, isTouchEnd, view_, time, *storedTouches_);
}

void VelmoFlexAdViewProtocol::recordTouches(const std::vector<kit::Touch>& touches,
                                            bool isTouchEnd) {
    if (touches.empty()) {
        return;
    }
    auto container = containerView_.lock();
    // Without a live container, records are timed at 0.
    storeTouch(touches.front(), isTouchEnd,
               container ? container->timeIntervalSinceFirstRender() : 0);
}

}  // namespace velmo
