// The signal set-up, each case in a child process of its own (a death test), since it changes the
// process's signal dispositions.

#include "Classes/StopSignals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>

#include "kit/core/RunLoop.h"

namespace torvane {

namespace {

// Lowers the descriptor limit to the lowest free descriptor number, so that no new descriptor can
// be made while the open ones stay usable.
void exhaustDescriptors() {
    int lowestFree = dup(STDERR_FILENO);
    close(lowestFree);
    struct rlimit limit = {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &limit);
}

class StopSignalsDeathTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StopSignalsDeathTest, ASignalStopsTheRunLoopInsteadOfEndingTheProcess) {
    for (int stopSignal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(stopSignal));
        EXPECT_EXIT(
            {
                auto& loop = kit::RunLoop::main();
                loop.resetForTesting(std::make_shared<kit::ManualClock>());
                if (!StopSignals::install()) {
                    _exit(1);
                }
                raise(stopSignal);
                loop.advance(0);
                _exit(loop.isStopped() ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(StopSignalsDeathTest, WithoutAPipeTheFailureIsReportedAndSignalsKeepTheirDefaultAction) {
    for (int stopSignal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(stopSignal));
        EXPECT_EXIT(
            {
                // The disposition the process started with, whatever the test runner's was.
                std::signal(stopSignal, SIG_DFL);
                exhaustDescriptors();
                if (StopSignals::install()) {
                    _exit(1);
                }
                raise(stopSignal);
                _exit(2);
            },
            ::testing::KilledBySignal(stopSignal), "^torvane: pipe: Too many open files\n$");
    }
}

}  // namespace

}  // namespace torvane
