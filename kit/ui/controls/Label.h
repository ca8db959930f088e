#pragma once

// A view that shows a text in one font and colour, vertically centred, on as many lines as
// `numberOfLines` allows (0: as many as fit). Main thread only.

#include <memory>
#include <string>

#include "kit/graphics/Font.h"
#include "kit/ui/View.h"

namespace kit {

class Label : public View {
  public:
    static std::shared_ptr<Label> create(Rect frame);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    explicit Label(Rect frame);

  private:
    std::string text_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    int numberOfLines_ = 1;
};

}  // namespace kit
