#pragma once

// The picture of a search field: a bar shaded in its tint colour with a rounded white text field
// showing a magnifier and the text, or the placeholder in grey while there is no text. It draws;
// it does not edit. Shared like every view; main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace kit {

class SearchBar : public View {
  public:
    static constexpr double kFieldHeight = 31;
    static constexpr double kFieldInset = 8;

    static std::shared_ptr<SearchBar> create(Rect frame);

    // Without a tint colour the bar has its default blue-grey.
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const std::string& text() const { return text_; }
    void setText(std::string text);

    // Where the text field lies in the bounds.
    Rect fieldRect() const;

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    explicit SearchBar(Rect frame);

  private:
    Color barColor() const;
    void drawBar(GraphicsContext& context) const;
    void drawField(GraphicsContext& context, Rect field) const;
    static void drawMagnifier(GraphicsContext& context, Point center);

    std::optional<Color> tintColor_;
    std::string placeholder_;
    std::string text_;
};

}  // namespace kit
