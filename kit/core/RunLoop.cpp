#include "kit/core/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>

namespace kit {

namespace {

short toPollEvents(FdEvents events) {
    short result = 0;
    if (unsigned(events) & unsigned(FdEvents::Read)) {
        result |= POLLIN;
    }
    if (unsigned(events) & unsigned(FdEvents::Write)) {
        result |= POLLOUT;
    }
    return result;
}

unsigned fromPollEvents(short revents) {
    unsigned result = 0;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        result |= unsigned(FdEvents::Read);
    }
    if (revents & (POLLOUT | POLLHUP | POLLERR)) {
        result |= unsigned(FdEvents::Write);
    }
    return result;
}

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;
    return *loop;
}

RunLoop::RunLoop()
    : clock_(std::make_shared<RealClock>()), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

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
    uint64_t one = 1;
    [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
}

std::shared_ptr<Timer> RunLoop::callAfter(double delay, Task task) {
    return Timer::scheduled(delay, false, [task = std::move(task)](Timer&) { task(); });
}

RunLoop::WatchId RunLoop::watch(int fd, FdEvents events, FdCallback callback) {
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

void RunLoop::schedule(const std::shared_ptr<Timer>& timer, double fireTime) {
    timer->key_ = {fireTime, nextTimerSequence_++};
    timers_.emplace(timer->key_, timer);
}

void RunLoop::unschedule(Timer& timer) {
    timers_.erase(timer.key_);
}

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
    std::vector<Task> batch;
    {
        std::lock_guard lock(tasksMutex_);
        batch.swap(tasks_);
    }
    for (auto& task : batch) {
        task();
    }
}

int RunLoop::pollTimeoutMs(double maxWaitSeconds) const {
    double wait = maxWaitSeconds;
    if (!timers_.empty() && !clock_->isManual()) {
        wait = std::min(wait, timers_.begin()->first.first - clock_->now());
    }
    {
        std::lock_guard lock(tasksMutex_);
        if (!tasks_.empty()) {
            wait = 0;
        }
    }
    if (wait <= 0) {
        return 0;
    }
    return int(std::min(std::ceil(wait * 1000), 3'600'000.0));
}

void RunLoop::pollDescriptors(int timeoutMs) {
    std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
    std::vector<WatchId> ids{0};
    for (auto& [id, watch] : watches_) {
        fds.push_back({watch.fd, toPollEvents(watch.events), 0});
        ids.push_back(id);
    }
    int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready <= 0) {
        return;
    }
    if (fds[0].revents) {
        uint64_t count;
        [[maybe_unused]] auto drained = read(wakeFd_, &count, sizeof count);
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) {
            continue;
        }
        // The watch may have been removed by an earlier callback in this batch.
        auto it = watches_.find(ids[i]);
        if (it == watches_.end()) {
            continue;
        }
        auto callback = it->second.callback;
        (*callback)(fromPollEvents(fds[i].revents));
    }
}

void RunLoop::endTurn() {
    auto kept = std::move(keptAlive_);
    keptAlive_.clear();
    kept.clear();
}

bool RunLoop::runOnce(double maxWaitSeconds) {
    if (stopped_) {
        return false;
    }
    pollDescriptors(pollTimeoutMs(maxWaitSeconds));
    runPostedTasks();
    if (!clock_->isManual()) {
        double now = clock_->now();
        while (fireNextDueTimer(now)) {
        }
    }
    endTurn();
    return !stopped_;
}

void RunLoop::run() {
    stopped_ = false;
    while (runOnce(3600)) {
    }
}

void RunLoop::stop() {
    stopped_ = true;
    post([] {});
}

bool RunLoop::runUntil(const std::function<bool()>& done, double maxSeconds) {
    stopped_ = false;
    double deadline = realNow() + maxSeconds;
    while (!done()) {
        double left = deadline - realNow();
        if (left <= 0 || !runOnce(std::min(left, 0.05))) {
            break;
        }
    }
    return done();
}

void RunLoop::advance(double seconds) {
    double target = clock_->now() + seconds;
    do {
        pollDescriptors(0);
        runPostedTasks();
        endTurn();
    } while (fireNextDueTimer(target));
    clock_->advanceTo(target);
    pollDescriptors(0);
    runPostedTasks();
    endTurn();
}

void RunLoop::resetForTesting(std::shared_ptr<Clock> clock) {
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
    stopped_ = false;
    clock_ = std::move(clock);
}

Timer::Timer(RunLoop& loop, double interval, bool repeats, Callback callback,
             std::shared_ptr<const void> userInfo)
    : loop_(loop),
      interval_(interval),
      repeats_(repeats),
      callback_(std::move(callback)),
      userInfo_(std::move(userInfo)) {}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback,
                                        std::shared_ptr<const void> userInfo) {
    auto& loop = RunLoop::main();
    // A repeating timer with no interval would fire forever within one instant.
    if (repeats && interval <= 0) {
        interval = 0.0001;
    }
    std::shared_ptr<Timer> timer(
        new Timer(loop, interval, repeats, std::move(callback), std::move(userInfo)));
    loop.schedule(timer, loop.now() + std::max(interval, 0.0));
    return timer;
}

void Timer::invalidate() {
    if (!valid_) {
        return;
    }
    valid_ = false;
    auto protect = shared_from_this();
    loop_.unschedule(*this);
    callback_ = nullptr;
    userInfo_ = nullptr;
}

void Timer::fire() {
    auto protect = shared_from_this();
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
    if (!repeats_) {
        userInfo_ = nullptr;
    }
}

double secondsSince1970Now() {
    return RunLoop::main().clock().secondsSince1970();
}

}  // namespace kit
