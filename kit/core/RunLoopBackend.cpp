/*
 * Default run: turns of runOnce, each waiting at most an hour, until the loop stops.
 */
#include "kit/core/RunLoopBackend.h"

#include "kit/core/RunLoop.h"

namespace kit {

void RunLoopBackend::run(RunLoop& loop) {
    while (!loop.isStopped()) {
        runOnce(loop, RunLoop::kLongestTurnSeconds);
    }
}

}  // namespace kit
