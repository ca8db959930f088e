// Frame pacing: render requests coalesce into one frame on the next turn, frames follow each
// other every interval while an animation runs and stop when the screen is idle, a stopped pacer
// drops requests, and a pacer hands its source the frames to run.

#include "kit/ui/FramePacer.h"

#include <gtest/gtest.h>

#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TimerFrameSource.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {

// Thirty frames a second; a one-second animation should therefore take about 30 frames.
constexpr double kInterval = 1.0 / 30;

class FramePacerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A ManualClock means time moves only when the test advances the run loop.
        RunLoop::main().resetForTesting(std::make_shared<ManualClock>());
        Application::shared().resetForTesting();
        // Routes the library's render requests to this test's pacer. The previous hooks are saved
        // so TearDown can put them back.
        previousHooks_ = HostHooks::install({.requestRender = [this] { pacer.requestRender(); }});
        window = Window::create(Screen::main().bounds());
        window->makeKeyAndVisible();
        view = View::create(Rect::make(0, 0, 10, 10));
        window->addSubview(view);
        // Settles the screen, so the tests start with no pending change.
        Screen::main().render();
    }
    void TearDown() override {
        HostHooks::install(std::move(previousHooks_));
        Application::shared().resetForTesting();
        RunLoop::main().resetForTesting(std::make_shared<ManualClock>());
    }

    size_t frames = 0;
    // Safe because the pacer, and its timer, die with the test.
    FramePacer pacer{[this] {
                         Screen::main().render();
                         ++frames;
                     },
                     std::make_unique<TimerFrameSource>(kInterval)};
    std::shared_ptr<Window> window;
    std::shared_ptr<View> view;

  private:
    HostHooks previousHooks_;
};

TEST_F(FramePacerTest, ChangesInOneTurnMakeOneFrameAndAnIdleScreenNone) {
    pacer.setRunning(true);
    // Starting the pacer with nothing changed since SetUp's render produces no frame.
    EXPECT_EQ(frames, 0u) << "nothing changed since the last render";
    view->setBackgroundColor(Color::colorWithRed(1, 0, 0, 1));
    view->setCenter({50, 50});
    view->setAlpha(0.5);
    // Advancing by zero runs the pending turn: the three changes made in one turn make one frame.
    RunLoop::main().advance(0);
    EXPECT_EQ(frames, 1u);
    RunLoop::main().advance(60);
    EXPECT_EQ(frames, 1u);
    // After an idle minute no timer is left, so an idle pacer costs nothing.
    EXPECT_EQ(RunLoop::main().scheduledTimerCount(), 0u);
}

TEST_F(FramePacerTest, AnAnimationGetsAFrameEveryIntervalUntilItEnds) {
    pacer.setRunning(true);
    View::beginAnimations("move");
    View::setAnimationDuration(1);
    view->setCenter({100, 100});
    View::commitAnimations();
    RunLoop::main().advance(2);
    // Two seconds cover the one-second animation; at 1/30 s that gives 30 frames, with up to 2
    // more allowed for the first and last.
    EXPECT_GE(frames, 30u);
    EXPECT_LE(frames, 32u);
    const size_t animated = frames;
    RunLoop::main().advance(60);
    EXPECT_EQ(frames, animated);
}

TEST_F(FramePacerTest, AStoppedPacerDropsRequestsAndRendersAPendingChangeWhenStarted) {
    // The pacer is not running yet, so this change's request is dropped and a second of time makes
    // no frame.
    view->setAlpha(0.5);
    RunLoop::main().advance(1);
    EXPECT_EQ(frames, 0u);
    pacer.setRunning(true);
    RunLoop::main().advance(0);
    EXPECT_EQ(frames, 1u) << "the change made while stopped";

    View::beginAnimations("fade");
    View::setAnimationDuration(1);
    view->setAlpha(1);
    View::commitAnimations();
    RunLoop::main().advance(0.5);
    // Stopped halfway through the animation: no more frames and no timers, although the animation
    // has not ended.
    pacer.setRunning(false);
    const size_t whenStopped = frames;
    RunLoop::main().advance(2);
    EXPECT_EQ(frames, whenStopped);
    EXPECT_EQ(RunLoop::main().scheduledTimerCount(), 0u);
}

// A source that runs frames only when the test says so, and counts its starts and stops.
class ManualFrameSource final : public FrameSource {
  public:
    struct Counts {
        int starts = 0;
        int stops = 0;
    };
    explicit ManualFrameSource(Counts& counts) : counts_(counts) {}

    // Keeps the first frame callback it is given; later starts are counted but do not replace the
    // callback held.
    void start(Frame frame) override {
        ++counts_.starts;
        if (!frame_) {
            frame_ = std::move(frame);
        }
    }
    void stop() override {
        ++counts_.stops;
        frame_ = nullptr;
    }
    // Runs one frame; true when the frame asks for another.
    bool runFrame() {
        // Clears the callback when it returns false or none is held, so the next runFrame returns
        // false until start is called again.
        if (frame_ && frame_()) {
            return true;
        }
        frame_ = nullptr;
        return false;
    }

  private:
    Counts& counts_;
    Frame frame_;
};

TEST(FramePacerSourceTest, FramesRunWhileTheScreenNeedsThemAndTheSourceStopsWithThePacer) {
    RunLoop::main().resetForTesting(std::make_shared<ManualClock>());
    Application::shared().resetForTesting();
    Screen::main().render();
    ManualFrameSource::Counts counts;
    int rendered = 0;
    {
        auto owned = std::make_unique<ManualFrameSource>(counts);
        ManualFrameSource& source = *owned;
        // The render function only counts, and never renders the screen, so the screen's need for
        // a render stays set until the test clears it.
        FramePacer pacer([&] { ++rendered; }, std::move(owned));
        pacer.requestRender();
        // Zero starts: the pacer is stopped, so the request never reaches the source.
        EXPECT_EQ(counts.starts, 0) << "stopped: the request is dropped";
        pacer.setRunning(true);
        pacer.requestRender();
        EXPECT_EQ(counts.starts, 1);

        Screen::main().setNeedsRender();
        // The screen still needs a render after the frame, so the frame asks for another.
        EXPECT_TRUE(source.runFrame()) << "this render function leaves the screen changed";
        Screen::main().render();
        EXPECT_FALSE(source.runFrame()) << "rendered: no frame after this one";
        // Each runFrame called the render function once.
        EXPECT_EQ(rendered, 2);
        pacer.setRunning(false);
        EXPECT_EQ(counts.stops, 1);
    }
    // Destroying the pacer stops its source a second time.
    EXPECT_EQ(counts.stops, 2) << "stopped again as the pacer goes";
}

}  // namespace
}  // namespace kit
