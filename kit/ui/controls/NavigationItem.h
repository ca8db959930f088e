#pragma once

// What a navigation bar shows for one level: a title and optional left and right buttons. Owned
// by the navigation bars that show it; it tells the bar (held weakly) to redraw when it changes.
// Main thread only.

#include <memory>
#include <string>

namespace kit {

class BarButtonItem;
class View;

class NavigationItem : public std::enable_shared_from_this<NavigationItem> {
  public:
    static std::shared_ptr<NavigationItem> create(std::string title);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);

    void setOwningBar(const std::shared_ptr<View>& bar);

  private:
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}
    void barNeedsDisplay() const;

    std::string title_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    std::weak_ptr<View> owningBar_;
};

}  // namespace kit
