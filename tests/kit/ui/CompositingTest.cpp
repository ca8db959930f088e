/*
 * Tests that redrawing only the damaged parts of the screen gives the same pixels as drawing
 * everything again. Each test starts from a fixture scene of three overlapping views on a grey
 * window, already rendered once. The tests then change the scene, render only what changed, and
 * compare the result against a full render or against expected damage rectangles. Views count
 * their draws, which lets the tests prove that cached content is reused. Other tests exercise the
 * shared backing store budget directly, including eviction order and redrawing after eviction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/BackingStore.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "tests/support/HeadlessWindowFixture.h"
#include "tests/support/Pixels.h"

namespace kit {
namespace {

// A view that fills its bounds with a colour, with a diagonal line over it, counting its draws.
class CountingView : public View {
  public:
    static std::shared_ptr<CountingView> create(Rect frame, Color color) {
        // The constructor is private, so std::make_shared cannot reach it; create calls new itself
        // and hands the raw pointer to shared_ptr.
        return std::shared_ptr<CountingView>(new CountingView(frame, color));
    }
    // The dirty rect is ignored and the whole bounds are painted each time, so every call adds
    // exactly one to draws.
    void drawRect(GraphicsContext& g, Rect) override {
        ++draws;
        g.setFillColor(color);
        g.fillRect(bounds());
        g.setStrokeColor(Color::white());
        g.moveToPoint(0, 0);
        g.addLineToPoint(bounds().width(), bounds().height());
        g.strokePath();
    }
    Color color;
    // Incremented once per drawRect; the fixture's first render leaves it at 1, which is the
    // baseline the tests compare against.
    int draws = 0;

  private:
    CountingView(Rect frame, Color color) : View(frame), color(color) {}
};

const Color kOpaqueRed = Color::colorWithRed(1, 0, 0, 1);
const Color kGreen = Color::colorWithRed(0, 0.8, 0.2, 1);
// Alpha 0.7 keeps front translucent, so whatever lies under it shows through and must be
// composited correctly.
const Color kSeeThroughBlue = Color::colorWithRed(0.1, 0.2, 1, 0.7);

// Sums the area of each rect in the region; overlapping rects would be counted twice, so a total
// equal to the sum of two separate rects also shows the region holds nothing else.
long areaOf(const Region& region) {
    long area = 0;
    for (const auto& r : region.rects()) {
        // Widened to long before multiplying, so a large width times height cannot overflow int.
        area += long(r.width) * r.height;
    }
    return area;
}

// Overlapping views on a grey window: two drawings, a translucent background with a drawing in it.
struct Scene {
    std::shared_ptr<Window> window;
    std::shared_ptr<CountingView> back, middle, child;
    std::shared_ptr<View> front;
};

class CompositingTest : public HeadlessWindowFixture {
  protected:
    void SetUp() override {
        HeadlessWindowFixture::SetUp();
        window->setBackgroundColor(Color::colorWithWhite(0.3, 1));
        back = CountingView::create(Rect::make(20, 40, 120, 90), kOpaqueRed);
        middle = CountingView::create(Rect::make(60, 80, 100, 100), kGreen);
        front = View::create(Rect::make(100, 60, 80, 60));
        front->setBackgroundColor(kSeeThroughBlue);
        child = CountingView::create(Rect::make(10, 10, 30, 20), kGreen);
        front->addSubview(child);
        // The order of addition sets the stacking: back ends up lowest and front on top, over
        // parts of both others.
        for (const auto& view : std::vector<std::shared_ptr<View>>{back, middle, front}) {
            window->addSubview(view);
        }
        // Aggregate order follows the field order of Scene: window, back, middle, child, front.
        scene = {window, back, middle, child, front};
        // This first render settles the screen, so each test begins with nothing pending and every
        // CountingView at one draw.
        Screen::main().render();
    }
    void TearDown() override {
        // Restores the limit, because some tests shrink it and the budget is shared between tests.
        BackingStoreBudget::shared().setLimit(BackingStoreBudget::kDefaultLimit);
        HeadlessWindowFixture::TearDown();
    }

    // The screen drawn again in full, as a fresh render would.
    velmo::test::Pixels fullRender() {
        // Marks the whole screen damaged, so the following render repaints every pixel and is not
        // limited to recent changes.
        Screen::main().invalidateAll();
        return velmo::test::Pixels(Screen::main().render().get());
    }

    std::shared_ptr<CountingView> back, middle, child;
    std::shared_ptr<View> front;
    Scene scene;
};

TEST_F(CompositingTest, AMovedLayerDamagesItsOldAndNewBoundsOnly) {
    auto moved = View::create(Rect::make(200, 300, 30, 20));
    moved->setBackgroundColor(kOpaqueRed);
    window->addSubview(moved);
    Screen::main().render();
    // The 30x20 view's origin becomes (255-15, 400-10) = (240, 390), which is the after rect
    // below.
    moved->setCenter({255, 400});
    const Region& damage = Screen::main().renderChanges();
    PixelRect before{200, 300, 30, 20}, after{240, 390, 30, 20};
    EXPECT_TRUE(damage.contains(before));
    EXPECT_TRUE(damage.contains(after));
    // The old rect spans x 200–230 and the new one x 240–270, so they do not overlap; a total of
    // 1200 means the damage holds nothing beyond those two rects.
    EXPECT_EQ(areaOf(damage), 2 * 30 * 20);
}

TEST_F(CompositingTest, AnUnchangedScreenMakesNoFrame) {
    uint64_t made = Screen::main().framesMade();
    // Asking for a render with nothing changed must yield no damage and no frame, now or after the
    // run loop turns.
    Screen::main().setNeedsRender();
    EXPECT_TRUE(Screen::main().renderChanges().isEmpty());
    RunLoop::main().advance(1);
    EXPECT_TRUE(Screen::main().renderChanges().isEmpty());
    EXPECT_EQ(Screen::main().framesMade(), made);
    // Still only the draw from SetUp: nothing was repainted.
    EXPECT_EQ(back->draws, 1);
    // A real change must give damage and exactly one new frame.
    middle->setAlpha(0.5);
    EXPECT_FALSE(Screen::main().renderChanges().isEmpty());
    EXPECT_EQ(Screen::main().framesMade(), made + 1);
}

TEST_F(CompositingTest, DrawingOnlyTheDamageGivesTheSamePixelsAsAFullRender) {
    static const struct {
        const char* name;
        std::function<void(Scene&)> change;
    } scenarios[] = {
        {"move",
         [](Scene& t) {
             t.middle->setCenter({150, 200});
         }},
        {"fade", [](Scene& t) { t.front->setAlpha(0.4); }},
        {"invalidate",
         [](Scene& t) {
             t.back->color = kGreen;
             t.back->setNeedsDisplay();
         }},
        {"remove", [](Scene& t) { t.middle->removeFromSuperview(); }},
        {"raise", [](Scene& t) { t.window->bringSubviewToFront(t.back); }},
        {"turn", [](Scene& t) { t.middle->setTransform(AffineTransform::makeRotation(0.3)); }},
        {"clip",
         [](Scene& t) {
             t.front->setClipsToBounds(true);
             t.child->setCenter({70, 50});
         }},
        {"transition",
         [](Scene& t) {
             View::beginAnimations("flip");
             View::setAnimationDuration(1);
             View::setAnimationTransition(ViewAnimationTransition::FlipFromLeft, *t.front, true);
             t.child->removeFromSuperview();
             View::commitAnimations();
             RunLoop::main().advance(0.2);
         }},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Tears down and rebuilds the fixture for each scenario, so every change starts from the
        // same fresh, rendered scene.
        TearDown();
        SetUp();
        scenario.change(scene);
        const Region& damage = Screen::main().renderChanges();
        EXPECT_FALSE(damage.isEmpty());
        velmo::test::Pixels partial(Screen::main().image());
        // The partially redrawn image must match a full repaint pixel for pixel, so any area the
        // change touched but the damage missed shows up as a difference.
        EXPECT_EQ(velmo::test::differingPixels(partial, fullRender()), 0);
    }
}

TEST_F(CompositingTest, AViewComposedElsewhereBetweenFramesKeepsTheScreensDamage) {
    auto elsewhere = CairoSurface::createImage(320, 480);
    CairoContext cr(elsewhere.get());
    Compositor other;
    // A second Compositor draws the same window into an offscreen surface, once before the move
    // and once after.
    other.compose(cr.get(), {window}, RunLoop::main().now(), std::nullopt, nullptr);
    middle->setCenter({150, 200});
    other.compose(cr.get(), {window}, RunLoop::main().now(), std::nullopt, nullptr);
    // Composing elsewhere must not use up the screen's own damage: the main screen still sees the
    // move and redraws correctly.
    EXPECT_FALSE(Screen::main().renderChanges().isEmpty());
    velmo::test::Pixels partial(Screen::main().image());
    EXPECT_EQ(velmo::test::differingPixels(partial, fullRender()), 0);
}

TEST_F(CompositingTest, TransformOnlyAnimationFramesDrawNoContent) {
    // Larger than the screen on every side and half transparent, inserted at the bottom so it sits
    // under all the other views.
    auto large = CountingView::create(Rect::make(-100, -100, 600, 700), kGreen);
    large->setAlpha(0.5);
    window->insertSubviewAt(large, 0);
    auto turn = BasicAnimation::create("transform.rotation.z");
    turn->fromValue = 0.0;
    turn->toValue = 2 * std::numbers::pi;
    turn->duration = 1;
    auto slide = BasicAnimation::create("position.x");
    slide->fromValue = 40.0;
    slide->toValue = 200.0;
    slide->duration = 1;
    auto fade = BasicAnimation::create("opacity");
    fade->fromValue = 1.0;
    fade->toValue = 0.2;
    fade->duration = 1;
    // The three animation objects are shared by all three views, each under its own key.
    for (const auto& view : std::vector<std::shared_ptr<View>>{back, middle, large}) {
        view->layer().addAnimation(turn, "turn");
        view->layer().addAnimation(slide, "slide");
        view->layer().addAnimation(fade, "fade");
    }
    for (int frame = 0; frame < 10; ++frame) {
        RunLoop::main().advance(0.05);
        // Each 0.05 s step of the one-second animations must produce damage.
        EXPECT_FALSE(Screen::main().renderChanges().isEmpty());
    }
    // Rotation, position and opacity change only how cached content is composited, so no view
    // draws after the first time.
    EXPECT_EQ(back->draws, 1);
    EXPECT_EQ(middle->draws, 1);
    EXPECT_EQ(large->draws, 1);
    EXPECT_EQ(
        velmo::test::differingPixels(velmo::test::Pixels(Screen::main().image()), fullRender()), 0);
}

TEST_F(CompositingTest, ContentLargerThanTheScreenIsNotStored) {
    size_t stored = BackingStoreBudget::shared().bytesInUse();
    auto large = CountingView::create(Rect::make(0, 0, 400, 500), kGreen);
    window->addSubview(large);
    Screen::main().render();
    EXPECT_EQ(large->draws, 1);
    // An unchanged byte count shows no backing store was allocated for the oversized view.
    EXPECT_EQ(BackingStoreBudget::shared().bytesInUse(), stored);
    large->setCenter({100, 100});
    Screen::main().render();
    EXPECT_EQ(large->draws, 1);
}

TEST_F(CompositingTest, TheBudgetEvictsTheLeastRecentlyCompositedFirst) {
    auto target = CairoSurface::createImage(1, 1);
    BackingStore first, second, third;
    // Each 50x50 store costs 4 bytes per pixel: 10000 bytes.
    const size_t each = 50 * 50 * 4;
    BackingStoreBudget& budget = BackingStoreBudget::shared();
    budget.setLimit(0);  // evicts the scene's stores
    ASSERT_EQ(budget.bytesInUse(), 0u);
    // The limit of 25000 bytes holds two stores but not three.
    budget.setLimit(2 * each + each / 2);
    budget.resetPeak();
    // The two allocations together use 20000 bytes. Marking first as composited leaves second as
    // the least recently composited.
    ASSERT_TRUE(first.allocate(target.get(), Rect::make(0, 0, 50, 50)));
    ASSERT_TRUE(second.allocate(target.get(), Rect::make(0, 0, 50, 50)));
    first.markComposited();
    // A third store would reach 30000, over the limit, so second is evicted to make room.
    ASSERT_TRUE(third.allocate(target.get(), Rect::make(0, 0, 50, 50)));
    EXPECT_NE(first.surface(), nullptr);
    EXPECT_EQ(second.surface(), nullptr);
    EXPECT_NE(third.surface(), nullptr);
    EXPECT_EQ(budget.bytesInUse(), 2 * each);
    // The peak never went past 20000, so eviction happens before the new store is counted, not
    // after.
    EXPECT_EQ(budget.peakBytes(), 2 * each);
    third.markComposited();
    // first was composited before third, so first is now the oldest and is the one evicted to make
    // room for second.
    ASSERT_TRUE(second.allocate(target.get(), Rect::make(0, 0, 50, 50)));
    EXPECT_EQ(first.surface(), nullptr);
    EXPECT_NE(third.surface(), nullptr);
}

TEST_F(CompositingTest, AnEvictedViewDrawsAgainWhenNextShown) {
    BackingStoreBudget::shared().setLimit(0);  // evicts every store
    EXPECT_EQ(BackingStoreBudget::shared().bytesInUse(), 0u);
    BackingStoreBudget::shared().setLimit(BackingStoreBudget::kDefaultLimit);
    // Moving middle uncovers part of back and shows middle again; with their stores gone, both
    // must redraw.
    middle->setCenter({200, 300});
    Screen::main().render();
    // Two draws: the one from SetUp and the one after eviction.
    EXPECT_EQ(middle->draws, 2);
    EXPECT_EQ(back->draws, 2);
    EXPECT_EQ(
        velmo::test::differingPixels(velmo::test::Pixels(Screen::main().image()), fullRender()), 0);
}

}  // namespace
}  // namespace kit
