// The run loop's backend seam, proved with a backend that waits for nothing: it reads what the
// loop asks it to watch and when work falls due, and dispatches the readiness a test scripts,
// as a toolkit's main loop would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "kit/core/RunLoop.h"

namespace kit {
namespace {

// A clock that reads as a real one (timers fire by the time it shows) but moves only when told.
class SteppedClock final : public Clock {
  public:
    double now() const override { return now_; }
    double secondsSince1970() const override { return now_; }
    double now_ = 100;
};

class ScriptedBackend final : public RunLoopBackend {
  public:
    void runOnce(RunLoop& loop, double) override {
        ++turns;
        loop.dispatch(nextReady);
        nextReady.clear();
    }
    // Runs "its own" main loop, as a toolkit's would, until `stop`.
    void run(RunLoop& loop) override {
        quit = false;
        while (!quit) {
            runOnce(loop, 0);
        }
    }
    void stop() override { quit = true; }

    std::vector<ReadyDescriptor> nextReady;
    int turns = 0;
    bool quit = false;
};

class RunLoopBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock = std::make_shared<SteppedClock>();
        loop().resetForTesting(clock);
        auto installed = std::make_unique<ScriptedBackend>();
        backend = installed.get();
        loop().setBackend(std::move(installed));
    }
    void TearDown() override {
        loop().setBackend(nullptr);
        loop().resetForTesting(std::make_shared<ManualClock>());
    }
    RunLoop& loop() { return RunLoop::main(); }

    std::shared_ptr<SteppedClock> clock;
    ScriptedBackend* backend = nullptr;
};

TEST_F(RunLoopBackendTest, DescriptorsAreTheWakeUpDescriptorThenEveryWatch) {
    auto reader = loop().watch(40, FdEvents::Read, [](unsigned) {});
    auto writer = loop().watch(41, FdEvents::Write, [](unsigned) {});
    auto descriptors = loop().watchedDescriptors();
    ASSERT_EQ(descriptors.size(), 3u);
    EXPECT_EQ(descriptors[0].events, FdEvents::Read);
    EXPECT_EQ(descriptors[1].fd, 40);
    EXPECT_EQ(descriptors[2].events, FdEvents::Write);

    loop().updateWatch(writer, FdEvents::ReadWrite);
    loop().unwatch(reader);
    descriptors = loop().watchedDescriptors();
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_EQ(descriptors[1].fd, 41);
    EXPECT_EQ(descriptors[1].events, FdEvents::ReadWrite);
}

TEST_F(RunLoopBackendTest, NextWorkIsThePostedTasksOrTheNextTimer) {
    EXPECT_EQ(loop().secondsUntilNextWork(), std::nullopt);  // only a descriptor can wake it
    auto timer = loop().callAfter(5, [] {});
    loop().callAfter(9, [] {});
    EXPECT_EQ(loop().secondsUntilNextWork(), 5.0);
    clock->now_ += 7;
    EXPECT_EQ(loop().secondsUntilNextWork(), 0.0);  // overdue
    timer->invalidate();
    EXPECT_EQ(loop().secondsUntilNextWork(), 2.0);
    loop().post([] {});
    EXPECT_EQ(loop().secondsUntilNextWork(), 0.0);

    loop().resetForTesting(std::make_shared<ManualClock>());
    loop().callAfter(5, [] {});
    EXPECT_EQ(loop().secondsUntilNextWork(), std::nullopt);  // virtual time fires in advance()
}

TEST_F(RunLoopBackendTest, DispatchRunsReadyWatchesThenTasksThenDueTimersThenEndsTheTurn) {
    std::vector<std::string> calls;
    loop().watch(40, FdEvents::ReadWrite,
                 [&](unsigned events) { calls.push_back("fd40:" + std::to_string(events)); });
    loop().watch(41, FdEvents::Read, [&](unsigned) { calls.push_back("fd41"); });
    loop().watch(42, FdEvents::Read,
                 [&](unsigned events) { calls.push_back("fd42:" + std::to_string(events)); });
    loop().callAfter(1, [&] { calls.push_back("due timer"); });
    loop().callAfter(3, [&] { calls.push_back("later timer"); });
    loop().post([&] { calls.push_back("task"); });
    auto kept = std::make_shared<int>();
    std::weak_ptr<int> watchKept = kept;
    loop().keepAliveUntilEndOfTurn(std::move(kept));
    clock->now_ += 2;

    // fd 42 is only writable, which its watch does not wait for; an error on fd 40 is both.
    const ReadyDescriptor ready[] = {{40, 3}, {42, unsigned(FdEvents::Write)}};
    loop().dispatch(ready);
    EXPECT_EQ(calls, (std::vector<std::string>{"fd40:3", "task", "due timer"}));
    EXPECT_TRUE(watchKept.expired());
}

TEST_F(RunLoopBackendTest, DispatchCallsOnlyWatchesThatExistedWhenTheTurnBegan) {
    std::vector<std::string> calls;
    RunLoop::WatchId second = 0;
    loop().watch(40, FdEvents::Read, [&](unsigned) {
        calls.push_back("first");
        // The second watch's descriptor was closed; its number comes back for a new one.
        loop().unwatch(second);
        loop().watch(41, FdEvents::Read, [&](unsigned) { calls.push_back("reused"); });
    });
    second = loop().watch(41, FdEvents::Read, [&](unsigned) { calls.push_back("second"); });
    const ReadyDescriptor ready[] = {{40, 1}, {41, 1}};
    loop().dispatch(ready);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST_F(RunLoopBackendTest, RunAndStopGoThroughTheBackend) {
    int fired = 0;
    loop().callAfter(0, [&] {
        ++fired;
        loop().stop();
    });
    loop().run();  // returns only because stop() reached the backend's own loop
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(backend->quit);
    EXPECT_FALSE(loop().runOnce(10));  // stopped: no turn
    EXPECT_EQ(backend->turns, 1);
}

TEST_F(RunLoopBackendTest, AdvanceTurnsTheBackendWithoutWaiting) {
    loop().resetForTesting(std::make_shared<ManualClock>());
    int ready = 0;
    loop().watch(40, FdEvents::Read, [&](unsigned) { ++ready; });
    backend->nextReady = {{40, 1}};
    bool fired = false;
    loop().callAfter(2, [&] { fired = true; });
    loop().advance(3);
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(fired);
    EXPECT_GE(backend->turns, 2);
}

TEST_F(RunLoopBackendTest, TheDefaultBackendIsPollAndComesBack) {
    auto fake = loop().setBackend(nullptr);
    EXPECT_EQ(fake.get(), backend);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    unsigned seen = 0;
    loop().watch(fds[0], FdEvents::Read, [&](unsigned events) { seen = events; });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop().runOnce(60);  // the descriptor is ready: poll returns at once
    EXPECT_EQ(seen, unsigned(FdEvents::Read));
    loop().resetForTesting(std::make_shared<ManualClock>());
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace kit
