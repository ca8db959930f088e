#pragma once

// The base of the flex element views that record their touches (labels, images, plain views):
// a `ViewBase` (kit::View or one of its controls) that takes touches, records each start and end
// (timed by the container) and then handles the touch as `ViewBase` does, which passes it on to
// the view beneath. Made by the flex builder, owned by its superview; main thread only.

#include <vector>

#include "adclient/flex/VelmoFlexAdViewProtocol.h"
#include "kit/ui/View.h"

namespace velmo {

template <class ViewBase>
class VelmoFlexTouchRecording : public ViewBase, public VelmoFlexAdViewProtocol {
  public:
    void touchesBegan(const std::vector<kit::Touch>& touches) override {
        auto protect = this->shared_from_this();
        recordTouches(touches, false);
        ViewBase::touchesBegan(touches);
    }
    void touchesEnded(const std::vector<kit::Touch>& touches) override {
        auto protect = this->shared_from_this();
        recordTouches(touches, true);
        ViewBase::touchesEnded(touches);
    }

  protected:
    explicit VelmoFlexTouchRecording(kit::Rect frame)
        : ViewBase(frame), VelmoFlexAdViewProtocol(static_cast<kit::View&>(*this)) {
        this->setUserInteractionEnabled(true);
    }
};

}  // namespace velmo
