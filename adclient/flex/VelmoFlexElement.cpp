/*
 * Holds what each flex element view shares: appearance hands the stored animation to the view's
 * layer, and recording elements add the first touch of each call, timed from the container, to a
 * list returned as {"touches": [...]}.
 */
#include "adclient/flex/VelmoFlexElement.h"

#include "adclient/banner/VelmoSingleAdView.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace velmo {

kit::Value VelmoFlexElement::touchHistory(const std::vector<std::string>& records) {
    std::vector<kit::Value> items(records.begin(), records.end());
    return kit::Value::dictionary({{"touches", kit::Value::array(std::move(items))}});
}

std::optional<kit::Value> VelmoFlexElement::userInteractionHistory() const {
    if (touches_ != Touches::Recorded || !storedTouches_) {
        return std::nullopt;
    }
    return touchHistory(*storedTouches_);
}

void VelmoFlexElement::viewDidAppear() {
    if (animation_) {
        view_.layer().addAnimation(animation_, "");
    }
}

void VelmoFlexElement::recordTouches(const std::vector<kit::Touch>& touches, bool isTouchEnd) {
    if (touches_ != Touches::Recorded || touches.empty()) {
        return;
    }
    auto container = containerView_.lock();
    // A container that is unset or already gone gives time 0 instead of dropping the record.
    double time = container ? container->timeIntervalSinceFirstRender() : 0;
    // Created on the first touch, so the history stays nullopt until then rather than being an
    // empty list.
    if (!storedTouches_) {
        storedTouches_.emplace();
    }
    VelmoSingleAdView::recordTouch(touches.front(), isTouchEnd, view_, time, *storedTouches_);
}

}  // namespace velmo
