#pragma once

// The default run-loop backend: sleeps in poll() on the loop's descriptors until one is ready or
// the next timer falls due, so an idle application costs no CPU. Owned by its run loop; main
// thread only.

#include "kit/core/RunLoopBackend.h"

namespace kit {

class PollRunLoopBackend final : public RunLoopBackend {
  public:
    void runOnce(RunLoop& loop, double maxWaitSeconds) override;
};

}  // namespace kit
