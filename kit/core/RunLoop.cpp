/*
 * Keeps the main-thread run loop and its timers. Tasks sit in a mutex-guarded queue, the only
 * state other threads touch, and an eventfd counter wakes a sleeping backend when they arrive.
 * Timers live in a map ordered by (fire time, sequence), which owns them while they are scheduled.
 * Watches and turn observers sit in id-keyed maps whose callbacks are held by shared_ptr, so they
 * survive being removed during their own call. A backend asks for watchedDescriptors and
 * secondsUntilNextWork, waits, then calls dispatch. Dispatch runs ready watches, then posted
 * tasks, then due timers (real clock only), then ends the turn and tells the observers.
 */
#include "kit/core/RunLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "kit/core/PollRunLoopBackend.h"

namespace kit {

namespace {

// The loop whose turn this thread is running, if any. A task that loop's own turn posts needs no
// wake-up: every backend asks for the posted tasks before it waits again.
thread_local const RunLoop* loopInTurn = nullptr;

// Real steady time, separate from the loop's clock, so runUntil's deadline holds even while a
// manual clock stands still.
double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Allocated with new and never deleted, so no destructor runs for it at exit.
RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;
    return *loop;
}

// The wake descriptor is nonblocking, so draining it in callReadyWatches never stalls the turn.
RunLoop::RunLoop()
    : clock_(std::make_shared<RealClock>()),
      backend_(std::make_unique<PollRunLoopBackend>()),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RunLoop::~RunLoop() {
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    clock_ = std::move(clock);
}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    if (loopInTurn == this) {
        return;
    }
    uint64_t one = 1;
    // Adds 1 to the eventfd counter, which makes the descriptor readable and wakes a backend
    // sleeping on it.
    [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
}

// Goes through Timer::scheduled, which always schedules on RunLoop::main().
std::shared_ptr<Timer> RunLoop::callAfter(double delay, Task task) {
    return Timer::scheduled(delay, TimerMode::OneShot,
                            [task = std::move(task)](Timer&) { task(); });
}

RunLoop::WatchId RunLoop::watch(int fd, FdEvents events, FdCallback callback) {
    // Ids start at 1 and only grow, so a removed watch's id is never handed out again.
    WatchId id = nextWatchId_++;
    watches_[id] = Watch{fd, events, std::make_shared<FdCallback>(std::move(callback))};
    return id;
}

void RunLoop::updateWatch(WatchId id, FdEvents events) {
    if (auto it = watches_.find(id); it != watches_.end()) {
        it->second.events = events;
    }
}

void RunLoop::unwatch(WatchId id) {
    watches_.erase(id);
}

void RunLoop::keepAliveUntilEndOfTurn(std::shared_ptr<const void> object) {
    keptAlive_.push_back(std::move(object));
}

// The sequence number breaks ties and keeps keys unique: two timers due at 5.0 get (5.0, 7) and
// (5.0, 8) and fire in that order.
void RunLoop::schedule(const std::shared_ptr<Timer>& timer, double fireTime) {
    timer->key_ = {fireTime, nextTimerSequence_++};
    timers_.emplace(timer->key_, timer);
}

void RunLoop::unschedule(Timer& timer) {
    timers_.erase(timer.key_);
}

// The timer is erased before it fires so that a repeating timer can put itself back under a new
// key. The local shared_ptr keeps it alive meanwhile.
bool RunLoop::fireNextDueTimer(double upTo) {
    if (timers_.empty() || timers_.begin()->first.first > upTo) {
        return false;
    }
    auto timer = timers_.begin()->second;
    timers_.erase(timers_.begin());
    clock_->advanceTo(timer->key_.first);
    timer->fire();
    return true;
}

void RunLoop::runPostedTasks() {
    // The queue is swapped out under the lock, and the tasks run unlocked. Tasks posted while they
    // run land in the fresh queue and wait for the next turn, so a task that reposts itself cannot
    // hold one turn forever.
    std::vector<Task> batch;
    {
        std::lock_guard lock(tasksMutex_);
        batch.swap(tasks_);
    }
    for (auto& task : batch) {
        task();
    }
}

std::vector<WatchedDescriptor> RunLoop::watchedDescriptors() const {
    std::vector<WatchedDescriptor> descriptors{{wakeFd_, FdEvents::Read}};
    for (const auto& [id, watch] : watches_) {
        descriptors.push_back({watch.fd, watch.events});
    }
    return descriptors;
}

// A timer due at 12.0 with the clock at 10.5 gives 1.5. An overdue timer gives 0, not a negative
// wait.
std::optional<double> RunLoop::secondsUntilNextWork() const {
    {
        std::lock_guard lock(tasksMutex_);
        if (!tasks_.empty()) {
            return 0.0;
        }
    }
    if (timers_.empty() || clock_->isManual()) {
        return std::nullopt;
    }
    return std::max(timers_.begin()->first.first - clock_->now(), 0.0);
}

void RunLoop::callReadyWatches(std::span<const ReadyDescriptor> ready) {
    // Taken before any callback runs: a callback may remove a watch, or add one for a descriptor
    // number that was just closed and reused, which must not be called with stale readiness.
    std::vector<std::pair<WatchId, unsigned>> due;
    // A ready value of Read|Write (3) against a watch for Read gives 1. A descriptor watched twice
    // yields one entry per watch.
    for (const auto& descriptor : ready) {
        if (descriptor.fd == wakeFd_) {
            uint64_t count;
            // Reading the eventfd resets its counter to zero, so the descriptor is not reported
            // ready again until the next post.
            [[maybe_unused]] auto drained = read(wakeFd_, &count, sizeof count);
            continue;
        }
        for (const auto& [id, watch] : watches_) {
            unsigned events = descriptor.events & unsigned(watch.events);
            if (watch.fd == descriptor.fd && events) {
                due.emplace_back(id, events);
            }
        }
    }
    for (auto [id, events] : due) {
        // The watch may have been removed by an earlier callback in this batch.
        auto it = watches_.find(id);
        if (it == watches_.end()) {
            continue;
        }
        // The callback is copied to a local before the call, so a callback that unwatches itself
        // stays alive until it returns.
        auto callback = it->second.callback;
        (*callback)(events);
    }
}

void RunLoop::dispatch(std::span<const ReadyDescriptor> ready) {
    const bool timed = !turnObservers_.empty();
    const double began = timed ? clock_->now() : 0;
    // The previous value is restored afterwards, so a dispatch nested inside another turn leaves
    // the outer marker in place.
    const RunLoop* outerTurn = std::exchange(loopInTurn, this);
    callReadyWatches(ready);
    runPostedTasks();
    if (!clock_->isManual()) {
        // now is read once, and a repeating timer always goes back with a fire time after the
        // clock's current time, so this loop ends.
        double now = clock_->now();
        while (fireNextDueTimer(now)) {
        }
    }
    endTurn();
    loopInTurn = outerTurn;
    if (timed) {
        notifyTurnObservers(clock_->now() - began);
    }
}

RunLoop::TurnObserverId RunLoop::addTurnObserver(TurnObserver observer) {
    TurnObserverId id = nextTurnObserverId_++;
    turnObservers_[id] = std::make_shared<TurnObserver>(std::move(observer));
    return id;
}

void RunLoop::removeTurnObserver(TurnObserverId id) {
    turnObservers_.erase(id);
}

void RunLoop::notifyTurnObservers(double seconds) {
    // Over a copy, because an observer may add or remove observers.
    auto observers = turnObservers_;
    for (const auto& [id, observer] : observers) {
        // Removed by an observer called before it in this round.
        if (turnObservers_.count(id)) {
            (*observer)(seconds);
        }
    }
}

std::unique_ptr<RunLoopBackend> RunLoop::setBackend(std::unique_ptr<RunLoopBackend> backend) {
    if (!backend) {
        backend = std::make_unique<PollRunLoopBackend>();
    }
    return std::exchange(backend_, std::move(backend));
}

void RunLoop::endTurn() {
    // Moved out and emptied before the objects are released. A destructor that keeps another
    // object alive then adds it to an empty list, kept until the next turn ends.
    auto kept = std::move(keptAlive_);
    keptAlive_.clear();
    kept.clear();
}

bool RunLoop::runOnce(double maxWaitSeconds) {
    if (stopped_) {
        return false;
    }
    backend_->runOnce(*this, maxWaitSeconds);
    return !stopped_;
}

void RunLoop::run() {
    // Cleared here so a loop that was stopped earlier can run again.
    stopped_ = false;
    backend_->run(*this);
}

void RunLoop::stop() {
    stopped_ = true;
    backend_->stop();
    // The empty task writes the wake descriptor, so a backend sleeping in poll returns and sees
    // the stop.
    post([] {});
}

bool RunLoop::runUntil(const std::function<bool()>& done, double maxSeconds) {
    stopped_ = false;
    double deadline = realNow() + maxSeconds;
    while (!done()) {
        double left = deadline - realNow();
        // Turns last at most 0.05 s, so done() is checked at least that often even when nothing
        // happens.
        if (left <= 0 || !runOnce(std::min(left, 0.05))) {
            break;
        }
    }
    return done();
}

// Example: clock at 10, advance(5) with timers due at 11 and 14. Each fires in turn with the clock
// showing its due time, then the clock is set to 15. A zero-wait turn runs before each timer, so
// tasks posted by one timer run before the next fires. The last turn handles what the final timer
// posted.
void RunLoop::advance(double seconds) {
    double target = clock_->now() + seconds;
    do {
        backend_->runOnce(*this, 0);
    } while (fireNextDueTimer(target));
    clock_->advanceTo(target);
    backend_->runOnce(*this, 0);
}

void RunLoop::resetForTesting(std::shared_ptr<Clock> clock) {
    // Timers are marked invalid so that holders see isValid() false and a later invalidate() does
    // nothing.
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& [key, timer] : timers) {
        timer->valid_ = false;
    }
    watches_.clear();
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.clear();
    }
    endTurn();
    turnObservers_.clear();
    stopped_ = false;
    clock_ = std::move(clock);
}

Timer::Timer(RunLoop& loop, double interval, TimerMode mode, Callback callback)
    : loop_(loop),
      interval_(interval),
      repeats_(mode == TimerMode::Repeating),
      callback_(std::move(callback)) {}

std::shared_ptr<Timer> Timer::scheduled(double interval, TimerMode mode, Callback callback) {
    auto& loop = RunLoop::main();
    // A repeating timer with no interval would fire forever within one instant.
    if (mode == TimerMode::Repeating && interval <= 0) {
        // 0.0001 s.
        interval = 0.0001;
    }
    // Built with new because the constructor is private to make_shared.
    std::shared_ptr<Timer> timer(new Timer(loop, interval, mode, std::move(callback)));
    loop.schedule(timer, loop.now() + std::max(interval, 0.0));
    return timer;
}

void Timer::invalidate() {
    if (!valid_) {
        return;
    }
    valid_ = false;
    // Unscheduling may drop the loop's last reference, so this one keeps the timer alive until
    // callback_ is reset. Resetting it also releases whatever the callback captured.
    auto protect = shared_from_this();
    loop_.unschedule(*this);
    callback_ = nullptr;
}

void Timer::fire() {
    auto protect = shared_from_this();
    // Rescheduled before the callback runs, so the callback can still invalidate it. With interval
    // 1, due 10 and the clock at 10.2, it goes back at 11; with the clock at 13.5, at 14.5.
    if (repeats_) {
        // Missed ticks are skipped rather than fired in a burst.
        double next = key_.first + interval_;
        loop_.schedule(protect, next > loop_.now() ? next : loop_.now() + interval_);
    } else {
        valid_ = false;
    }
    // Moved out for the call, so the callback may release whatever owns this timer.
    auto callback = repeats_ ? callback_ : std::exchange(callback_, nullptr);
    if (callback) {
        callback(*this);
    }
}

// In tests a manual clock on the main loop therefore drives dates as well.
double secondsSince1970Now() {
    return RunLoop::main().clock().secondsSince1970();
}

}  // namespace kit
