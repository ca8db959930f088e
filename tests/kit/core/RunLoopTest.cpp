/*
 * Drives the process-wide main RunLoop through a manual clock to check its timers, posted tasks,
 * kept-alive objects and turn observers. Each test starts from and leaves behind a loop reset with
 * a fresh ManualClock, so time starts at zero and nothing carries over between tests. advance
 * moves the loop's time forward and runs the work that falls due. dispatch runs a single turn.
 * Assertions then read back the loop's now, its timer count or what the callbacks recorded.
 */
#include "kit/core/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace kit {
namespace {

class RunLoopTest : public ::testing::Test {
  protected:
    // Resetting both before and after each test keeps the shared main loop from carrying timers,
    // tasks or observers from one test into the next.
    void SetUp() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }
    void TearDown() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }
    RunLoop& loop() { return RunLoop::main(); }
};

TEST_F(RunLoopTest, TimersFireInDueOrderAtTheirDueTimes) {
    std::vector<std::pair<int, double>> fired;
    // record(id) builds a callback that logs its id with the loop time at which it fired; id is
    // captured by value so each timer keeps its own number.
    auto record = [&](int id) { return [&, id](Timer&) { fired.push_back({id, loop().now()}); }; };
    auto late = Timer::scheduled(3, TimerMode::OneShot, record(3));
    auto early = Timer::scheduled(1, TimerMode::OneShot, record(1));
    auto sameAsEarly = Timer::scheduled(1, TimerMode::OneShot, record(2));
    // Timers are due at 1, 1 and 3, so advancing to time 2 fires only the two due at 1, and of
    // that equal pair the one scheduled first fires first.
    loop().advance(2);
    EXPECT_EQ(fired, (std::vector<std::pair<int, double>>{{1, 1.0}, {2, 1.0}}));
    // Advancing 5 more moves the clock to 7, yet the timer due at 3 records 3.0: each callback
    // runs with the loop time set to its own due time, not the end of the advance.
    loop().advance(5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], (std::pair<int, double>{3, 3.0}));
    EXPECT_DOUBLE_EQ(loop().now(), 7);
    // A one-shot timer is no longer valid once it has fired.
    EXPECT_FALSE(late->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilInvalidatedInsideItsCallback) {
    std::vector<double> ticks;
    auto timer = Timer::scheduled(20, TimerMode::Repeating, [&](Timer& self) {
        ticks.push_back(loop().now());
        if (ticks.size() == 3) {
            self.invalidate();
        }
    });
    // With an interval of 20 the timer would be due at 20, 40, 60, 80 and 100. Invalidating on the
    // third tick at 60 stops the rest and takes it off the loop's scheduled set.
    loop().advance(100);
    EXPECT_EQ(ticks, (std::vector<double>{20, 40, 60}));
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().scheduledTimerCount(), 0u);
}

TEST_F(RunLoopTest, InvalidatingAnotherDueTimerInsideACallbackStopsIt) {
    bool secondFired = false;
    std::shared_ptr<Timer> second;
    // second is assigned after first is scheduled but before anything fires, so the reference
    // captured by first's callback is set by the time both fall due at 1.
    auto first = Timer::scheduled(1, TimerMode::OneShot, [&](Timer&) { second->invalidate(); });
    second = Timer::scheduled(1, TimerMode::OneShot, [&](Timer&) { secondFired = true; });
    // first was scheduled earlier, so it fires first. Invalidating second there must keep second
    // from running, even though it was already due in this same advance.
    loop().advance(2);
    EXPECT_FALSE(secondFired);
}

// An owner that holds its timer and is destroyed by the timer's own callback.
struct TimerOwner {
    // This is the only strong reference the test itself keeps to the timer, so destroying the
    // owner inside the callback drops it while the callback is running.
    std::shared_ptr<Timer> timer;
    std::string payload = std::string(100, 'x');
};

TEST_F(RunLoopTest, CallbackMayDestroyItsOwnTimersOwner) {
    auto owner = std::make_unique<TimerOwner>();
    int calls = 0;
    // The callback invalidates its own timer and then destroys the owner that holds it. The loop
    // must keep the Timer alive until the callback returns, and the repeating timer fires only
    // once in five time units.
    owner->timer = Timer::scheduled(1, TimerMode::Repeating, [&](Timer& timer) {
        ++calls;
        timer.invalidate();
        owner.reset();
    });
    loop().advance(5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(owner, nullptr);
}

TEST_F(RunLoopTest, OneShotCallbackMayDestroyItsOwnerWhoseTimerIsStillReferenced) {
    auto owner = std::make_shared<TimerOwner>();
    std::weak_ptr<TimerOwner> weakOwner = owner;
    // The callback captures a strong reference to the owner, which holds the timer, which holds
    // the callback. That forms a cycle that only the callback's own reset breaks.
    owner->timer =
        Timer::scheduled(1, TimerMode::OneShot, [owner](Timer&) mutable { owner.reset(); });
    // After this, the lambda's captured copy is the last strong reference, so the owner dies
    // inside the callback while its timer is firing.
    owner.reset();
    loop().advance(2);
    EXPECT_TRUE(weakOwner.expired());
}

TEST_F(RunLoopTest, TaskPostedFromAnotherThreadRunsOnTheLoop) {
    std::atomic<bool> ran = false;
    std::thread::id ranOn;
    // post is called from a worker thread, but the task must run on the thread that drives the
    // loop, not on the worker.
    std::thread worker([&] {
        loop().post([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    worker.join();
    // runUntil keeps turning the loop until the predicate holds or the limit of 5 passes, and its
    // result tells whether the predicate came true.
    EXPECT_TRUE(loop().runUntil([&] { return ran.load(); }, 5));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(RunLoopTest, KeepAliveHoldsAnObjectUntilTheEndOfTheTurn) {
    auto object = std::make_shared<int>(7);
    std::weak_ptr<int> weak = object;
    loop().post([&] {
        // This moves the last strong reference into the loop, so the object must outlive the task
        // that handed it over and be released only when the turn ends.
        loop().keepAliveUntilEndOfTurn(std::move(object));
        EXPECT_FALSE(weak.expired());
    });
    // advance(0) moves no time but still runs the due task and finishes its turn, and that drops
    // the kept object.
    loop().advance(0);
    EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, CallAfterRunsOnceAfterTheDelay) {
    int calls = 0;
    // The call is due at 0.5. After 0.4 nothing has run. After a further 0.2 the clock is at 0.6
    // and the call runs once, and it never repeats.
    loop().callAfter(0.5, [&] { ++calls; });
    loop().advance(0.4);
    EXPECT_EQ(calls, 0);
    loop().advance(0.2);
    EXPECT_EQ(calls, 1);
    loop().advance(10);
    EXPECT_EQ(calls, 1);
}

TEST_F(RunLoopTest, TaskPostedByATurnIsDueAtOnceAndRunsOnTheNextTurn) {
    bool second = false;
    loop().post([&] { loop().post([&] { second = true; }); });
    // dispatch with empty arguments runs one turn. The task posted during that turn is due at once
    // but waits for the next turn.
    loop().dispatch({});
    EXPECT_FALSE(second);
    EXPECT_EQ(loop().secondsUntilNextWork(), 0.0);
    loop().dispatch({});
    EXPECT_TRUE(second);
}

TEST_F(RunLoopTest, TurnObserverHearsHowLongEachTurnTookUntilRemoved) {
    auto clock = std::make_shared<ManualClock>();
    loop().resetForTesting(clock);
    std::vector<double> turns;
    // The observer receives each turn's duration as measured on the loop's clock.
    auto id = loop().addTurnObserver([&](double seconds) { turns.push_back(seconds); });
    // A task that takes 3 ms of the loop's time.
    loop().post([&] { clock->advanceTo(clock->now() + 0.003); });
    // advance(0) may run more than one turn. The first turn, the one running the task, lasts 3 ms,
    // and no turn lasts longer, since only the task moves the clock.
    loop().advance(0);
    ASSERT_FALSE(turns.empty());
    EXPECT_DOUBLE_EQ(turns.front(), 0.003);
    EXPECT_DOUBLE_EQ(*std::max_element(turns.begin(), turns.end()), 0.003);

    // The count of turns heard before removal is saved; after removal, further turns must add
    // none.
    const size_t heard = turns.size();
    loop().removeTurnObserver(id);
    loop().post([] {});
    loop().advance(0);
    EXPECT_EQ(turns.size(), heard);
}

TEST_F(RunLoopTest, EveryTurnObserverHearsEachTurnInTheOrderAdded) {
    std::vector<std::string> heard;
    loop().addTurnObserver([&](double) { heard.push_back("first"); });
    loop().addTurnObserver([&](double) { heard.push_back("second"); });
    // Both observers are called even on a turn with nothing posted, in the order they were added.
    loop().dispatch({});
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
}

// What observers do to the list while it is being called: who is called in that round and who
// in the next one.
TEST_F(RunLoopTest, ObserversMayRemoveThemselvesOrOthersOrAddOnesWhileCalled) {
    enum class Action { RemoveItself, RemoveTheNext, RemoveThePrevious, AddOne, ReplaceItself };
    // Each case names what observer b does on its first call, and which observers are heard in the
    // round where it acts and in the round after.
    static const struct {
        const char* name;
        Action action;
        std::vector<std::string> firstRound;
        std::vector<std::string> secondRound;
    } cases[] = {
        {"removes itself", Action::RemoveItself, {"a", "b", "c"}, {"a", "c"}},
        {"removes the next", Action::RemoveTheNext, {"a", "b"}, {"a", "b"}},
        {"removes the previous", Action::RemoveThePrevious, {"a", "b", "c"}, {"b", "c"}},
        {"adds one", Action::AddOne, {"a", "b", "c"}, {"a", "b", "c", "added"}},
        {"replaces itself", Action::ReplaceItself, {"a", "b", "c"}, {"a", "c", "added"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case starts from an empty observer list, so ids and order restart.
        loop().resetForTesting(std::make_shared<ManualClock>());
        std::vector<std::string> heard;
        RunLoop::TurnObserverId a = 0, b = 0, c = 0;
        bool acted = false;
        a = loop().addTurnObserver([&](double) { heard.push_back("a"); });
        b = loop().addTurnObserver([&](double) {
            heard.push_back("b");
            // exchange sets acted and returns its old value, so b acts only in the first round and
            // only records itself in the second.
            if (std::exchange(acted, true)) {
                return;
            }
            // The expected rounds show the rules. Removing c, not yet called this round, takes
            // effect at once. Removing a or b, already called, shows only in the next round. An
            // added observer is first called in the next round, after the existing ones.
            switch (test.action) {
                case Action::RemoveItself:
                    loop().removeTurnObserver(b);
                    break;
                case Action::RemoveTheNext:
                    loop().removeTurnObserver(c);
                    break;
                case Action::RemoveThePrevious:
                    loop().removeTurnObserver(a);
                    break;
                case Action::AddOne:
                    loop().addTurnObserver([&](double) { heard.push_back("added"); });
                    break;
                case Action::ReplaceItself:
                    loop().removeTurnObserver(b);
                    loop().addTurnObserver([&](double) { heard.push_back("added"); });
                    break;
            }
        });
        c = loop().addTurnObserver([&](double) { heard.push_back("c"); });
        loop().dispatch({});
        EXPECT_EQ(heard, test.firstRound);
        heard.clear();
        loop().dispatch({});
        EXPECT_EQ(heard, test.secondRound);
    }
}

TEST_F(RunLoopTest, TurnObserversAreDroppedByAReset) {
    int calls = 0;
    loop().addTurnObserver([&](double) { ++calls; });
    loop().post([] {});
    loop().advance(0);
    EXPECT_GE(calls, 1);

    // A reset replaces the clock and drops every observer added before it, so later turns call
    // none of them.
    loop().resetForTesting(std::make_shared<ManualClock>());
    const int before = calls;
    loop().post([] {});
    loop().advance(0);
    EXPECT_EQ(calls, before);
}

}  // namespace
}  // namespace kit
