// Pixels of flex element views and of a built flex ad on the headless host.

#include <gtest/gtest.h>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/flex/VelmoGradientView.h"
#include "adclient/flex/VelmoImageView.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Window.h"
#include "tests/adclient/flex/FlexTestSupport.h"
#include "tests/support/BannerTestSupport.h"

namespace velmo {

namespace {

const kit::Color kRed = kit::Color::colorWithRed(1, 0, 0, 1);
const kit::Color kBlue = kit::Color::colorWithRed(0, 0, 1, 1);
const kit::Color kDark = kit::Color::colorWithWhite(0.4, 1);
const kit::Color kLight = kit::Color::colorWithWhite(0.937, 1);

void expectColor(const PngPicture& picture, int x, int y, const kit::Color& expected) {
    kit::Color seen = picture.at(x, y);
    EXPECT_TRUE(nearlyEqual(seen, expected, 2.5 / 255))
        << "at " << x << "," << y << ": " << describe(seen) << " instead of " << describe(expected);
}

class VelmoFlexDrawingTest : public ::testing::Test {
  protected:
    void SetUp() override { kit::RunLoop::main().resetForTesting(clock); }
    void TearDown() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    std::shared_ptr<VelmoImageView> image(kit::Rect frame) {
        // Red above blue, so an upside-down picture shows.
        auto picture = kit::Image::render({1, 2}, [](kit::GraphicsContext& context) {
            context.setFillColor(kRed);
            context.fillRect(kit::Rect::make(0, 0, 1, 1));
            context.setFillColor(kBlue);
            context.fillRect(kit::Rect::make(0, 1, 1, 1));
        });
        auto view = VelmoImageView::create(frame);
        view->setImage(picture);
        return view;
    }

    std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
};

TEST_F(VelmoFlexDrawingTest, AGradientReachesItsBaseColourAtTheEndPoint) {
    auto gradient = VelmoGradientView::create(kit::Rect::make(0, 0, 320, 48), kBlue, 0.5f, 0.4375f);
    auto picture = PngPicture::ofView(*gradient);
    // The first row's centre lies half a point into the 21-point ramp from alpha 0.5 to 1.
    double alpha = 0.5 + 0.5 * (0.5 / (0.4375 * 48));
    expectColor(picture, 160, 0, kit::Color::colorWithRed(1 - alpha, 1 - alpha, 1, 1));
    for (int y : {21, 30, 47}) {
        expectColor(picture, 160, y, kBlue);
    }
    EXPECT_GT(picture.at(160, 10).red, 0.1);
}

TEST_F(VelmoFlexDrawingTest, AnImageIsDrawnUprightAndStretched) {
    auto view = image(kit::Rect::make(0, 0, 100, 40));
    auto picture = PngPicture::ofView(*view);
    expectColor(picture, 5, 5, kRed);
    expectColor(picture, 95, 5, kRed);
    expectColor(picture, 5, 35, kBlue);
    expectColor(picture, 95, 35, kBlue);
}

TEST_F(VelmoFlexDrawingTest, ABevelIsDarkTopLeftLightBottomRightAndMeetsAtTheFraction) {
    static const struct {
        float meetingPoint;
        kit::Color topRight, bottomLeft;
    } cases[] = {
        {0.5f, kDark, kLight},  // the diagonal point of each mixed corner is where they meet
        {0.0f, kLight, kDark},
        {1.0f, kDark, kLight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meetingPoint);
        auto view = image(kit::Rect::make(0, 0, 60, 60));
        view->setBeveled(true);
        view->setBevelWidth(4);
        view->setBevelRadius(6);
        view->setBevelCornerMeetingPoint(c.meetingPoint);
        view->setBevelDarkColor(kDark);
        view->setBevelLightColor(kLight);
        auto picture = PngPicture::ofView(*view);
        expectColor(picture, 30, 1, kDark);
        expectColor(picture, 1, 30, kDark);
        expectColor(picture, 30, 58, kLight);
        expectColor(picture, 58, 30, kLight);
        expectColor(picture, 30, 10, kRed);
        expectColor(picture, 30, 50, kBlue);
        // Just past the diagonal of each mixed corner, towards its second half.
        if (c.meetingPoint != 0.5f) {
            expectColor(picture, 56, 3, c.topRight);
            expectColor(picture, 3, 56, c.bottomLeft);
        }
    }
}

TEST_F(VelmoFlexDrawingTest, ABuiltAdAnimatesOnTheHeadlessHost) {
    headless::HeadlessHost host;
    auto recorder = std::make_shared<FlexRecorder>();
    auto ad = VelmoFlexAd::create(json(R"({"v": [
        {"t": "P", "f": [0, 0, 320, 48], "bgc": [1, 1, 1, 1]},
        {"t": "P", "f": [0, 0, 40, 48], "bgc": [1, 0, 0, 1],
         "a": [{"t": "B", "kp": "position.x", "vt": "F", "fv": 20, "tv": 300, "d": 1,
                "fm": "f", "roc": 0}],
         "ag": {"fm": "f", "roc": 0}},
        {"t": "P", "f": [0, 0, 1, 1], "bgc": [0, 0, 1, 1],
         "a": [{"t": "K", "kp": "bounds", "vt": "R", "vs": [[0,0,1,1],[0,0,80,20],[0,0,1,1]],
                "kt": [0, 0.25, 1], "d": 2}]}]})"),
                                  recorder, std::weak_ptr<VelmoDelegate>(),
                                  kit::Rect::make(0, 0, 320, 48), nullptr);
    ASSERT_EQ(recorder->loads, 1);
    auto window = kit::Window::create(kit::Rect::make(0, 0, 320, 480));
    window->addSubview(ad->containerView());
    window->makeKeyAndVisible();
    host.renderFrame();  // the first draw starts the animations
    kit::RunLoop::main().advance(0.25);
    // The red block has moved a quarter of the way: its centre at 20 + 70 = 90.
    EXPECT_TRUE(nearlyEqual(host.colorAt(90, 24), kRed));
    EXPECT_TRUE(nearlyEqual(host.colorAt(40, 24), kit::Color::white()));
    // The blue block grows about its centre (0.5, 0.5) towards 80 × 20, reached at 0.5 s and
    // left again until 2 s: half way there now (40.5 wide), a third of the way back at 1 s.
    EXPECT_TRUE(nearlyEqual(host.lastFrameColorAt(15, 3), kBlue));
    EXPECT_FALSE(nearlyEqual(host.lastFrameColorAt(25, 3), kBlue));
    kit::RunLoop::main().advance(0.75);
    EXPECT_TRUE(nearlyEqual(host.colorAt(300, 24), kRed));
    EXPECT_TRUE(nearlyEqual(host.colorAt(90, 24), kit::Color::white()));
    EXPECT_TRUE(nearlyEqual(host.lastFrameColorAt(25, 3), kBlue));
    EXPECT_FALSE(nearlyEqual(host.lastFrameColorAt(30, 3), kBlue));
}

}  // namespace

}  // namespace velmo
