/*
 * Passes each of the four touch phases, unchanged, to a weakly held delegate. The delegate is the
 * responder given at creation or set later through setDelegate, so touches on this layer are
 * handled there. A phase that arrives after the delegate has been destroyed is dropped.
 */
#include "adclient/flex/VelmoTouchForwardingView.h"

namespace velmo {

VelmoTouchForwardingView::VelmoTouchForwardingView(kit::Rect frame,
                                                   std::weak_ptr<kit::Responder> delegate)
    : kit::View(frame), delegate_(std::move(delegate)) {
    // A clear background keeps the layer itself from being seen.
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<VelmoTouchForwardingView> VelmoTouchForwardingView::create(
    kit::Rect frame, std::weak_ptr<kit::Responder> delegate) {
    return std::shared_ptr<VelmoTouchForwardingView>(
        new VelmoTouchForwardingView(frame, std::move(delegate)));
}

void VelmoTouchForwardingView::touchesBegan(const std::vector<kit::Touch>& touches) {
    // lock() yields null once the delegate is destroyed; the other three phases use the same
    // check.
    if (auto target = delegate()) {
        target->touchesBegan(touches);
    }
}

void VelmoTouchForwardingView::touchesMoved(const std::vector<kit::Touch>& touches) {
    if (auto target = delegate()) {
        target->touchesMoved(touches);
    }
}

void VelmoTouchForwardingView::touchesEnded(const std::vector<kit::Touch>& touches) {
    if (auto target = delegate()) {
        target->touchesEnded(touches);
    }
}

void VelmoTouchForwardingView::touchesCancelled(const std::vector<kit::Touch>& touches) {
    if (auto target = delegate()) {
        target->touchesCancelled(touches);
    }
}

}  // namespace velmo
