/*
 * Checks WorkerThread from the main thread in two ways: by listing live threads that carry the
 * worker's name, and by tagging each reply with the gettid of the thread that ran its job. Jobs
 * handed over with performAndReply run on the worker, and their replies come back through the main
 * RunLoop, so the fixture turns that loop until enough replies arrive. The second test holds one
 * job running with promises to see what the destructor does with queued and running work.
 */
#include "kit/core/WorkerThread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/RunLoop.h"
#include "tests/support/ThreadsNamed.h"

namespace kit {
namespace {

// These ids are compared with the gettid strings carried in replies.
std::set<std::string> workerThreadIds() {
    return threadsNamed("kit-worker");
}

std::string currentThreadId() {
    return std::to_string(gettid());
}

// Fulfils its promise when it is destroyed: tells that a queued job was dropped unrun.
class DropSignal {
  public:
    explicit DropSignal(std::promise<void>& dropped) : dropped_(dropped) {}
    // The promise is set on destruction whether or not the job ran; the test tells the two cases
    // apart with queuedJobRan.
    ~DropSignal() { dropped_.set_value(); }
    DropSignal(const DropSignal&) = delete;
    DropSignal& operator=(const DropSignal&) = delete;

  private:
    std::promise<void>& dropped_;
};

class WorkerThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }
    void TearDown() override { RunLoop::main().resetForTesting(std::make_shared<ManualClock>()); }

    struct Reply {
        int index;
        std::string thread;
    };

    // Hands over `count` jobs numbered from `first`, whose replies land in `replies`.
    void performNumberedJobs(WorkerThread& worker, int first, int count) {
        // Each job captures its index by value and reports its thread. Its reply checks that it
        // runs on the main thread and then appends, so the order of replies shows the order of
        // jobs.
        for (int index = first; index < first + count; ++index) {
            worker.performAndReply(
                [index] {
                    return Reply{index, currentThreadId()};
                },
                [this](Reply reply) {
                    EXPECT_EQ(currentThreadId(), mainThread);
                    replies.push_back(reply);
                });
        }
    }
    void waitForReplies(size_t count) {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return replies.size() >= count; }, 10));
    }

    // Initialised when the fixture is built, on the main test thread, before any job runs.
    const std::string mainThread = currentThreadId();
    std::vector<Reply> replies;
};

TEST_F(WorkerThreadTest, OneThreadStartsWithTheFirstJobAndRunsEveryJobInOrder) {
    auto worker = std::make_unique<WorkerThread>();
    EXPECT_TRUE(workerThreadIds().empty()) << "no thread before the first job";

    // 100 jobs are handed over at once, then 100 more after the first batch has replied. The set
    // of named threads must be one and the same across both batches.
    performNumberedJobs(*worker, 0, 100);
    waitForReplies(100);
    const auto running = workerThreadIds();
    ASSERT_EQ(running.size(), 1u);
    performNumberedJobs(*worker, 100, 100);
    waitForReplies(200);
    EXPECT_EQ(workerThreadIds(), running) << "the thread is reused, not replaced";

    ASSERT_EQ(replies.size(), 200u);
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].index, int(i));
        EXPECT_EQ(replies[i].thread, *running.begin());
    }

    worker.reset();
    EXPECT_TRUE(workerThreadIds().empty()) << "joined when destroyed";
}

TEST_F(WorkerThreadTest, DestroyedWithWorkInFlightItFinishesTheRunningJobAndDropsTheRest) {
    auto worker = std::make_unique<WorkerThread>();
    std::promise<void> started, release, dropped;
    // Each future is taken before its promise can be kept on another thread.
    auto hasStarted = started.get_future();
    auto released = release.get_future().share();
    auto wasDropped = dropped.get_future();
    std::atomic<bool> queuedJobRan = false;
    worker->performAndReply(
        [&started, released] {
            started.set_value();
            released.wait();
            return 1;
        },
        [this](int index) {
            replies.push_back({index, currentThreadId()});
        });
    // The DropSignal lives only in this job's closure, so its destruction marks the moment the
    // queued job is discarded.
    worker->perform([&, signal = std::make_shared<DropSignal>(dropped)] { queuedJobRan = true; });
    hasStarted.wait();

    // The destructor blocks until the running job ends, and that job waits on release, so the
    // destructor must run on another thread or the test would never finish.
    std::thread destroyer([&] { worker.reset(); });
    // The destructor drops the queued job before it waits for the running one.
    wasDropped.wait();
    release.set_value();
    destroyer.join();

    EXPECT_FALSE(queuedJobRan);
    EXPECT_TRUE(workerThreadIds().empty());
    // The running job's reply still arrives through the main loop after the worker is gone.
    waitForReplies(1);
    EXPECT_EQ(replies[0].index, 1) << "the running job's reply is still delivered";
}

}  // namespace
}  // namespace kit
