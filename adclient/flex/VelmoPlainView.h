#pragma once

// A flex plain element: a coloured rectangle that records its touches and passes them on. Made
// by the flex builder, owned by its superview; main thread only.

#include <memory>

#include "adclient/flex/VelmoFlexElement.h"
#include "kit/ui/View.h"

namespace velmo {

class VelmoPlainView : public kit::View, public VelmoFlexElement {
  public:
    static std::shared_ptr<VelmoPlainView> create(kit::Rect frame);

    void touchesBegan(const std::vector<kit::Touch>& touches) override;
    void touchesEnded(const std::vector<kit::Touch>& touches) override;

  private:
    explicit VelmoPlainView(kit::Rect frame);
};

}  // namespace velmo
