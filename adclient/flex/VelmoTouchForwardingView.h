#pragma once

// A transparent view that hands every touch phase to its delegate (the flex container), so
// touches on a paged scroller's pages still reach the container. Owned by its scroller; the
// delegate is not owned. Main thread only.

#include <memory>

#include "kit/ui/View.h"

namespace velmo {

class VelmoTouchForwardingView : public kit::View {
  public:
    static std::shared_ptr<VelmoTouchForwardingView> create(kit::Rect frame,
                                                            std::weak_ptr<kit::Responder> delegate);

    std::shared_ptr<kit::Responder> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<kit::Responder> delegate) { delegate_ = std::move(delegate); }

    void touchesBegan(const std::vector<kit::Touch>& touches) override;
    void touchesMoved(const std::vector<kit::Touch>& touches) override;
    void touchesEnded(const std::vector<kit::Touch>& touches) override;
    void touchesCancelled(const std::vector<kit::Touch>& touches) override;

  private:
    VelmoTouchForwardingView(kit::Rect frame, std::weak_ptr<kit::Responder> delegate);

    std::weak_ptr<kit::Responder> delegate_;
};

}  // namespace velmo
