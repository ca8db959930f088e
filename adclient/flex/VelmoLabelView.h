#pragma once

// A flex text element (type "l"): a label that records its touches (start and end, timed by the
// container) and passes them on to the view beneath it. Made by the flex builder, owned by its
// superview; main thread only.

#include <memory>

#include "adclient/flex/VelmoFlexElementKind.h"
#include "adclient/flex/VelmoFlexTouchRecording.h"
#include "kit/ui/controls/Label.h"

namespace velmo {

class VelmoLabelView : public VelmoFlexTouchRecording<kit::Label> {
  public:
    static std::shared_ptr<VelmoLabelView> create(kit::Rect frame);
    // Text, font, colour and fitting from the element's keys.
    static std::shared_ptr<VelmoFlexAdViewProtocol> labelFromDictionary(
        const VelmoFlexElementKind::Markup& element);

  private:
    explicit VelmoLabelView(kit::Rect frame) : VelmoFlexTouchRecording(frame) {}
};

}  // namespace velmo
