#pragma once

// A bar of bar button items, laid out left to right: fixed-width items take their width and the
// flexible spaces share what is left. A touch that ends on the enabled item it began on sends that
// item's action. Owns its items; main thread only.

#include <memory>
#include <vector>

#include "kit/ui/controls/Bar.h"

namespace kit {

class BarButtonItem;

class Toolbar : public Bar {
  public:
    static std::shared_ptr<Toolbar> create(Rect frame);

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);

    // Where item `index` lies, in bounds coordinates.
    Rect itemRect(size_t index) const;

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    explicit Toolbar(Rect frame) : Bar(frame) {}

  private:
    static constexpr double kMargin = 6;
    std::vector<PlacedItem> placedItems() const override;

    std::vector<std::shared_ptr<BarButtonItem>> items_;
};

}  // namespace kit
