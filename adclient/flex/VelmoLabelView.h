#pragma once

// A flex text element: a label that records its touches (start and end, timed by the container)
// and passes them on to the view beneath it. Made by the flex builder, owned by its superview;
// main thread only.

#include <memory>

#include "adclient/flex/VelmoFlexElement.h"
#include "kit/ui/controls/Label.h"

namespace velmo {

class VelmoLabelView : public kit::Label, public VelmoFlexElement {
  public:
    static std::shared_ptr<VelmoLabelView> create(kit::Rect frame);

    void touchesBegan(const std::vector<kit::Touch>& touches) override;
    void touchesEnded(const std::vector<kit::Touch>& touches) override;

  private:
    explicit VelmoLabelView(kit::Rect frame);
};

}  // namespace velmo
