/*
 * Runs one turn of the run loop with poll(): the loop's watched descriptors become pollfd entries,
 * poll waits no longer than the loop's next scheduled work, and the descriptors that came back
 * ready are handed to the loop's dispatch.
 */
#include "kit/core/PollRunLoopBackend.h"

#include <poll.h>

#include <algorithm>
#include <cmath>

#include "kit/core/RunLoop.h"

namespace kit {

namespace {

// poll() waits at most an hour at a time; the loop simply goes round again.
constexpr double kLongestWaitMs = RunLoop::kLongestTurnSeconds * 1000;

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
    // Hang-up and error are reported as both readable and writable, whatever was watched, so
    // either kind of watcher is woken.
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        result |= unsigned(FdEvents::Read);
    }
    if (revents & (POLLOUT | POLLHUP | POLLERR)) {
        result |= unsigned(FdEvents::Write);
    }
    return result;
}

int timeoutMs(const RunLoop& loop, double maxWaitSeconds) {
    double wait = std::min(maxWaitSeconds, loop.secondsUntilNextWork().value_or(maxWaitSeconds));
    if (wait <= 0) {
        return 0;
    }
    // Rounding up avoids a zero timeout and a busy turn: 0.0004 seconds until the next work gives
    // 1 ms.
    return int(std::min(std::ceil(wait * 1000), kLongestWaitMs));
}

}  // namespace

void PollRunLoopBackend::runOnce(RunLoop& loop, double maxWaitSeconds) {
    std::vector<pollfd> fds;
    for (const auto& watched : loop.watchedDescriptors()) {
        fds.push_back({watched.fd, toPollEvents(watched.events), 0});
    }
    std::vector<ReadyDescriptor> ready;
    if (::poll(fds.data(), fds.size(), timeoutMs(loop, maxWaitSeconds)) > 0) {
        for (const auto& fd : fds) {
            if (unsigned events = fromPollEvents(fd.revents)) {
                ready.push_back({fd.fd, events});
            }
        }
    }
    // Called even on timeout or a failed poll, with an empty list.
    loop.dispatch(ready);
}

}  // namespace kit
