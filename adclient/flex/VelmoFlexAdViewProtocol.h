#pragma once

// What the flex container and every flex element view offer: an animation started on the
// container's first draw, an interaction tag and the interaction history reported under it.
// Mixed into views; main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/core/Value.h"
#include "kit/ui/LayerAnimation.h"

namespace velmo {

class VelmoFlexAdContainerView;

class VelmoFlexAdViewProtocol {
  public:
    virtual ~VelmoFlexAdViewProtocol() = default;

    virtual void setAnimation(std::shared_ptr<kit::Animation> animation) = 0;
    virtual const std::shared_ptr<kit::Animation>& animation() const = 0;
    virtual void setUiTag(std::optional<std::string> tag) = 0;
    virtual const std::optional<std::string>& uiTag() const = 0;
    // A dictionary, an array, or nothing when there is nothing to report.
    virtual std::optional<kit::Value> userInteractionHistory() const = 0;
    virtual void viewDidAppear() = 0;
    // Optional: views that time their records by the container take it here (not owned).
    virtual bool acceptsContainerView() const { return false; }
    virtual void setContainerView(std::weak_ptr<VelmoFlexAdContainerView> /*container*/) {}
};

}  // namespace velmo
