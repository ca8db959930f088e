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
    // On one line, a text wider than the label is drawn smaller, down to `minimumFontSize`.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);
    // The font the text is drawn with, after any shrinking to fit.
    Font fittedFont() const;

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;
    AccessibilityContent accessibilityContent() override;

  protected:
    explicit Label(Rect frame);

  private:
    std::string text_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    int numberOfLines_ = 1;
    bool adjustsFontSizeToFitWidth_ = false;
    double minimumFontSize_ = 0;
};

}  // namespace kit
