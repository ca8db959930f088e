#pragma once

// A flex plain element (type "P"): a coloured rectangle that records its touches and passes them
// on. Made by the flex builder, owned by its superview; main thread only.

#include <memory>

#include "adclient/flex/VelmoFlexElementKind.h"
#include "adclient/flex/VelmoFlexTouchRecording.h"

namespace velmo {

class VelmoPlainView : public VelmoFlexTouchRecording<kit::View> {
  public:
    static std::shared_ptr<VelmoPlainView> create(kit::Rect frame);
    // A plain view has no keys of its own.
    static std::shared_ptr<VelmoFlexAdViewProtocol> plainViewFromDictionary(
        const VelmoFlexElementKind::Markup& element);

  private:
    explicit VelmoPlainView(kit::Rect frame) : VelmoFlexTouchRecording(frame) {}
};

}  // namespace velmo
