/*
 * Checks View geometry, the view tree and the responder chain. The geometry cases derive frame and
 * center from a frame plus an affine transform applied about the centre, while bounds keep the
 * untransformed size with a zero origin. ViewTreeTest builds a window ⊃ outer ⊃ inner tree in
 * SetUp, and its loops call SetUp again so each case starts from that tree rather than from the
 * previous case's changes. The later tests cover point and rect conversion, hit testing, subview
 * order, tags, autoresizing, touches forwarded through nextResponder, and a controller's lazily
 * loaded view.
 */
#include "kit/ui/View.h"

#include <gtest/gtest.h>

#include <numbers>

#include "kit/core/RunLoop.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {

// A rotation by pi/2 leaves tiny floating-point residues, so rectangles are compared component by
// component within a tolerance.
void expectRectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(ViewGeometryTest, FrameBoundsCenterAndTransformStayConsistent) {
    static const struct {
        const char* name;
        Rect frame;
        AffineTransform transform = {};
        Rect expectedFrame;
        Point expectedCenter;
    } cases[] = {
        {.name = "plain",
         .frame = Rect::make(10, 20, 100, 50),
         .expectedFrame = Rect::make(10, 20, 100, 50),
         .expectedCenter = {60, 45}},
        {.name = "negative size",
         .frame = Rect::make(110, 70, -100, -50),
         .expectedFrame = Rect::make(10, 20, 100, 50),
         .expectedCenter = {60, 45}},
        {.name = "scaled about the centre",
         .frame = Rect::make(10, 20, 100, 50),
         .transform = AffineTransform::makeScale(2, 2),
         .expectedFrame = Rect::make(-40, -5, 200, 100),
         .expectedCenter = {60, 45}},
        {.name = "quarter turn",
         .frame = Rect::make(0, 0, 100, 50),
         .transform = AffineTransform::makeRotation(std::numbers::pi / 2),
         .expectedFrame = Rect::make(25, -25, 50, 100),
         .expectedCenter = {50, 25}},
        {.name = "translated",
         .frame = Rect::make(0, 0, 10, 10),
         .transform = AffineTransform::makeTranslation(5, 7),
         .expectedFrame = Rect::make(5, 7, 10, 10),
         .expectedCenter = {5, 5}},
    };
    // Worked cases: the negative size (110,70,-100,-50) is standardized to (10,20,100,50); scaling
    // by 2 about the centre (60,45) gives 200×100 at (-40,-5); a quarter turn of 100×50 about
    // (50,25) gives 50×100 at (25,-25); the translation moves the frame by (5,7) but center stays
    // at (5,5).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = View::create(c.frame);
        view->setTransform(c.transform);
        expectRectNear(view->frame(), c.expectedFrame);
        EXPECT_EQ(view->center(), c.expectedCenter);
        // Bounds keep the standardized, untransformed size whatever the transform is.
        EXPECT_EQ(view->bounds().size, c.frame.standardized().size);
        EXPECT_EQ(view->bounds().origin, (Point{0, 0}));
    }
}

TEST(ViewGeometryTest, SettingBoundsOrCenterKeepsTheOther) {
    auto view = View::create(Rect::make(0, 0, 100, 100));
    // Changing bounds keeps center at (50,50), so the frame becomes (50-25, 50-30, 50, 60). Moving
    // the center afterwards shifts only the frame and leaves the bounds origin (10,10) alone.
    view->setBounds(Rect::make(10, 10, 50, 60));
    EXPECT_EQ(view->center(), (Point{50, 50}));
    EXPECT_EQ(view->frame(), Rect::make(25, 20, 50, 60));
    view->setCenter({0, 0});
    EXPECT_EQ(view->frame(), Rect::make(-25, -30, 50, 60));
    EXPECT_EQ(view->bounds(), Rect::make(10, 10, 50, 60));
}

class ViewTreeTest : public ::testing::Test {
  protected:
    // window (0,0,320,480) ⊃ outer (20,40,200,200, bounds origin 10,10) ⊃ inner (30,30,50,50)
    void SetUp() override {
        window = Window::create(Rect::make(0, 0, 320, 480));
        outer = View::create(Rect::make(20, 40, 200, 200));
        outer->setBounds(Rect::make(10, 10, 200, 200));
        inner = View::create(Rect::make(30, 30, 50, 50));
        window->addSubview(outer);
        outer->addSubview(inner);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<View> outer, inner;
};

TEST_F(ViewTreeTest, ConvertsPointsAndRectsBetweenViews) {
    static const struct {
        const char* name;
        Point point;
        Point inWindow;
    } cases[] = {
        {.name = "origin", .point = {0, 0}, .inWindow = {40, 60}},
        {.name = "inside", .point = {10, 5}, .inWindow = {50, 65}},
        {.name = "outside", .point = {-40, -60}, .inWindow = {0, 0}},
    };
    // inner's origin reaches the window as its frame origin (30,30), minus outer's bounds origin
    // (10,10), plus outer's frame origin (20,40), giving (40,60). A nullptr target means the
    // window, matching window.get().
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inner->convertPointToView(c.point, nullptr), c.inWindow);
        EXPECT_EQ(inner->convertPointFromView(c.inWindow, nullptr), c.point);
        EXPECT_EQ(inner->convertPointToView(c.point, window.get()), c.inWindow);
        EXPECT_EQ(window->convertPointFromView(c.point, inner.get()), c.inWindow);
    }
    EXPECT_EQ(inner->convertRectToView(Rect::make(0, 0, 50, 50), outer.get()),
              Rect::make(30, 30, 50, 50));
    // The host of the ad view covers itself exactly: its frame, converted from its superview.
    EXPECT_EQ(inner->convertRectFromView(inner->frame(), outer.get()), inner->bounds());
    // After scaling outer by 2 about its centre (120,140), inner's origin lies (-80,-80) from
    // outer's bounds centre (110,110); scaled, that is (-160,-160), giving (-40,-20). A 10×10 rect
    // doubles in size.
    outer->setTransform(AffineTransform::makeScale(2, 2));
    EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (Point{-40, -20}));
    EXPECT_EQ(inner->convertRectToView(Rect::make(0, 0, 10, 10), nullptr),
              Rect::make(-40, -20, 20, 20));
}

TEST_F(ViewTreeTest, HitTestingSkipsHiddenTransparentAndNonInteractiveViews) {
    static const struct {
        const char* name;
        std::function<void(View& outer, View& inner)> change;
        Point windowPoint;
        const char* expected;  // "inner", "outer", "window" or "none"
    } cases[] = {
        {.name = "deepest",
         .change = [](View&, View&) {},
         .windowPoint = {50, 65},
         .expected = "inner"},
        {.name = "right edge is outside",
         .change = [](View&, View&) {},
         .windowPoint = {90, 65},
         .expected = "outer"},
        {.name = "left edge is inside",
         .change = [](View&, View&) {},
         .windowPoint = {40, 60},
         .expected = "inner"},
        {.name = "outside everything",
         .change = [](View&, View&) {},
         .windowPoint = {5, 5},
         .expected = "window"},
        {.name = "inner hidden",
         .change = [](View&, View& in) { in.setHidden(true); },
         .windowPoint = {50, 65},
         .expected = "outer"},
        {.name = "inner alpha below 0.01",
         .change = [](View&, View& in) { in.setAlpha(0.009); },
         .windowPoint = {50, 65},
         .expected = "outer"},
        {.name = "inner alpha at 0.01",
         .change = [](View&, View& in) { in.setAlpha(0.01); },
         .windowPoint = {50, 65},
         .expected = "inner"},
        {.name = "inner not interactive",
         .change = [](View&, View& in) { in.setUserInteractionEnabled(false); },
         .windowPoint = {50, 65},
         .expected = "outer"},
        {.name = "outer not interactive hides its subtree",
         .change = [](View& out, View&) { out.setUserInteractionEnabled(false); },
         .windowPoint = {50, 65},
         .expected = "window"},
        {.name = "subview outside its superview is not hit",
         .change =
             [](View&, View& in) {
                 in.setCenter({300, 300});
             },
         .windowPoint = {310, 330},
         .expected = "window"},
    };
    // inner covers window x 40 to 90 and y 60 to 110, with the left and top edges in and the right
    // edge out. alpha 0.01 still hits and 0.009 does not. In the last case inner is centred at
    // (300,300) of outer's bounds, which holds window (310,330) but lies outside outer's 20..220 ×
    // 40..240, so outer never reaches it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.change(*outer, *inner);
        auto hit = window->hitTest(c.windowPoint);
        std::string name = hit == inner    ? "inner"
                           : hit == outer  ? "outer"
                           : hit == window ? "window"
                                           : "none";
        EXPECT_EQ(name, c.expected);
    }
}

TEST_F(ViewTreeTest, FrontmostSubviewWins) {
    auto front = View::create(Rect::make(30, 30, 50, 50));
    outer->addSubview(front);
    // front was added last, so it is frontmost and wins the shared point; re-adding inner moves it
    // to the end of subviews without a duplicate.
    EXPECT_EQ(window->hitTest({50, 65}), front);
    outer->addSubview(inner);  // re-adding brings it to the front, still once
    EXPECT_EQ(window->hitTest({50, 65}), inner);
    EXPECT_EQ(std::count(outer->subviews().begin(), outer->subviews().end(), inner), 1);
}

TEST_F(ViewTreeTest, HierarchyChanges) {
    EXPECT_EQ(inner->window(), window);
    EXPECT_EQ(inner->superview(), outer);
    // outer is an ancestor of inner, so the call is ignored and outer stays under window.
    inner->addSubview(outer);  // an ancestor cannot become a subview
    EXPECT_EQ(outer->superview(), window);
    window->addSubview(inner);  // moving takes it out of its old superview
    EXPECT_TRUE(outer->subviews().empty());
    EXPECT_EQ(inner->superview(), window);
    inner->removeFromSuperview();
    EXPECT_EQ(inner->superview(), nullptr);
    EXPECT_EQ(inner->window(), nullptr);
}

TEST_F(ViewTreeTest, ViewWithTagSearchesSelfFirstThenDepthFirst) {
    auto sibling = View::create();
    outer->setTag(1);
    inner->setTag(2);
    sibling->setTag(2);
    window->addSubview(sibling);
    // Depth-first: outer's subtree, which holds inner, is searched before the later sibling. The
    // window matches tag 0 itself, and the search never goes up to ancestors.
    EXPECT_EQ(window->viewWithTag(2), inner);
    EXPECT_EQ(outer->viewWithTag(1), outer);
    EXPECT_EQ(window->viewWithTag(0), window);
    EXPECT_EQ(inner->viewWithTag(1), nullptr);
}

TEST_F(ViewTreeTest, AutoresizingFollowsTheMask) {
    static const struct {
        unsigned mask;
        Rect expected;
    } cases[] = {
        {AutoresizingNone, Rect::make(30, 30, 50, 50)},
        {FlexibleWidth, Rect::make(30, 30, 150, 50)},
        {FlexibleLeftMargin, Rect::make(130, 30, 50, 50)},
        {FlexibleLeftMargin | FlexibleRightMargin, Rect::make(30 + 100 * 30.0 / 150, 30, 50, 50)},
        {FlexibleHeight | FlexibleTopMargin,
         Rect::make(30, 30 + 50 * 30.0 / 80, 50, 50 + 50 * 50.0 / 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        SetUp();
        inner->setAutoresizingMask(c.mask);
        // outer grows from 200×200 to 300×250, adding 100 of width and 50 of height; inner's
        // margins are 30 left, 120 right and 30 top. A flexible width takes all 100; flexible left
        // and right margins share it 30:120, so the left gets 20; a flexible top and height share
        // 50 as 30:50, giving 18.75 and 31.25.
        outer->setFrame(Rect::make(20, 40, 300, 250));
        expectRectNear(inner->frame(), c.expected);
    }
}

// Records the touches that reach it, optionally passing them on.
class RecordingView : public View {
  public:
    static std::shared_ptr<RecordingView> create(Rect frame, bool passOn) {
        // Built with new because the constructor is private, where std::make_shared cannot reach
        // it.
        return std::shared_ptr<RecordingView>(new RecordingView(frame, passOn));
    }
    void touchesBegan(const std::vector<Touch>& touches) override {
        // Records the location in this view's own coordinates; the base call passes the touches
        // on, and skipping it ends the chain here.
        began.push_back(touches.front().locationInView(*this));
        if (passOn) {
            View::touchesBegan(touches);
        }
    }
    std::vector<Point> began;
    bool passOn;

  private:
    RecordingView(Rect frame, bool passOn) : View(frame), passOn(passOn) {}
};

class RecordingController : public ViewController {
  public:
    static std::shared_ptr<RecordingController> create() {
        return std::shared_ptr<RecordingController>(new RecordingController);
    }
    void touchesBegan(const std::vector<Touch>& touches) override {
        ++began;
        // Counts the touch, then lets the base class forward it along the chain.
        ViewController::touchesBegan(touches);
    }
    int began = 0;
};

TEST(ResponderChainTest, UnhandledTouchesTravelThroughControllerAndSuperviews) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    auto top = RecordingView::create(Rect::make(0, 0, 320, 480), false);
    auto controller = RecordingController::create();
    auto controlled = RecordingView::create(Rect::make(10, 10, 100, 100), true);
    controller->setView(controlled);
    auto leaf = View::create(Rect::make(5, 5, 20, 20));
    window->addSubview(top);
    top->addSubview(controlled);
    controlled->addSubview(leaf);

    // A view owned by a controller answers with that controller, and the controller answers with
    // the view's superview.
    EXPECT_EQ(leaf->nextResponder(), controlled);
    EXPECT_EQ(controlled->nextResponder(), controller);
    EXPECT_EQ(controller->nextResponder(), top);

    // leaf passes the touch on to controlled, which sees window (20,20) as (10,10) because its
    // frame starts at (10,10), and passes it on. The controller counts it, then top records
    // (20,20) and stops the chain.
    Touch touch{{20, 20}, {20, 20}, 1, 0, TouchPhase::Began, leaf};
    leaf->touchesBegan({touch});
    EXPECT_EQ(controlled->began, (std::vector<Point>{{10, 10}}));
    EXPECT_EQ(controller->began, 1);
    EXPECT_EQ(top->began, (std::vector<Point>{{20, 20}}));
}

TEST(ViewControllerTest, LoadsItsViewOnceOnFirstUseAndDropsItOffScreenOnMemoryWarning) {
    auto controller = ViewController::create();
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    // The lazily created default view has this frame; the second view() call returns the same
    // object, so loading happens once.
    EXPECT_EQ(view->frame(), Rect::make(0, 20, 320, 460));
    EXPECT_EQ(controller->view(), view);
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->addSubview(view);
    // While the view has a superview the warning keeps it; once it is removed, the next warning
    // unloads it.
    controller->didReceiveMemoryWarning();
    EXPECT_TRUE(controller->isViewLoaded());
    view->removeFromSuperview();
    controller->didReceiveMemoryWarning();
    EXPECT_FALSE(controller->isViewLoaded());
}

}  // namespace
}  // namespace kit
