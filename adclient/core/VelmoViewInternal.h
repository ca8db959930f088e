#pragma once

// The concrete class of every VelmoView handed out: owns the view's controller.

#include <memory>

#include "adclient/core/VelmoController.h"
#include "adclient/core/VelmoView.h"

namespace velmo {

class VelmoViewInternal final : public VelmoView {
  public:
    static std::shared_ptr<VelmoViewInternal> create();

    const std::shared_ptr<VelmoController>& controller() const { return controller_; }
    void setController(std::shared_ptr<VelmoController> controller) {
        controller_ = std::move(controller);
    }

    void requestFreshAd() override;
    void pause() override;
    void resume() override;

  private:
    VelmoViewInternal();

    std::shared_ptr<VelmoController> controller_;
};

}  // namespace velmo
