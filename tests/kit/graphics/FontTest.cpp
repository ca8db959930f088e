/*
 * Checks font name mapping, face metrics, text measurement and drawing. Requested names resolve to
 * a compatible family, widths are whole numbers, wrapping happens at a given width, and drawing
 * returns the size it used. Text is laid out only up to kMaxLayoutBytes and cut on a character
 * boundary. Very long lines in the largest point size must still give finite, consistent widths.
 */
#include "kit/graphics/Font.h"

#include <gtest/gtest.h>

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace kit {
namespace {

TEST(FontTest, HelveticaNamesMapToLiberationSans) {
    static const struct {
        const char* name;
        bool bold;
    } cases[] = {{"Helvetica", false}, {"Helvetica-Bold", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fontName keeps the requested name, while resolvedFamilyName reports the family actually
        // used.
        Font font = Font::fontWithName(c.name, 13);
        EXPECT_EQ(font.fontName(), c.name);
        EXPECT_EQ(font.isBold(), c.bold);
        EXPECT_EQ(font.resolvedFamilyName(), "Liberation Sans");
    }
    EXPECT_EQ(Font::boldSystemFontOfSize(12).resolvedFamilyName(), "Liberation Sans");
}

TEST(FontTest, MetricsAreThoseOfTheHelveticaCompatibleFace) {
    // The advances listed below sum to 2.278 em, which is 227.8 at 100 points; the width is
    // rounded up to 228.
    Font font = Font::fontWithName("Helvetica", 100);
    EXPECT_NEAR(font.ascender(), 90.5, 0.5);
    EXPECT_NEAR(font.descender(), -21.2, 0.5);
    // H, e, l, l, o advance 0.722 + 0.556 + 0.222 + 0.222 + 0.556 em.
    EXPECT_EQ(sizeWithFont("Hello", font).width, 228);
}

TEST(TextLayoutTest, MeasurementIsDeterministicAndWrapsAtWords) {
    Font regular = Font::fontWithName("Helvetica", 13);
    Font bold = Font::fontWithName("Helvetica-Bold", 13);
    const std::string text = "Velmo brings you the best ads in the whole wide world";
    Size line = sizeWithFont(text, regular);
    EXPECT_EQ(sizeWithFont(text, regular), line);
    // Widths are whole numbers, so ceil leaves them unchanged.
    EXPECT_EQ(line.width, std::ceil(line.width));
    EXPECT_GT(sizeWithFont(text, bold).width, line.width);

    Size wrapped = sizeWithFont(text, regular, {120, 1000});
    EXPECT_LE(wrapped.width, 120);
    // The wrapped height divided by one line's height counts the lines, and it must be close to a
    // whole multiple.
    int lines = int(std::lround(wrapped.height / line.height));
    EXPECT_GE(lines, 3);
    EXPECT_NEAR(wrapped.height, lines * line.height, 1.0);
    // Cut at whole lines: room for one and a half lines gives one.
    EXPECT_EQ(sizeWithFont(text, regular, {120, line.height * 1.5}).height, line.height);
    // A word wider than the line is broken rather than overflowing.
    EXPECT_LE(sizeWithFont("Supercalifragilisticexpialidocious", regular, {50, 1000}).width, 50);
}

TEST(TextLayoutTest, DrawnTextMatchesItsMeasuredSizeAndUsesTheFillColour) {
    Font font = Font::fontWithName("Helvetica-Bold", 13);
    Size measured = sizeWithFont("Ads by Velmo", font, {200, 48});
    Size drawn;
    // Drawing in pure red into a 200 by 48 image lets the inked pixels be checked against the
    // measured box and the fill colour.
    auto image = Image::render({200, 48}, [&](GraphicsContext& g) {
        g.setFillColor(Color::colorWithRed(1, 0, 0, 1));
        drawn = drawInRect(g, "Ads by Velmo", Rect::make(0, 0, 200, 48), font);
    });
    EXPECT_EQ(drawn, measured);
    cairo_surface_flush(image->surface());
    const auto* pixels =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image->surface()));
    // The stride is in bytes; dividing by 4 gives 32-bit pixels per row.
    int stride = cairo_image_surface_get_stride(image->surface()) / 4;
    int inked = 0, outside = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 200; ++x) {
            uint32_t p = pixels[y * stride + x];
            // The top byte, read here as alpha, is zero where nothing was drawn, so those pixels
            // are skipped.
            if ((p >> 24) == 0) {
                continue;
            }
            EXPECT_EQ(p & 0xffff, 0u);  // no green or blue
            ++inked;
            // An inked pixel beyond the measured width or height would mean the drawing exceeded
            // its own measurement.
            if (x >= measured.width || y >= measured.height) {
                ++outside;
            }
        }
    }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(outside, 0);
}

}  // namespace
TEST(TextTest, HugeTextIsLaidOutOnlyUpToTheCapOnACharacterBoundary) {
    Font font = Font::systemFontOfSize(13);
    // 4 << 20 is 4,194,304 bytes. Measuring it must match measuring exactly kMaxLayoutBytes of the
    // same letter, both on one line and wrapped at 300.
    std::string huge(4 << 20, 'W');
    std::string capped(kMaxLayoutBytes, 'W');
    EXPECT_EQ(sizeWithFont(huge, font).width, sizeWithFont(capped, font).width);
    EXPECT_EQ(sizeWithFont(huge, font, {300, 1e9}).height,
              sizeWithFont(capped, font, {300, 1e9}).height);

    // Two-byte characters whose cut would fall inside one.
    std::string accents = "x";
    // One ASCII byte followed by 4096 two-byte characters gives 8193 bytes. A cut that keeps every
    // character whole leaves an odd length, and a cut inside one leaves it even.
    for (int i = 0; i < 4096; ++i) {
        accents += "\xc3\xa9";
    }
    auto laidOut = textForLayout(accents, font);
    EXPECT_LE(laidOut.size(), kMaxLayoutBytes);
    EXPECT_EQ(laidOut.size() % 2, 1u) << "the cut keeps every character whole";
}

TEST(TextTest, SizesOfLongTextInGiantFontsStayInRange) {
    static const struct {
        const char* name;
        double pointSize;
    } cases[] = {{"caption size", 13}, {"largest font", Font::kMaxPointSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = Font::boldSystemFontOfSize(c.pointSize);
        // The widest common glyph, a megabyte of it.
        std::string text;
        // (1 << 20) / 3 gives 349525 repetitions of a three-byte character, 1048575 bytes in all.
        for (int i = 0; i < (1 << 20) / 3; ++i) {
            text += "\xef\xb7\xbd";
        }
        Size size = sizeWithFont(text, font);
        // glyphs counts the three-byte characters left after the layout cap.
        double glyphs = double(textForLayout(text, font).size() / 3);
        // The tolerance below allows about one unit of rounding per glyph plus one glyph width,
        // since the single width is itself rounded up.
        double oneWidth = sizeWithFont("\xef\xb7\xbd", font).width;
        EXPECT_GT(glyphs, 0);
        EXPECT_LT(size.width, 2.0e6);
        // No overflow: the line is as wide as its glyphs (each single width rounded up).
        EXPECT_NEAR(size.width, oneWidth * glyphs, glyphs + oneWidth);
        EXPECT_GT(size.height, 0);
    }
}

}  // namespace kit
