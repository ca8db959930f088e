#include "kit/core/WorkerThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "kit/core/RunLoop.h"

namespace kit {
namespace {

size_t processThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// Fulfils its promise when it is destroyed: tells that a queued job was dropped unrun.
class DropSignal {
  public:
    explicit DropSignal(std::promise<void>& dropped) : dropped_(dropped) {}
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
        std::thread::id thread;
    };

    // Hands over `count` jobs numbered from `first`, whose replies land in `replies`.
    void performNumberedJobs(WorkerThread& worker, int first, int count) {
        for (int index = first; index < first + count; ++index) {
            worker.performAndReply(
                [index] {
                    return Reply{index, std::this_thread::get_id()};
                },
                [this](Reply reply) {
                    EXPECT_EQ(std::this_thread::get_id(), mainThread);
                    replies.push_back(reply);
                });
        }
    }
    void waitForReplies(size_t count) {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return replies.size() >= count; }, 10));
    }

    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<Reply> replies;
};

TEST_F(WorkerThreadTest, OneThreadStartsWithTheFirstJobAndRunsEveryJobInOrder) {
    const size_t before = processThreadCount();
    auto worker = std::make_unique<WorkerThread>();
    EXPECT_EQ(processThreadCount(), before) << "no thread before the first job";

    performNumberedJobs(*worker, 0, 100);
    waitForReplies(100);
    EXPECT_EQ(processThreadCount(), before + 1);
    performNumberedJobs(*worker, 100, 100);
    waitForReplies(200);
    EXPECT_EQ(processThreadCount(), before + 1) << "the thread is reused, not replaced";

    ASSERT_EQ(replies.size(), 200u);
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].index, int(i));
        EXPECT_EQ(replies[i].thread, replies[0].thread);
    }
    EXPECT_NE(replies[0].thread, mainThread);

    worker.reset();
    EXPECT_EQ(processThreadCount(), before) << "joined when destroyed";
}

TEST_F(WorkerThreadTest, DestroyedWithWorkInFlightItFinishesTheRunningJobAndDropsTheRest) {
    const size_t before = processThreadCount();
    auto worker = std::make_unique<WorkerThread>();
    std::promise<void> started, release, dropped;
    bool queuedJobRan = false;
    worker->performAndReply(
        [&] {
            started.set_value();
            release.get_future().wait();
            return 1;
        },
        [this](int index) {
            replies.push_back({index, std::this_thread::get_id()});
        });
    worker->perform([&, signal = std::make_shared<DropSignal>(dropped)] { queuedJobRan = true; });
    started.get_future().wait();

    std::thread destroyer([&] { worker.reset(); });
    // The destructor drops the queued job before it waits for the running one.
    dropped.get_future().wait();
    release.set_value();
    destroyer.join();

    EXPECT_FALSE(queuedJobRan);
    EXPECT_EQ(processThreadCount(), before);
    waitForReplies(1);
    EXPECT_EQ(replies[0].index, 1) << "the running job's reply is still delivered";
}

}  // namespace
}  // namespace kit
