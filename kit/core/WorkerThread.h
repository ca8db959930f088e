#pragma once

// kit::WorkerThread: one long-lived thread for work that must not hold up the main run loop,
// such as decoding an ad server's answer. Jobs run one at a time, in the order they were handed
// over; a job gets its data by value and touches nothing shared, and hands its result back with
// `performAndReply`, which posts the reply to the main run loop. The thread starts with the first
// job and is joined when the worker is destroyed: the job running then finishes (its reply is
// still posted), the jobs not yet started are dropped. The main thread never waits for a job.
//
// `shared()` is the process's worker, destroyed (and so joined) at exit. Work may be handed over
// from any thread. The thread is named "kit-worker", so tools and tests can tell it apart.
//
// NOTE: a child of fork() must exec or _exit: exit() would destroy a copy of the shared worker
// whose thread does not exist in the child.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "kit/core/RunLoop.h"

namespace kit {

class WorkerThread {
  public:
    using Job = std::function<void()>;

    static WorkerThread& shared();

    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues `job` to run on the worker thread, starting the thread if it is not running.
    void perform(Job job);

    // Runs `work()` on the worker thread, then `reply(result)` in a turn of the main run loop.
    // Both are copied into the run loop's tasks, as is the result.
    template <typename Work, typename Reply>
    void performAndReply(Work work, Reply reply) {
        perform([work = std::move(work), reply = std::move(reply)]() mutable {
            RunLoop::main().post([result = work(), reply = std::move(reply)]() mutable {
                std::move(reply)(std::move(result));
            });
        });
    }

  private:
    void runJobs();
    bool takeJob(Job& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    // Started by the first `perform`.
    std::thread thread_;
};

}  // namespace kit
