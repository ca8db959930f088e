#pragma once

/// \file
/// The main thread's run loop: posted tasks, timers, file-descriptor watching, the end-of-turn
/// keep-alive list and end-of-turn observers. Everything in the application runs on it; other
/// threads only `post` to it. Its backend does the waiting: poll() by default, so an idle
/// application costs no CPU; a host may install another (see RunLoopBackend.h) to let its own main
/// loop drive this one.
///
/// Time comes from a `Clock`: the real one in the application, a `ManualClock` in tests, where
/// `advance(seconds)` moves virtual time forward and fires the due timers in order without
/// sleeping.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/RunLoopBackend.h"

namespace kit {

class Timer;

/// Whether a timer fires once or every interval.
enum class TimerMode { OneShot, Repeating };

/// A run loop; the application's is `RunLoop::main()`.
class RunLoop {
  public:
    /// Work posted to the loop.
    using Task = std::function<void()>;
    /// Names a descriptor watch.
    using WatchId = uint64_t;
    /// Called with the events that are ready (Read and/or Write bits; errors count as both).
    using FdCallback = std::function<void(unsigned readyEvents)>;
    /// Told how long each turn took (see `addTurnObserver`).
    using TurnObserver = std::function<void(double seconds)>;
    /// Names a turn observer.
    using TurnObserverId = uint64_t;

    /// The longest a turn of `run()` waits before it goes round again.
    static constexpr double kLongestTurnSeconds = 3600;

    /// The process's main run loop, created on first use and never destroyed.
    static RunLoop& main();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    ///@{
    /// The clock the loop's timers run on.
    Clock& clock() { return *clock_; }
    void setClock(std::shared_ptr<Clock> clock);
    ///@}
    /// The clock's monotonic time.
    double now() const { return clock_->now(); }

    /// Queues a task for the next turn. The only operation that may be called from any thread.
    void post(Task task);

    /// Runs `task` once after `delay` seconds; the returned timer may be invalidated.
    std::shared_ptr<Timer> callAfter(double delay, Task task);

    /// Calls `callback` whenever `fd` is ready for `events`, until `unwatch`.
    WatchId watch(int fd, FdEvents events, FdCallback callback);
    /// Changes the events a watch waits for.
    void updateWatch(WatchId id, FdEvents events);
    /// Ends a watch; its callback is not called again.
    void unwatch(WatchId id);

    /// Keeps `object` alive until the current turn has ended.
    void keepAliveUntilEndOfTurn(std::shared_ptr<const void> object);

    /// Runs until `stop()`, through the backend.
    void run();
    /// Makes `run()` return after the current turn.
    void stop();
    /// True after `stop()`.
    bool isStopped() const { return stopped_; }
    /// One turn: runs due timers, posted tasks and ready descriptors, waiting at most
    /// `maxWaitSeconds` (real time) for something to happen. Returns false after `stop()`.
    bool runOnce(double maxWaitSeconds);
    /// Runs turns until `done()` holds or `maxSeconds` of real time have passed (a safety net for
    /// tests that wait for the network). Returns `done()`.
    bool runUntil(const std::function<bool()>& done, double maxSeconds = 30);
    /// Manual clock only: moves virtual time forward by `seconds`, firing every timer that falls
    /// due on the way in due order (the clock shows each timer's due time while it fires), and
    /// runs posted tasks and ready descriptors without blocking.
    void advance(double seconds);

    /// The backend seam (see RunLoopBackend.h). The descriptors to watch: the loop's own wake-up
    /// descriptor (written by `post`) first, then every watch, one entry each.
    std::vector<WatchedDescriptor> watchedDescriptors() const;
    /// How long the backend may sleep before work falls due: 0 while tasks are posted, the time
    /// left to the next timer on a real clock, nullopt when only a descriptor can bring work (no
    /// timers, or a manual clock, whose timers fire only in `advance`).
    std::optional<double> secondsUntilNextWork() const;
    /// One turn: calls back the watches of the ready descriptors (only those that existed when the
    /// turn began), runs the posted tasks and, on a real clock, the due timers, then ends the turn.
    void dispatch(std::span<const ReadyDescriptor> ready);
    /// Installs a backend (nullptr restores the poll backend) and returns the previous one. Not
    /// while the loop runs.
    std::unique_ptr<RunLoopBackend> setBackend(std::unique_ptr<RunLoopBackend> backend);

    /// Calls `observer` at the end of every turn of `dispatch` with the time the turn's work took
    /// on the loop's clock (the wait before it not included): a probe for measurements, such as
    /// the longest turn, the one that keeps input and drawing waiting. Observers are called in the
    /// order they were added, until `removeTurnObserver`; one may add or remove observers (itself
    /// included) while it is called: an observer removed then is not called again, one added then
    /// first hears the next turn. While there is none, turns are not timed.
    TurnObserverId addTurnObserver(TurnObserver observer);
    /// Ends an observer's calls.
    void removeTurnObserver(TurnObserverId id);

    /// Drops every timer, task, watch, kept-alive object and turn observer, and installs `clock`
    /// (tests). The backend stays.
    void resetForTesting(std::shared_ptr<Clock> clock);

    /// The number of timers that are scheduled (tests).
    size_t scheduledTimerCount() const { return timers_.size(); }

  private:
    friend class Timer;
    using TimerKey = std::pair<double, uint64_t>;

    void schedule(const std::shared_ptr<Timer>& timer, double fireTime);
    void unschedule(Timer& timer);
    bool fireNextDueTimer(double upTo);
    void runPostedTasks();
    void callReadyWatches(std::span<const ReadyDescriptor> ready);
    void endTurn();
    void notifyTurnObservers(double seconds);

    struct Watch {
        int fd;
        FdEvents events;
        std::shared_ptr<FdCallback> callback;
    };

    std::shared_ptr<Clock> clock_;
    std::unique_ptr<RunLoopBackend> backend_;
    std::map<TimerKey, std::shared_ptr<Timer>> timers_;
    uint64_t nextTimerSequence_ = 0;
    std::map<WatchId, Watch> watches_;
    WatchId nextWatchId_ = 1;
    std::vector<std::shared_ptr<const void>> keptAlive_;
    mutable std::mutex tasksMutex_;
    std::vector<Task> tasks_;
    int wakeFd_ = -1;
    bool stopped_ = false;
    /// Shared, so that an observer removed while it runs lives until its call returns.
    std::map<TurnObserverId, std::shared_ptr<TurnObserver>> turnObservers_;
    TurnObserverId nextTurnObserverId_ = 1;
};

/// A one-shot or repeating timer on the main run loop. While scheduled, the run loop owns it; the
/// creator usually keeps a weak reference (or a strong one, to invalidate it later).
class Timer : public std::enable_shared_from_this<Timer> {
  public:
    /// Called with the timer each time it fires.
    using Callback = std::function<void(Timer&)>;

    /// Schedules a timer on the main run loop that fires after `interval` seconds, and again every
    /// `interval` seconds when Repeating.
    static std::shared_ptr<Timer> scheduled(double interval, TimerMode mode, Callback callback);

    /// Stops the timer for good; safe inside its own callback and when already invalid.
    void invalidate();
    /// True until the timer is invalidated or, when one-shot, has fired.
    bool isValid() const { return valid_; }
    /// Seconds between schedule and firing, and between firings.
    double interval() const { return interval_; }
    /// True when the timer is Repeating.
    bool repeats() const { return repeats_; }
    /// When it fires next, on the run loop's clock.
    double fireTime() const { return key_.first; }

  private:
    friend class RunLoop;
    Timer(RunLoop& loop, double interval, TimerMode mode, Callback callback);
    void fire();

    RunLoop& loop_;
    double interval_;
    bool repeats_;
    Callback callback_;
    bool valid_ = true;
    RunLoop::TimerKey key_{};
};

/// Dates come from the main run loop's clock.
double secondsSince1970Now();

}  // namespace kit
