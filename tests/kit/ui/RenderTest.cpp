/*
 * Renders views through a headless window fixture and checks individual pixels. It covers
 * backgrounds, alpha, hidden views and transforms, path and arc drawing, gradients, images, the
 * draw cache, flip transitions, absurd sizes, labels, image views and the activity indicator. A
 * second group of tests sets a device scale above 1. It compares what the screen shows with the
 * same drawing code run directly on a surface at that scale, so that content is redrawn in device
 * pixels and not stretched from a scale-1 cache. Helpers at file scope count differing or grey
 * pixels across whole regions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/controls/ActivityIndicator.h"
#include "kit/ui/controls/ImageView.h"
#include "kit/ui/controls/Label.h"
#include "tests/support/HeadlessWindowFixture.h"
#include "tests/support/Pixels.h"

namespace kit {
namespace {

// A view that draws with a callback and counts its draws.
class DrawingView : public View {
  public:
    using Draw = std::function<void(GraphicsContext&, Rect bounds)>;
    // Construction goes through `create`, so every instance is owned by a `shared_ptr`.
    static std::shared_ptr<DrawingView> create(Rect frame, Draw draw) {
        return std::shared_ptr<DrawingView>(new DrawingView(frame, std::move(draw)));
    }
    // Counts each call so that tests can tell a cached picture from a fresh drawing; the callback
    // draws within `bounds()`.
    void drawRect(GraphicsContext& context, Rect) override {
        ++draws;
        draw(context, bounds());
    }
    int draws = 0;

  private:
    DrawingView(Rect frame, Draw draw) : View(frame), draw(std::move(draw)) {}
    Draw draw;
};

const Color kRed = Color::colorWithRed(1, 0, 0, 1);
const Color kBlue = Color::colorWithRed(0, 0, 1, 1);

// Adds a pixel reader and a helper that puts a drawing view into the fixture's window.
class RenderTest : public HeadlessWindowFixture {
  protected:
    // The pixel's colour rounded to steps of 1/255 written as "r,g,b" in 0..255.
    std::string pixel(int x, int y) {
        Color c = host->colorAt(x, y);
        // Rounds to the nearest step with `lround`, so a half-strength channel (127.5) reads as
        // "128".
        auto channel = [](double v) { return std::to_string(int(std::lround(v * 255))); };
        return channel(c.red) + "," + channel(c.green) + "," + channel(c.blue);
    }

    std::shared_ptr<DrawingView> addDrawing(Rect frame, DrawingView::Draw draw) {
        auto view = DrawingView::create(frame, std::move(draw));
        window->addSubview(view);
        return view;
    }
};

// The red view covers x 10…59 and y 20…49. Its right and bottom edges, x 60 and y 50, are outside,
// like the pixels just left of and above it.
TEST_F(RenderTest, ViewBackgroundCoversExactlyItsFrame) {
    auto red = View::create(Rect::make(10, 20, 50, 30));
    red->setBackgroundColor(kRed);
    window->addSubview(red);
    static const struct {
        int x, y;
        const char* expected;
    } probes[] = {
        {.x = 10, .y = 20, .expected = "255,0,0"}, {.x = 59, .y = 49, .expected = "255,0,0"},
        {.x = 60, .y = 20, .expected = "0,0,0"},   {.x = 9, .y = 20, .expected = "0,0,0"},
        {.x = 10, .y = 50, .expected = "0,0,0"},   {.x = 35, .y = 19, .expected = "0,0,0"},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(pixel(p.x, p.y), p.expected);
    }
}

// A host that shows windows in widgets of their own renders one window alone at its frame's
// size and a display's scale, or the screen without some windows.
TEST_F(RenderTest, OneWindowRendersAloneAtAScaleAndTheScreenLeavesOutFilteredWindows) {
    auto banner = Window::create(Rect::make(0, 100, 40, 20));
    auto red = View::create(Rect::make(10, 5, 10, 10));
    red->setBackgroundColor(kRed);
    banner->addSubview(red);
    banner->makeVisible();
    auto below = View::create(Rect::make(0, 0, 320, 480));
    below->setBackgroundColor(kBlue);
    window->addSubview(below);

    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // The banner is 40×20 points, so the image is 40×20 pixels at scale 1 and 80×40 at scale
        // 2, with the device scale recorded on the surface.
        CairoSurface alone = Screen::main().renderWindow(*banner, scale);
        ASSERT_EQ(cairo_image_surface_get_width(alone.get()), int(40 * scale));
        ASSERT_EQ(cairo_image_surface_get_height(alone.get()), int(20 * scale));
        double x = 0, y = 0;
        cairo_surface_get_device_scale(alone.get(), &x, &y);
        EXPECT_EQ(x, scale);
        // Reads one 32-bit ARGB word from a row found by the stride, since rows may be padded past
        // width·4 bytes.
        auto at = [&](int px, int py) {
            const auto* row = cairo_image_surface_get_data(alone.get()) +
                              py * cairo_image_surface_get_stride(alone.get());
            return reinterpret_cast<const uint32_t*>(row)[px];
        };
        // The red view covers banner x 10…19, so x 15 is red. In cairo's premultiplied ARGB32
        // format, opaque red is 0xffff0000.
        EXPECT_EQ(at(int(15 * scale), int(10 * scale)), 0xffff0000u);          // the red view
        // At scale 1 this is banner x 9, just left of the red view. It is transparent because the
        // blue window below is not part of this image.
        EXPECT_EQ(at(int(15 * scale) - int(6 * scale), int(10 * scale)), 0u);  // clear, not blue
        EXPECT_FALSE(Screen::main().needsRender());
    }
    // The filter keeps every window except the banner. Screen pixel (15, 110) lies under the
    // banner's red view at screen x 10…19 and y 105…114, so blue shows through there.
    auto withoutBanner = Screen::main().render([&](const Window& w) { return &w != banner.get(); });
    const auto* row = cairo_image_surface_get_data(withoutBanner.get()) +
                      110 * cairo_image_surface_get_stride(withoutBanner.get());
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[15], 0xff0000ffu);  // blue below, no red
    EXPECT_EQ(pixel(15, 110), "255,0,0");  // the whole screen has the banner
}

// 50% red over black reads 128. A scale of 2 about the view's centre (110, 110) widens it from 20
// to 40 points, covering 90…129, so 95 and 125 are red.
TEST_F(RenderTest, AlphaHiddenAndTransformAreComposed) {
    auto view = View::create(Rect::make(100, 100, 20, 20));
    view->setBackgroundColor(kRed);
    window->addSubview(view);
    view->setAlpha(0.5);
    EXPECT_EQ(pixel(110, 110), "128,0,0");
    view->setAlpha(1);
    view->setTransform(AffineTransform::makeScale(2, 2));
    EXPECT_EQ(pixel(95, 95), "255,0,0");
    EXPECT_EQ(pixel(125, 110), "255,0,0");
    view->setHidden(true);
    EXPECT_EQ(pixel(110, 110), "0,0,0");
}

TEST_F(RenderTest, ArcsRunInYDownCoordinates) {
    // Moves to the centre, draws a half circle from angle 0 to π and closes back to the centre,
    // which fills a half disc.
    auto fillHalfDisc = [](bool clockwise) {
        return [clockwise](GraphicsContext& g, Rect) {
            g.setFillColor(Color::white());
            g.moveToPoint(50, 50);
            g.addArc(50, 50, 20, 0, std::numbers::pi, clockwise);
            g.closePath();
            g.fillPath();
        };
    };
    auto lower = addDrawing(Rect::make(0, 0, 100, 100), fillHalfDisc(false));
    EXPECT_EQ(pixel(50, 60), "255,255,255");  // angles grow clockwise on screen: the lower half
    EXPECT_EQ(pixel(50, 40), "0,0,0");
    lower->removeFromSuperview();
    addDrawing(Rect::make(0, 0, 100, 100), fillHalfDisc(true));
    EXPECT_EQ(pixel(50, 40), "255,255,255");
    EXPECT_EQ(pixel(50, 60), "0,0,0");
}

// The corner circles have their centres 10 in from each corner, for example (20, 20). The pixel
// (11, 11) is about 12.7 from that centre, which is outside the radius, so it stays black.
TEST_F(RenderTest, ArcToPointRoundsCorners) {
    // A rounded rectangle built the way the bevelled image clip is: radius 10 at each corner.
    addDrawing(Rect::make(0, 0, 100, 100), [](GraphicsContext& g, Rect) {
        double l = 10, t = 10, r = 90, b = 90, radius = 10;
        g.moveToPoint(l, t + radius);
        g.addArcToPoint(l, b, l + radius, b, radius);
        g.addArcToPoint(r, b, r, b - radius, radius);
        g.addArcToPoint(r, t, r - radius, t, radius);
        g.addArcToPoint(l, t, l, t + radius, radius);
        g.setFillColor(Color::white());
        g.fillPath();
    });
    EXPECT_EQ(pixel(50, 50), "255,255,255");
    EXPECT_EQ(pixel(11, 50), "255,255,255");  // straight edges reach the rectangle
    EXPECT_EQ(pixel(50, 88), "255,255,255");
    for (auto [x, y] : {std::pair{11, 11}, {88, 11}, {11, 88}, {88, 88}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(pixel(x, y), "0,0,0");  // corners are cut
    }
}

// Red at y 20 to blue at y 40, extended only past the end. Above 20 nothing is drawn, below 40 the
// colour is solid blue, and y 30 is about half red.
TEST_F(RenderTest, GradientExtendsOnlyPastItsEndWhenAsked) {
    addDrawing(Rect::make(0, 0, 100, 100), [](GraphicsContext& g, Rect) {
        g.drawLinearGradient(Gradient{{kRed, kBlue}, {0, 1}}, {0, 20}, {0, 40},
                             GradientDrawsAfterEndLocation);
    });
    EXPECT_EQ(pixel(50, 10), "0,0,0");  // before the start: nothing
    EXPECT_EQ(pixel(50, 80), "0,0,255");
    Color middle = host->colorAt(50, 30);
    EXPECT_NEAR(middle.red, 0.5, 0.05);
}

// The source image is red on top and blue below. `drawImage` keeps that order, and
// `drawImageFlipped` reverses it.
TEST_F(RenderTest, ImagesDrawUprightOrAsRawBitmapsUpsideDown) {
    auto image = Image::render({10, 10}, [](GraphicsContext& g) {
        g.setFillColor(kRed);
        g.fillRect(Rect::make(0, 0, 10, 5));
        g.setFillColor(kBlue);
        g.fillRect(Rect::make(0, 5, 10, 5));
    });
    addDrawing(Rect::make(0, 0, 100, 100), [image](GraphicsContext& g, Rect) {
        g.drawImage(Rect::make(0, 0, 20, 20), *image);
        g.drawImageFlipped(Rect::make(40, 0, 20, 20), *image);
    });
    EXPECT_EQ(pixel(10, 2), "255,0,0");
    EXPECT_EQ(pixel(10, 18), "0,0,255");
    EXPECT_EQ(pixel(50, 2), "0,0,255");
    EXPECT_EQ(pixel(50, 18), "255,0,0");
}

// A second frame with nothing changed reuses the cached drawing. Only `setNeedsDisplay` draws
// again, and moving the view only moves the cached picture: the 50×50 view centred at (100, 100)
// covers that pixel without a third draw.
TEST_F(RenderTest, DrawingIsCachedUntilSetNeedsDisplayAndAnIdleScreenNeedsNoRender) {
    auto view = addDrawing(Rect::make(0, 0, 50, 50), [](GraphicsContext& g, Rect b) {
        g.setFillColor(kRed);
        g.fillRect(b);
    });
    host->renderFrame();
    host->renderFrame();
    EXPECT_EQ(view->draws, 1);
    EXPECT_FALSE(Screen::main().needsRender());
    view->setNeedsDisplay();
    EXPECT_TRUE(Screen::main().needsRender());
    host->renderFrame();
    EXPECT_EQ(view->draws, 2);
    view->setCenter({100, 100});  // moving does not redraw the content
    EXPECT_EQ(pixel(100, 100), "255,0,0");
    EXPECT_EQ(view->draws, 2);
}

TEST_F(RenderTest, FlipTransitionTurnsTheOldPictureAwayThenShowsTheNewOne) {
    auto container = View::create(Rect::make(0, 100, 320, 48));
    auto oldBanner = View::create(Rect::make(0, 0, 320, 48));
    oldBanner->setBackgroundColor(kRed);
    auto newBanner = View::create(Rect::make(0, 0, 320, 48));
    newBanner->setBackgroundColor(kBlue);
    container->addSubview(oldBanner);
    window->addSubview(container);
    // Inside the animation block, the old banner is swapped for the new one in the container. The
    // flip transition then animates between pictures of the container before and after the swap
    // over 0.7 s with a linear curve.
    View::beginAnimations("newVelmoAd");
    View::setAnimationDuration(0.7);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    View::setAnimationTransition(ViewAnimationTransition::FlipFromRight, *container, true);
    container->addSubview(newBanner);
    oldBanner->removeFromSuperview();
    View::commitAnimations();

    // Half width means a picture 160 wide centred at x 160, spanning 80…240, so x 20 is black.
    RunLoop::main().advance(0.175);  // a quarter: the old picture at half width
    EXPECT_EQ(pixel(160, 120), "255,0,0");
    EXPECT_EQ(pixel(20, 120), "0,0,0");
    RunLoop::main().advance(0.35);  // three quarters: the new one at half width
    EXPECT_EQ(pixel(160, 120), "0,0,255");
    EXPECT_EQ(pixel(20, 120), "0,0,0");
    // The total elapsed time is now 0.725 s, past the 0.7 s duration, so the new banner fills the
    // full width.
    RunLoop::main().advance(0.2);
    EXPECT_EQ(pixel(20, 120), "0,0,255");
}

// Each size, including infinity, NaN and a negative size, must render a fill and huge text and
// start a flip without allocating without bound. Images too large to allocate come back null,
// fonts are clamped, and measuring text under an enormous limit still gives a positive width.
TEST_F(RenderTest, AbsurdSizesRenderWithinBoundedMemory) {
    static const double sizes[] = {1e9, 1e300, std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), -5};
    for (double size : sizes) {
        SCOPED_TRACE(size);
        auto huge = addDrawing(Rect::make(0, 0, size, size), [](GraphicsContext& g, Rect b) {
            g.setFillColor(kRed);
            g.fillRect(b);
            drawInRect(g, "text", b, Font::systemFontOfSize(1e12));
        });
        host->renderFrame();
        View::beginAnimations("flip");
        View::setAnimationTransition(ViewAnimationTransition::FlipFromLeft, *huge, true);
        View::commitAnimations();
        // Removes each huge view before the next size is tried, so later sizes are tested alone.
        huge->removeFromSuperview();
    }
    EXPECT_EQ(Image::render({1e9, 1}, [](GraphicsContext&) {}), nullptr);
    EXPECT_EQ(Image::render({5000, 5000}, [](GraphicsContext&) {}), nullptr);
    EXPECT_EQ(Font::systemFontOfSize(1e12).pointSize(), Font::kMaxPointSize);
    EXPECT_GT(sizeWithFont("no wrapping", Font::systemFontOfSize(12), {1e300, 1e300}).width, 0);
}

TEST_F(RenderTest, LabelAndImageViewDrawTheirContent) {
    auto label = Label::create(Rect::make(0, 0, 200, 40));
    label->setBackgroundColor(Color::black());
    label->setTextColor(kRed);
    label->setFont(Font::boldSystemFontOfSize(30));
    label->setText("MMMM");
    window->addSubview(label);
    auto image = Image::render({2, 2}, [](GraphicsContext& g) {
        g.setFillColor(kBlue);
        g.fillRect(Rect::make(0, 0, 2, 2));
    });
    auto imageView = ImageView::createWithImage(image);
    imageView->setFrame(Rect::make(100, 100, 40, 40));
    window->addSubview(imageView);

    host->renderFrame();
    // Counts strongly red pixels in the label's 200×40 area as evidence that the red text was
    // drawn.
    int redPixels = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            redPixels += host->lastFrameColorAt(x, y).red > 0.9;
        }
    }
    EXPECT_GT(redPixels, 100);
    // The image view covers x and y 100…139, so 139 is blue and 140 is black.
    EXPECT_EQ(pixel(139, 139), "0,0,255");
    EXPECT_EQ(pixel(140, 140), "0,0,0");
}

TEST_F(RenderTest, ActivityIndicatorSpinsOnlyWhileAnimating) {
    auto spinner = ActivityIndicator::create(ActivityIndicatorViewStyle::Gray);
    // Expects a 20×20 frame that stays hidden until `startAnimating`.
    EXPECT_EQ(spinner->frame().size, (Size{20, 20}));
    EXPECT_TRUE(spinner->isHidden());
    window->addSubview(spinner);
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    RunLoop::main().advance(0.25);
    EXPECT_EQ(spinner->step(), 3);
    Color spoke = host->colorAt(10, 3);  // the spoke pointing up, grey in the grey style
    EXPECT_NEAR(spoke.red, spoke.blue, 0.01);
    EXPECT_GT(spoke.red, 0.1);
    EXPECT_LT(spoke.red, 0.6);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // After it stops, the test expects no timer left on the main run loop.
    EXPECT_EQ(RunLoop::main().scheduledTimerCount(), 0u);
    spinner->startAnimating();
    std::weak_ptr<ActivityIndicator> weak = spinner;
    spinner->removeFromSuperview();
    // The view has just been removed, so this drops the last strong reference while it is still
    // animating.
    spinner.reset();  // destroyed while animating: its timer goes with it
    EXPECT_TRUE(weak.expired());
    RunLoop::main().advance(1);
    EXPECT_EQ(RunLoop::main().scheduledTimerCount(), 0u);
}

using velmo::test::Pixels;

// A path, a gradient and text: what must come out at device resolution.
void drawShapesAndText(GraphicsContext& g, Rect b) {
    // Clips to the left half for the gradient, then restores the state so that the ellipse and
    // text are not clipped.
    g.saveGState();
    g.clipToRect(Rect::make(0, 0, b.width() / 2, b.height()));
    // The gradient passes an empty list of locations.
    g.drawLinearGradient({{kBlue, Color::white()}, {}}, {0, 0}, {b.width() / 2, b.height()}, 0);
    g.restoreGState();
    g.setFillColor(kRed);
    g.fillEllipseInRect(Rect::make(b.width() / 2, 3, b.width() / 2 - 3, b.height() - 6));
    g.setFillColor(Color::white());
    drawInRect(g, "Sharp at 2x", Rect::make(4, 4, b.width() - 8, 20),
               Font::boldSystemFontOfSize(13));
}

// How many pixels inside `area` (in pixels) differ between two pictures of one size by more
// than `tolerance` in a channel (of 255); -1 when the sizes differ.
long differingIn(const Pixels& a, const Pixels& b, Rect area, int tolerance) {
    // Pixels of different sizes cannot be compared, which is marked by −1.
    if (a.width != b.width || a.height != b.height) {
        return -1;
    }
    long differing = 0;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
        for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
            uint32_t p = a.at(x, y), q = b.at(x, y);
            // Checks all four bytes of each pixel, alpha included, and counts the pixel once at
            // the first channel that differs by more than the tolerance.
            for (int shift = 0; shift < 32; shift += 8) {
                if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > tolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

// Pixels of `area` between dark and light in every channel: the anti-aliased edges of white
// drawing on black.
long greyPixelsIn(const Pixels& picture, Rect area) {
    long grey = 0;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
        for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
            // Uses only the green byte (bits 8–15). For white on black, values strictly between 40
            // and 215 mark partly covered pixels.
            int green = (picture.at(x, y) >> 8) & 0xff;
            grey += green > 40 && green < 215;
        }
    }
    return grey;
}

// The screen at a device scale above 1: views, text, snapshots and images are drawn in device
// pixels (as a drawing made directly at that scale), never as a scale-1 picture stretched.
using ScaleRenderTest = RenderTest;

TEST_F(ScaleRenderTest, TheScreenTakesScalesFromOneToTheMaximumAndRendersDevicePixels) {
    Screen& screen = Screen::main();
    // Each refused value leaves the scale at 1.
    static const double refused[] = {0, 0.5, -2, Screen::kMaxScale + 1,
                                     std::numeric_limits<double>::quiet_NaN()};
    for (double scale : refused) {
        SCOPED_TRACE(scale);
        screen.setScale(scale);
        EXPECT_EQ(screen.scale(), 1);
    }
    host->renderFrame();
    EXPECT_FALSE(screen.needsRender());
    screen.setScale(1.5);
    EXPECT_TRUE(screen.needsRender()) << "a new scale is a new picture";
    // The screen's 320×480 points become 480×720 pixels at scale 1.5, and 640×960 at scale 2
    // below.
    EXPECT_EQ(screen.pixelWidth(), 480);
    EXPECT_EQ(screen.pixelHeight(), 720);
    screen.setScale(2);
    CairoSurface frame = screen.render();
    double scaleX = 0, scaleY = 0;
    cairo_surface_get_device_scale(frame.get(), &scaleX, &scaleY);
    EXPECT_EQ(cairo_image_surface_get_width(frame.get()), 640);
    EXPECT_EQ(cairo_image_surface_get_height(frame.get()), 960);
    EXPECT_EQ(scaleX, 2);
    EXPECT_EQ(scaleY, 2);
}

// The reference draws the same code straight into a 2x surface; the screen goes through its
// view caches, which were first made at scale 1 and must be drawn again, not stretched.
TEST_F(ScaleRenderTest, AtScaleTwoViewsMatchTheirDrawingMadeDirectlyInDevicePixels) {
    const Rect frame = Rect::make(10, 30, 160, 60);
    auto view = addDrawing(frame, drawShapesAndText);
    // The first frame fills the view's cache at scale 1; the scale change must then make the view
    // draw again.
    host->renderFrame();
    Screen::main().setScale(2);
    Pixels shown(host->renderFrame().get());
    EXPECT_EQ(view->draws, 2) << "the scale-1 cache was reused";

    // Builds the reference at scale 2 on a black background. It translates by the frame origin in
    // points and runs the same drawing function with the view's bounds.
    CairoSurface reference = CairoSurface::createImage(640, 960, 2);
    CairoContext cr(reference.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());
    cairo_translate(cr.get(), frame.x(), frame.y());
    GraphicsContext context(cr.get());
    drawShapesAndText(context, view->bounds());
    Pixels expected(reference.get());

    // The view's frame in device pixels is twice its frame in points.
    Rect inPixels = Rect::make(frame.x() * 2, frame.y() * 2, frame.width() * 2, frame.height() * 2);
    EXPECT_EQ(differingIn(shown, expected, inPixels, 2), 0);
    EXPECT_EQ(differingIn(shown, expected, Rect::make(0, 0, 640, 960), 2), 0)
        << "drawn outside the view's place";
}

// A scale-1 picture stretched to twice its size has at least four grey edge pixels for each of
// its own; text drawn at device resolution has about two (edges twice as long, as thin).
TEST_F(ScaleRenderTest, TextEdgesAreSharpAtScaleTwo) {
    auto label = Label::create(Rect::make(0, 100, 320, 40));
    label->setBackgroundColor(Color::black());
    label->setTextColor(Color::white());
    label->setFont(Font::systemFontOfSize(17));
    label->setText("Sharp edges, quickly judged");
    window->addSubview(label);

    // At scale 2 the label's area doubles to (0, 200, 640, 80) in pixels. A stretched scale-1
    // picture would roughly quadruple the grey pixels, so fewer than three times as many points to
    // text drawn at device resolution.
    long greyAtOne = greyPixelsIn(Pixels(host->renderFrame().get()), Rect::make(0, 100, 320, 40));
    Screen::main().setScale(2);
    long greyAtTwo = greyPixelsIn(Pixels(host->renderFrame().get()), Rect::make(0, 200, 640, 80));
    ASSERT_GT(greyAtOne, 50);
    EXPECT_GT(greyAtTwo, greyAtOne);
    EXPECT_LT(greyAtTwo, 3 * greyAtOne) << "the text looks stretched from scale 1";
}

TEST_F(ScaleRenderTest, SnapshotsAndRenderedImagesHoldDevicePixels) {
    Screen::main().setScale(2);
    auto view = addDrawing(Rect::make(0, 0, 30, 20), [](GraphicsContext& g, Rect b) {
        g.setFillColor(kRed);
        g.fillRect(b);
    });
    // A 30×20 view snapshotted at scale 2 is 60×40 pixels; wrapped as an image, it reports 30×20
    // points at scale 2.
    CairoSurface snapshot = ViewRenderer::snapshot(*view, RunLoop::main().now());
    EXPECT_EQ(cairo_image_surface_get_width(snapshot.get()), 60);
    EXPECT_EQ(cairo_image_surface_get_height(snapshot.get()), 40);
    auto picture = Image::withSurface(std::move(snapshot));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (Size{30, 20}));
    EXPECT_EQ(picture->scale(), 2);

    // One device pixel of detail in a two-point image survives being shown.
    auto dot = Image::render(
        {2, 2},
        [](GraphicsContext& g) {
            g.setFillColor(kBlue);
            // Half a point at scale 2 is exactly one device pixel.
            g.fillRect(Rect::make(0, 0, 0.5, 0.5));
        },
        2);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->pixelWidth(), 4);
    EXPECT_EQ(dot->size(), (Size{2, 2}));
    auto dotView = ImageView::createWithImage(dot);
    dotView->setFrame(Rect::make(100, 100, 2, 2));
    window->addSubview(dotView);
    host->renderFrame();
    // The image view at (100, 100) puts the dot at device pixel (200, 200); its neighbours to the
    // right and below must not be blue.
    EXPECT_EQ(host->lastFrameColorAt(200, 200).blue, 1);
    EXPECT_EQ(host->lastFrameColorAt(201, 200).blue, 0);
    EXPECT_EQ(host->lastFrameColorAt(200, 201).blue, 0);
}

// A flip starts from a snapshot of the old picture: at its first moment the screen must look
// exactly as before, which a snapshot at scale 1 would not.
TEST_F(ScaleRenderTest, ATransitionStartsFromASnapshotInDevicePixels) {
    Screen::main().setScale(2);
    auto container = View::create(Rect::make(0, 100, 320, 48));
    window->addSubview(container);
    auto before = DrawingView::create(container->bounds(), drawShapesAndText);
    container->addSubview(before);
    Pixels shownBefore(host->renderFrame().get());

    View::beginAnimations("flip");
    View::setAnimationDuration(0.7);
    View::setAnimationTransition(ViewAnimationTransition::FlipFromRight, *container, true);
    before->removeFromSuperview();
    View::commitAnimations();
    // With a tolerance of 0, the first frame of the flip must match the last frame before it pixel
    // for pixel across the whole 640×960 screen.
    Pixels shownAtStart(host->renderFrame().get());
    EXPECT_EQ(differingIn(shownBefore, shownAtStart, Rect::make(0, 0, 640, 960), 0), 0);
}

}  // namespace
}  // namespace kit
