/*
 * Default touch handling for the responder chain: each touch method hands the same touch list,
 * unchanged, to nextResponder(), so a touch that no override handles climbs the chain until a
 * responder returns nullptr.
 */
#include "kit/ui/Responder.h"

#include "kit/ui/View.h"

namespace kit {

Point Touch::locationInView(const View& view) const {
    // Converts the window-coordinate location with no source view given.
    return view.convertPointFromView(location, nullptr);
}

void Responder::touchesBegan(const std::vector<Touch>& touches) {
    if (auto next = nextResponder()) {
        next->touchesBegan(touches);
    }
}

void Responder::touchesMoved(const std::vector<Touch>& touches) {
    if (auto next = nextResponder()) {
        next->touchesMoved(touches);
    }
}

void Responder::touchesEnded(const std::vector<Touch>& touches) {
    if (auto next = nextResponder()) {
        next->touchesEnded(touches);
    }
}

void Responder::touchesCancelled(const std::vector<Touch>& touches) {
    if (auto next = nextResponder()) {
        next->touchesCancelled(touches);
    }
}

}  // namespace kit
