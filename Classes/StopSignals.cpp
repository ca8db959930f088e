/*
 * Turns SIGINT and SIGTERM into a stop of the main run loop: the handler writes one byte to a pipe
 * whose read end the run loop watches, so the stop itself happens on the main thread.
 */
#include "Classes/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "kit/core/RunLoop.h"

namespace torvane {

int StopSignals::pipeWriteEnd_ = -1;

void StopSignals::onStopSignal(int) {
    char byte = 0;
    [[maybe_unused]] ssize_t written = write(pipeWriteEnd_, &byte, 1);
}

bool StopSignals::install() {
    int fds[2];
    // Non-blocking, so the handler's write fails rather than blocks when the pipe is full.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::perror("torvane: pipe");
        return false;
    }
    pipeWriteEnd_ = fds[1];
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    kit::RunLoop::main().watch(fds[0], kit::FdEvents::Read,
                               [](unsigned) { kit::RunLoop::main().stop(); });
    return true;
}

}  // namespace torvane
