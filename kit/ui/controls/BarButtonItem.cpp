/*
 * Builds bar button items through three factories and keeps their enabled state, width and action.
 * A change to enabled or width redraws the bar held weakly through setOwningBar. An item on no
 * bar, or whose bar is gone, changes without any redraw. sendAction is the path to the action, and
 * it refuses disabled items, spaces and items with no action.
 */
#include "kit/ui/controls/BarButtonItem.h"

#include "kit/ui/View.h"

namespace kit {

std::shared_ptr<BarButtonItem> BarButtonItem::createWithImage(std::shared_ptr<Image> image,
                                                              BarButtonItemStyle style,
                                                              TargetAction action) {
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem);
    item->image_ = std::move(image);
    item->style_ = style;
    item->targetAction_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithTitle(std::string title,
                                                              BarButtonItemStyle style,
                                                              TargetAction action) {
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem);
    item->title_ = std::move(title);
    item->style_ = style;
    item->targetAction_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithSystemItem(BarButtonSystemItem systemItem,
                                                                   TargetAction action) {
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem);
    item->systemItem_ = systemItem;
    // Done and Cancel get a built-in title and style. Other system items keep an empty title and
    // the Plain style, and are drawn as glyphs or as spaces.
    switch (systemItem) {
        case BarButtonSystemItem::Done:
            item->title_ = "Done";
            item->style_ = BarButtonItemStyle::Done;
            break;
        case BarButtonSystemItem::Cancel:
            item->title_ = "Cancel";
            item->style_ = BarButtonItemStyle::Bordered;
            break;
        default:
            break;
    }
    item->targetAction_ = std::move(action);
    return item;
}

std::string BarButtonItem::accessibilityName() const {
    if (!accessibilityLabel_.empty()) {
        return accessibilityLabel_;
    }
    // A non-empty title wins; an item that is not a system item and has no title gives an empty
    // name.
    if (!title_.empty() || !systemItem_) {
        return title_;
    }
    switch (*systemItem_) {
        case BarButtonSystemItem::Action:
            return "Action";
        case BarButtonSystemItem::Refresh:
            return "Refresh";
        case BarButtonSystemItem::Stop:
            return "Stop";
        // Done and Cancel already returned their titles above; spaces fall through here with an
        // empty name.
        default:
            return title_;
    }
}

bool BarButtonItem::isSpace() const {
    return systemItem_ == BarButtonSystemItem::FlexibleSpace ||
           systemItem_ == BarButtonSystemItem::FixedSpace;
}

void BarButtonItem::setEnabled(bool enabled) {
    // Setting the same value causes no redraw.
    if (enabled != enabled_) {
        enabled_ = enabled;
        barNeedsDisplay();
    }
}

void BarButtonItem::setWidth(double width) {
    if (width != width_) {
        width_ = width;
        barNeedsDisplay();
    }
}

void BarButtonItem::sendAction() {
    if (!enabled_ || isSpace() || !targetAction_) {
        return;
    }
    // Keeps the item alive while its action runs, even if the action drops the bar's or navigation
    // item's reference to it.
    auto protect = shared_from_this();
    targetAction_();
}

void BarButtonItem::barNeedsDisplay() const {
    if (auto bar = owningBar_.lock()) {
        bar->setNeedsDisplay();
    }
}

}  // namespace kit
