#include "adclient/flex/VelmoPlainView.h"

namespace velmo {

VelmoPlainView::VelmoPlainView(kit::Rect frame)
    : kit::View(frame), VelmoFlexElement(*this, Touches::Recorded) {
    setUserInteractionEnabled(true);
}

std::shared_ptr<VelmoPlainView> VelmoPlainView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoPlainView>(new VelmoPlainView(frame));
}

void VelmoPlainView::touchesBegan(const std::vector<kit::Touch>& touches) {
    auto protect = shared_from_this();
    recordTouches(touches, false);
    kit::View::touchesBegan(touches);
}

void VelmoPlainView::touchesEnded(const std::vector<kit::Touch>& touches) {
    auto protect = shared_from_this();
    recordTouches(touches, true);
    kit::View::touchesEnded(touches);
}

}  // namespace velmo
