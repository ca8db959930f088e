/*
 * Implements the tab bar controller: setViewControllers and setSelectedIndex update state and call
 * showSelected. Once loadView has built the container and bar, showSelected syncs the bar's titles
 * and selection and puts the selected child's view in the container under the bar, removing the
 * other children's views.
 */
#include "kit/ui/TabBarController.h"

#include "kit/core/EventLog.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/controls/TabBar.h"

namespace kit {

std::shared_ptr<TabBarController> TabBarController::create() {
    return std::shared_ptr<TabBarController>(new TabBarController);
}

void TabBarController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers) {
    // Old children's views are removed and their back-links reset first, so a child that is also
    // in the new list is relinked by the loop below.
    for (auto& old : controllers_) {
        if (old->isViewLoaded()) {
            old->view()->removeFromSuperview();
        }
        old->tabBarController_.reset();
    }
    controllers_ = std::move(controllers);
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    for (auto& controller : controllers_) {
        controller->tabBarController_ = self;
    }
    // Selection returns to the first child; with an empty list, selectedViewController gives
    // nullptr and no content is shown.
    selectedIndex_ = 0;
    showSelected();
}

void TabBarController::setSelectedIndex(size_t index) {
    if (index >= controllers_.size()) {
        return;
    }
    // Only a real change is logged, but selecting the current tab still refreshes the display.
    if (index != selectedIndex_) {
        EventLog::record(EventType::Tab, [index] {
            return Event::Fields{{"index", double(index)}};
        });
    }
    selectedIndex_ = index;
    showSelected();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selectedIndex_ < controllers_.size() ? controllers_[selectedIndex_] : nullptr;
}

void TabBarController::loadView() {
    Rect frame = Screen::main().applicationFrame();
    auto container = View::create(frame);
    container->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // The bar is pinned to the bottom: in a 320 × 460 frame it spans y 411 to 460.
    tabBar_ =
        TabBar::create(Rect::make(0, frame.height() - kTabBarHeight, frame.width(), kTabBarHeight));
    tabBar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    tabBar_->setOnSelect(bindWeak(std::static_pointer_cast<TabBarController>(shared_from_this()),
                                  &TabBarController::setSelectedIndex));
    container->addSubview(tabBar_);
    setView(container);
    showSelected();
}

Rect TabBarController::contentFrame(const Rect& bounds) {
    return Rect::make(0, 0, bounds.width(), std::max(bounds.height() - kTabBarHeight, 0.0));
}

void TabBarController::showSelected() {
    // Before loadView there is nothing to update; loadView calls this once its bar exists.
    if (!isViewLoaded() || !tabBar_) {
        return;
    }
    auto container = view();
    std::vector<std::string> titles;
    for (size_t i = 0; i < controllers_.size(); ++i) {
        auto& controller = controllers_[i];
        const std::string& itemTitle = controller->tabBarItem().title;
        // The item title wins; an empty one falls back to the controller's title.
        titles.push_back(itemTitle.empty() ? controller->title() : itemTitle);
        if (i != selectedIndex_ && controller->isViewLoaded() &&
            controller->view()->superview() == container) {
            controller->view()->removeFromSuperview();
        }
    }
    tabBar_->setTitles(std::move(titles));
    tabBar_->setSelectedIndex(selectedIndex_);
    if (auto selected = selectedViewController()) {
        auto content = selected->view();
        content->setFrame(contentFrame(container->bounds()));
        content->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        if (content->superview() != container) {
            container->insertSubviewAt(content, 0);
        }
    }
}

}  // namespace kit
