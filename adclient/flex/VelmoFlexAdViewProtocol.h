#pragma once

// VelmoFlexAdViewProtocol: what the flex container and every flex element view share, an animation
// added to the view's layer when the container first draws, an interaction tag, the container that
// gives the time base of the view's records, and the touch records the view took, reported under
// its tag. Mixed into the views, which own it; main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Value.h"
#include "kit/ui/LayerAnimation.h"
#include "kit/ui/Responder.h"

namespace kit {
class View;
}

namespace velmo {

class VelmoFlexAdContainerView;

class VelmoFlexAdViewProtocol {
  public:
    virtual ~VelmoFlexAdViewProtocol() = default;

    void setAnimation(std::shared_ptr<kit::Animation> animation) {
        animation_ = std::move(animation);
    }
    const std::shared_ptr<kit::Animation>& animation() const { return animation_; }
    void setUiTag(std::optional<std::string> tag) { uiTag_ = std::move(tag); }
    const std::optional<std::string>& uiTag() const { return uiTag_; }
    // A dictionary, an array, or nothing when there is nothing to report: here {"touches":
    // records} once a touch was recorded.
    virtual std::optional<kit::Value> userInteractionHistory() const;
    // Called once, on the container's first draw: adds the animation to the view's layer.
    virtual void viewDidAppear();
    // The container (not owned) whose first draw is the time base of the records.
    void setContainerView(std::weak_ptr<VelmoFlexAdContainerView> container) {
        containerView_ = std::move(container);
    }
    std::shared_ptr<VelmoFlexAdContainerView> containerView() const {
        return containerView_.lock();
    }
    // The view this element is a part of.
    kit::View& view() const { return view_; }

  protected:
    explicit VelmoFlexAdViewProtocol(kit::View& view) : view_(view) {}

    // Records `touch` as a start or an end, `time` seconds after the container's first draw.
    void storeTouch(const kit::Touch& touch, bool isTouchEnd, double time);
    // Records the first of `touches`, timed by the container.
    void recordTouches(const std::vector<kit::Touch>& touches, bool isTouchEnd);

  private:
    // Safe because the element is a base of the view it refers to.
    kit::View& view_;
    std::shared_ptr<kit::Animation> animation_;
    std::optional<std::string> uiTag_;
    std::weak_ptr<VelmoFlexAdContainerView> containerView_;
    std::optional<std::vector<std::string>> storedTouches_;
};

}  // namespace velmo
