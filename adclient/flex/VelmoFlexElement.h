#pragma once

// The part every flex element view shares: its animation (added to its layer when it appears),
// its interaction tag and, for elements that record touches, the container that gives the time
// base and the touch records it took. Mixed into element views, which own it; main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/flex/VelmoFlexAdViewProtocol.h"
#include "kit/ui/Responder.h"

namespace kit {
class View;
}

namespace velmo {

class VelmoFlexElement : public VelmoFlexAdViewProtocol {
  public:
    enum class Touches { Recorded, Ignored };

    void setAnimation(std::shared_ptr<kit::Animation> animation) override {
        animation_ = std::move(animation);
    }
    const std::shared_ptr<kit::Animation>& animation() const override { return animation_; }
    void setUiTag(std::optional<std::string> tag) override { uiTag_ = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return uiTag_; }
    // {"touches": records} once a touch was recorded; nothing for elements that record none.
    std::optional<kit::Value> userInteractionHistory() const override;
    void viewDidAppear() override;
    bool acceptsContainerView() const override { return touches_ == Touches::Recorded; }
    void setContainerView(std::weak_ptr<VelmoFlexAdContainerView> container) override {
        containerView_ = std::move(container);
    }
    std::shared_ptr<VelmoFlexAdContainerView> containerView() const {
        return containerView_.lock();
    }
    const std::optional<std::vector<std::string>>& storedTouches() const { return storedTouches_; }

    // {"touches": records}.
    static kit::Value touchHistory(const std::vector<std::string>& records);

  protected:
    VelmoFlexElement(kit::View& view, Touches touches) : view_(view), touches_(touches) {}

    // Records the first touch as a start or an end, timed by the container.
    void recordTouches(const std::vector<kit::Touch>& touches, bool isTouchEnd);

  private:
    // Safe because the element is a base of the view it refers to.
    kit::View& view_;
    Touches touches_;
    std::shared_ptr<kit::Animation> animation_;
    std::optional<std::string> uiTag_;
    std::weak_ptr<VelmoFlexAdContainerView> containerView_;
    std::optional<std::vector<std::string>> storedTouches_;
};

}  // namespace velmo
