#pragma once

// One button of a toolbar or navigation bar: an image, a title or one of the system items (Done,
// refresh, stop, action, flexible space ...), an enabled state and the action a press runs. An
// item is owned by the bars and navigation items that show it; it tells the bar that shows it
// (held weakly) to redraw when it changes. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/OnceCallback.h"
#include "kit/graphics/Geometry.h"

namespace kit {

class Image;
class View;

enum class BarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Action = 9,
    Refresh = 13,
    Stop = 14,
};

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// What pressing an item does, every time it is pressed: a call bound weakly to its target
// (`kit::bindWeak(target, &Target::method)`), which does nothing once the target is gone.
using TargetAction = std::function<void()>;

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
  public:
    static std::shared_ptr<BarButtonItem> createWithImage(std::shared_ptr<Image> image,
                                                          BarButtonItemStyle style,
                                                          TargetAction action);
    static std::shared_ptr<BarButtonItem> createWithTitle(std::string title,
                                                          BarButtonItemStyle style,
                                                          TargetAction action);
    static std::shared_ptr<BarButtonItem> createWithSystemItem(BarButtonSystemItem item,
                                                               TargetAction action);

    const std::shared_ptr<Image>& image() const { return image_; }
    const std::string& title() const { return title_; }
    // The system item, when the item is one.
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    BarButtonItemStyle style() const { return style_; }
    bool isSpace() const;
    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::FlexibleSpace; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Width on the bar; 0 lets the bar choose (flexible spaces share what is left).
    double width() const { return width_; }
    void setWidth(double width);

    // What a screen reader calls the item: its accessibility label, else its title, else the
    // system item's name ("Done", "Refresh" ...).
    std::string accessibilityName() const;
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

    const TargetAction& targetAction() const { return targetAction_; }
    // Runs the action when the item is enabled.
    void sendAction();

    // The bar that shows the item, told to redraw when the item changes.
    void setOwningBar(const std::shared_ptr<View>& bar) { owningBar_ = bar; }

  private:
    BarButtonItem() = default;
    void barNeedsDisplay() const;

    std::shared_ptr<Image> image_;
    std::string title_;
    std::string accessibilityLabel_;
    std::optional<BarButtonSystemItem> systemItem_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    bool enabled_ = true;
    double width_ = 0;
    TargetAction targetAction_;
    std::weak_ptr<View> owningBar_;
};

}  // namespace kit
