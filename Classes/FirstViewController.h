#pragma once

// The view controller of the first tab: the application's own page, which also holds the ad area.

#include <memory>

#include "kit/ui/ViewController.h"

namespace torvane {

class FirstViewController : public kit::ViewController {
  public:
    static std::shared_ptr<FirstViewController> create();

    void loadView() override;

  private:
    FirstViewController() = default;
};

}  // namespace torvane
