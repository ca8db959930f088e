#pragma once

// A view controller that shows one of its child controllers at a time above a drawn 49-point tab
// bar holding the children's titles; a tap on an item selects its child. A change of the selected
// child records a "tab" event with its index. Owns its children. Main thread only.

#include <memory>
#include <vector>

#include "kit/ui/ViewController.h"

namespace kit {

class TabBar;

class TabBarController : public ViewController {
  public:
    static constexpr double kTabBarHeight = 49;

    static std::shared_ptr<TabBarController> create();

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return controllers_;
    }
    size_t selectedIndex() const { return selectedIndex_; }
    // Shows the child at `index`; out-of-range indexes are ignored.
    void setSelectedIndex(size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    std::shared_ptr<TabBar> tabBar() const { return tabBar_; }

    void loadView() override;

  protected:
    TabBarController() = default;

  private:
    void showSelected();
    // The area above the bar, in the container's bounds.
    static Rect contentFrame(const Rect& bounds);

    std::vector<std::shared_ptr<ViewController>> controllers_;
    size_t selectedIndex_ = 0;
    std::shared_ptr<TabBar> tabBar_;
};

}  // namespace kit
