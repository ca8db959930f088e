#pragma once

// Fonts and text through Pango. "Helvetica" and "Helvetica-Bold" (and the system fonts) map to
// Liberation Sans and Liberation Sans Bold, which share their metrics. Text is measured and drawn
// at 72 dots per inch without hinting, so sizes in points are the same on every surface and
// machine. Plain values; main thread only.

#include <cstddef>
#include <string>
#include <string_view>

#include "kit/graphics/Geometry.h"

namespace kit {

class GraphicsContext;

enum class LineBreakMode {
    WordWrap,
    CharacterWrap,
    Clip,
    HeadTruncation,
    TailTruncation,
    MiddleTruncation
};
enum class TextAlignment { Left, Center, Right };

class Font {
  public:
    // Larger sizes are drawn at this size, so text from strangers cannot ask for giant glyphs.
    static constexpr double kMaxPointSize = 1000;

    static Font fontWithName(std::string_view name, double pointSize);
    static Font systemFontOfSize(double pointSize);
    static Font boldSystemFontOfSize(double pointSize);

    const std::string& fontName() const { return name_; }
    const std::string& familyName() const { return family_; }
    bool isBold() const { return bold_; }
    double pointSize() const { return pointSize_; }
    // The family the font system actually chose for this font.
    std::string resolvedFamilyName() const;
    // True when an installed family has this name (compared without case, as the font
    // configuration compares); names from strangers load no font.
    static bool isFamilyInstalled(std::string_view family);
    // Line metrics in points.
    double ascender() const;
    double descender() const;  // negative, below the baseline
    double lineHeight() const;

  private:
    Font(std::string name, std::string family, bool bold, double pointSize)
        : name_(std::move(name)), family_(std::move(family)), bold_(bold), pointSize_(pointSize) {}

    std::string name_;
    std::string family_;
    bool bold_;
    double pointSize_;
};

// Text longer than any screen can show is laid out only up to this many bytes, so a huge text
// from a stranger costs no more than a long line.
inline constexpr size_t kMaxLayoutBytes = 4096;
// The part of `text` that is laid out in `font`: at most kMaxLayoutBytes, fewer for large fonts
// so that sizes stay within what Pango can represent, cut before a whole character.
std::string_view textForLayout(std::string_view text, const Font& font);

// The size of `text` on one line.
Size sizeWithFont(std::string_view text, const Font& font);
// The size of `text` wrapped to `constrainedSize.width`, cut at whole lines to
// `constrainedSize.height`.
Size sizeWithFont(std::string_view text, const Font& font, Size constrainedSize,
                  LineBreakMode mode = LineBreakMode::WordWrap);
// Draws `text` with the context's fill colour, wrapped within `rect`; returns the size drawn.
Size drawInRect(GraphicsContext& context, std::string_view text, Rect rect, const Font& font,
                LineBreakMode mode = LineBreakMode::WordWrap,
                TextAlignment alignment = TextAlignment::Left);

}  // namespace kit
