/*
 * Checks fillTurnedRect, which fills a rectangle under a rotated cairo transform, against cairo's
 * own fill. Each test draws into 64×64 ARGB images through the same turnAbout transform and
 * compares pixels. Pixels wholly inside the turned rect must match exactly, and antialiased edges
 * get a small channel tolerance. Further tests cover total coverage, clips, groups, and the cases
 * where it returns false having drawn nothing. The striped background makes any change to
 * untouched pixels, or any wrong blending, show up.
 */
#include "kit/graphics/TurnedRectFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Region.h"

namespace kit {
namespace {

constexpr int kSide = 64;

using Draw = std::function<void(cairo_t*)>;

// A 64 × 64 ARGB image at `scale`, on a background of grey and transparent stripes, after `draw`.
CairoSurface drawn(const Draw& draw, double scale = 1) {
    // The image is kSide device pixels square, so in user space it is kSide / scale points across.
    CairoSurface surface = CairoSurface::createImage(kSide, kSide, scale);
    CairoContext cr(surface.get());
    // Stripes 4 pixels wide every 8 pixels, given in points so they land on the same device pixels
    // at any scale. Their half-transparent grey gives the fills a destination that is neither
    // empty nor opaque to blend over.
    for (int x = 0; x < kSide; x += 8) {
        cairo_rectangle(cr.get(), x / scale, 0, 4 / scale, kSide / scale);
    }
    cairo_set_source_rgba(cr.get(), 0.5, 0.5, 0.5, 0.5);
    cairo_fill(cr.get());
    draw(cr.get());
    // Flushing before returning lets callers read the raw pixel data directly.
    cairo_surface_flush(surface.get());
    return surface;
}

// Finds row y through the stride and returns pixel x of it as a native word. The surface must
// already be flushed.
uint32_t pixelAt(cairo_surface_t* surface, int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// Returns the largest absolute difference over the four 8-bit channels. For example, 0x80FF0000
// and 0x7FFE0010 differ by 1 in alpha, 1 in red, 0 in green and 16 in blue, so the result is 16.
int channelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        most = std::max(most, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    }
    return most;
}

// One case: the rotation in radians, the device pixels per point, and the fill colour.
struct Turn {
    double angle, scale;
    Color color;
};

// Moves the origin to the image centre (32 device pixels, converted to points) and rotates by the
// angle. It then shifts so that the point (10.3, 7.6), near kRect's middle (10.25, 7.625), sits at
// that centre.
void turnAbout(cairo_t* cr, const Turn& turn) {
    cairo_translate(cr, 32 / turn.scale, 32 / turn.scale);
    cairo_rotate(cr, turn.angle);
    cairo_translate(cr, -10.3, -7.6);
}

const Rect kRect = Rect::make(0, 0, 20.5, 15.25);

// Reference path: the same rect and colour through cairo_rectangle and cairo_fill, with the
// context's current operator and antialiasing.
void fillWithCairo(cairo_t* cr, const Rect& rect, const Color& color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(cr);
}

// Whether the device pixel (x, y) lies wholly inside the turned rectangle.
bool whollyInside(const Turn& turn, int x, int y) {
    // A 1×1 probe context rebuilds the same transform only to map device corners back into the
    // rect's coordinates; its pixel is never read.
    CairoSurface probe = CairoSurface::createImage(1, 1);
    CairoContext cr(probe.get());
    turnAbout(cr.get(), turn);
    for (double cornerX : {0.0, 1.0}) {
        for (double cornerY : {0.0, 1.0}) {
            // The context maps points to points; the image has `scale` pixels a point.
            double u = (x + cornerX) / turn.scale, v = (y + cornerY) / turn.scale;
            cairo_device_to_user(cr.get(), &u, &v);
            // The inequalities are strict, so a corner lying exactly on an edge counts as outside.
            // Such a pixel is then judged under the edge tolerance.
            if (!(u > kRect.minX() && u < kRect.maxX() && v > kRect.minY() && v < kRect.maxY())) {
                return false;
            }
        }
    }
    return true;
}

TEST(TurnedRectFillTest, MatchesCairosFillInsideAndDiffersOnlyByAntialiasingAtTheEdges) {
    // The cases vary the quadrant of the turn, partial alpha, and a scale of 2. One angle is just
    // past a right angle, nearly axis-aligned, which gives long shallow edges.
    const Turn turns[] = {
        {0.3, 1, Color::colorWithRed(0.2, 0.6, 0.9, 1)},
        {M_PI / 4, 1, Color::colorWithRed(1, 0.5, 0, 0.6)},
        {2.5, 1, Color::colorWithRed(0.1, 0.1, 0.1, 0.35)},
        {-1.2, 2, Color::colorWithRed(0.9, 0.9, 0.2, 0.8)},
        {M_PI / 2 + 0.01, 1, Color::colorWithRed(0, 1, 0, 1)},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(testing::Message() << "angle " << turn.angle << " scale " << turn.scale);
        bool filled = false;
        CairoSurface ours = drawn(
            [&](cairo_t* cr) {
                turnAbout(cr, turn);
                filled = fillTurnedRect(cr, kRect, turn.color);
            },
            turn.scale);
        CairoSurface cairos = drawn(
            [&](cairo_t* cr) {
                turnAbout(cr, turn);
                fillWithCairo(cr, kRect, turn.color);
            },
            turn.scale);
        // A false return means fillTurnedRect drew nothing, so the case stops before any
        // comparison.
        ASSERT_TRUE(filled);
        int insidePixels = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                uint32_t mine = pixelAt(ours.get(), x, y), theirs = pixelAt(cairos.get(), x, y);
                // Wholly inside pixels must match bit for bit. Every other pixel may differ by at
                // most 18 per channel, just above 255 / 15 = 17.
                if (whollyInside(turn, x, y)) {
                    ++insidePixels;
                    ASSERT_EQ(mine, theirs) << "inside at " << x << "," << y;
                } else {
                    // cairo samples 15 rows of each pixel: a shallow edge may be off by 1/15.
                    ASSERT_LE(channelDifference(mine, theirs), 18) << "edge at " << x << "," << y;
                }
            }
        }
        // Requires at least 101 exact-match pixels per turn, so the exact comparison is never
        // close to vacuous.
        EXPECT_GT(insidePixels, 100);
    }
}

TEST(TurnedRectFillTest, EachPixelIsCoveredByTheExactAreaTheRectangleTakesOfIt) {
    // Opaque white on transparent: the alphas add up to the rectangle's area.
    CairoSurface surface = CairoSurface::createImage(kSide, kSide);
    CairoContext cr(surface.get());
    // turnAbout reads only angle and scale, so the colour in this Turn is left empty.
    turnAbout(cr.get(), {0.7, 1, {}});
    ASSERT_TRUE(fillTurnedRect(cr.get(), kRect, Color::white()));
    cairo_surface_flush(surface.get());
    double area = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Alpha is the top byte, and dividing it by 255 gives each pixel's coverage. The sum
            // should be 20.5 × 15.25 = 312.625 within half a pixel.
            area += (pixelAt(surface.get(), x, y) >> 24) / 255.0;
        }
    }
    EXPECT_NEAR(area, kRect.width() * kRect.height(), 0.5);
}

TEST(TurnedRectFillTest, DrawsOnlyInsideTheClipAndThereExactlyAsWithoutIt) {
    const Turn turn{0.4, 1, Color::colorWithRed(0.3, 0.2, 0.9, 0.7)};
    auto fill = [&](cairo_t* cr) {
        turnAbout(cr, turn);
        EXPECT_TRUE(fillTurnedRect(cr, kRect, turn.color));
    };
    CairoSurface whole = drawn(fill);
    CairoSurface untouched = drawn([](cairo_t*) {});
    // Both clip rectangles lie on whole pixels, so every device pixel is either fully in or fully
    // out of the clip, and the results can be compared exactly.
    const PixelRect clip[] = {{20, 18, 9, 13}, {33, 36, 20, 5}};
    // Both rectangles go into one path before cairo_clip, so the clip is their union.
    CairoSurface clipped = drawn([&](cairo_t* cr) {
        for (const PixelRect& rect : clip) {
            cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
        }
        cairo_clip(cr);
        fill(cr);
    });
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            bool inClip = false;
            for (const PixelRect& rect : clip) {
                inClip |= x >= rect.x && x < rect.x + rect.width && y >= rect.y &&
                          y < rect.y + rect.height;
            }
            // Inside the clip a pixel must equal the unclipped fill; outside it must equal the
            // bare background.
            cairo_surface_t* expected = inClip ? whole.get() : untouched.get();
            ASSERT_EQ(pixelAt(clipped.get(), x, y), pixelAt(expected, x, y)) << x << "," << y;
        }
    }
}

TEST(TurnedRectFillTest, DrawsIntoAGroupAsIntoItsTarget) {
    // On a transparent target, a group painted over it leaves its pixels as they are.
    const Turn turn{1.1, 1, Color::colorWithRed(0.8, 0.1, 0.3, 0.9)};
    // No background is drawn here, so both surfaces start fully transparent.
    auto drawnOnNothing = [](const Draw& draw) {
        CairoSurface surface = CairoSurface::createImage(kSide, kSide);
        CairoContext cr(surface.get());
        draw(cr.get());
        cairo_surface_flush(surface.get());
        return surface;
    };
    CairoSurface direct = drawnOnNothing([&](cairo_t* cr) {
        turnAbout(cr, turn);
        fillTurnedRect(cr, kRect, turn.color);
    });
    CairoSurface grouped = drawnOnNothing([&](cairo_t* cr) {
        // The clip bounds the group, and the fill must reach the group's intermediate surface with
        // the same device positions it would have on the target.
        cairo_rectangle(cr, 12, 10, 40, 44);
        cairo_clip(cr);
        cairo_push_group(cr);
        turnAbout(cr, turn);
        EXPECT_TRUE(fillTurnedRect(cr, kRect, turn.color));
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
    });
    // Only pixels inside the clip are compared, since outside it the group paint writes nothing
    // while the direct fill does.
    for (int y = 10; y < 54; ++y) {
        for (int x = 12; x < 52; ++x) {
            ASSERT_EQ(pixelAt(grouped.get(), x, y), pixelAt(direct.get(), x, y)) << x << "," << y;
        }
    }
}

// Each case sets up something fillTurnedRect must decline: no turn, a right angle, a mirror, an
// operator other than the default, a clip off whole pixels or not axis-aligned, and a rect that is
// huge or not finite. It must return false and leave every byte equal to the background alone, so
// the caller's cairo fill can take over.
TEST(TurnedRectFillTest, LeavesToCairoWhatItDoesNotDrawExactly) {
    struct Case {
        const char* what;
        Draw prepare;
        Rect rect;
    };
    const Case cases[] = {
        {"no turn", [](cairo_t* cr) { cairo_translate(cr, 3.5, 2); }, kRect},
        {"a right angle", [](cairo_t* cr) { cairo_rotate(cr, M_PI / 2); }, kRect},
        {"a mirror", [](cairo_t* cr) { cairo_scale(cr, -1, 2); }, kRect},
        {"another operator",
         [](cairo_t* cr) {
             cairo_rotate(cr, 0.5);
             cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
         },
         kRect},
        {"a clip of part pixels",
         [](cairo_t* cr) {
             cairo_rectangle(cr, 0.5, 0, 30, 30);
             cairo_clip(cr);
             cairo_rotate(cr, 0.5);
         },
         kRect},
        {"a turned clip",
         [](cairo_t* cr) {
             cairo_rotate(cr, 0.5);
             cairo_rectangle(cr, 0, 0, 30, 30);
             cairo_clip(cr);
         },
         kRect},
        {"a huge rectangle", [](cairo_t* cr) { cairo_rotate(cr, 0.5); },
         Rect::make(0, 0, 5000, 10)},
        {"a rectangle not finite", [](cairo_t* cr) { cairo_rotate(cr, 0.5); },
         Rect::make(0, 0, INFINITY, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CairoSurface untouched = drawn([](cairo_t*) {});
        CairoSurface surface = drawn([&](cairo_t* cr) {
            c.prepare(cr);
            EXPECT_FALSE(fillTurnedRect(cr, c.rect, Color::white()));
        });
        // Compares stride × kSide bytes, the whole buffer including any padding at the row ends.
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(surface.get()),
                              cairo_image_surface_get_data(untouched.get()),
                              size_t(cairo_image_surface_get_stride(surface.get())) * kSide),
                  0);
    }
}

// A recording surface has no pixel memory and an A8 image holds only alpha, so both must be
// declined. The recording surface is created unbounded (nullptr extents).
TEST(TurnedRectFillTest, LeavesTargetsOtherThanArgbImagesToCairo) {
    CairoSurface recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    CairoSurface alphaOnly(cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide));
    for (cairo_surface_t* target : {recording.get(), alphaOnly.get()}) {
        CairoContext cr(target);
        cairo_rotate(cr.get(), 0.5);
        EXPECT_FALSE(fillTurnedRect(cr.get(), kRect, Color::white()));
    }
}

}  // namespace
}  // namespace kit
