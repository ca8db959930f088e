#pragma once

// The bar drawn at the bottom of a tab bar controller: one item per child with its title, the
// selected one highlighted. A touch that ends on the item it began on selects it. To a screen
// reader it is a tab list of its items. Owned by its tab bar controller's view; main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

class TabBar : public View {
  public:
    // Runs on every selection: a call bound weakly to the owner (`bindWeak`).
    using SelectCallback = std::function<void(size_t index)>;

    static std::shared_ptr<TabBar> create(Rect frame);

    void setTitles(std::vector<std::string> titles);
    const std::vector<std::string>& titles() const { return titles_; }
    void setSelectedIndex(size_t index);
    size_t selectedIndex() const { return selectedIndex_; }
    void setOnSelect(SelectCallback callback) { onSelect_ = std::move(callback); }
    // Selects item `index` as a tap on it does.
    void selectItem(size_t index);
    // The rectangle of item `index` in bounds coordinates.
    Rect itemRect(size_t index) const;

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;
    AccessibilityContent accessibilityContent() override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>&) override { pressedIndex_ = kNone; }

  protected:
    explicit TabBar(Rect frame) : View(frame) {}

  private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t itemAt(Point point) const;

    std::vector<std::string> titles_;
    size_t selectedIndex_ = 0;
    size_t pressedIndex_ = kNone;
    SelectCallback onSelect_;
};

}  // namespace kit
