#include "adclient/flex/VelmoLabelView.h"

namespace velmo {

VelmoLabelView::VelmoLabelView(kit::Rect frame)
    : kit::Label(frame), VelmoFlexElement(*this, Touches::Recorded) {
    setUserInteractionEnabled(true);
}

std::shared_ptr<VelmoLabelView> VelmoLabelView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoLabelView>(new VelmoLabelView(frame));
}

void VelmoLabelView::touchesBegan(const std::vector<kit::Touch>& touches) {
    auto protect = shared_from_this();
    recordTouches(touches, false);
    kit::Label::touchesBegan(touches);
}

void VelmoLabelView::touchesEnded(const std::vector<kit::Touch>& touches) {
    auto protect = shared_from_this();
    recordTouches(touches, true);
    kit::Label::touchesEnded(touches);
}

}  // namespace velmo
