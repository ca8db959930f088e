/*
 * Builds plain flex elements: the markup's frame is the only input, and each view comes from the
 * private constructor through create.
 */
#include "adclient/flex/VelmoPlainView.h"

namespace velmo {

std::shared_ptr<VelmoPlainView> VelmoPlainView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoPlainView>(new VelmoPlainView(frame));
}

std::shared_ptr<VelmoFlexAdViewProtocol> VelmoPlainView::plainViewFromDictionary(
    const VelmoFlexElementKind::Markup& element) {
    return create(element.frame);
}

}  // namespace velmo
