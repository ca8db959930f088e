#include "kit/core/WorkerThread.h"

#include <pthread.h>

namespace kit {

namespace {

constexpr const char* kThreadName = "kit-worker";

}  // namespace

WorkerThread& WorkerThread::shared() {
    static WorkerThread worker;
    return worker;
}

WorkerThread::~WorkerThread() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_one();
    // The dropped jobs go before the join, so whatever they hold is released while the running
    // job finishes.
    dropped.clear();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void WorkerThread::perform(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) {
            // Safe because the destructor joins the thread.
            thread_ = std::thread([this] { runJobs(); });
        }
    }
    wake_.notify_one();
}

bool WorkerThread::takeJob(Job& job) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) {
        return false;
    }
    job = std::move(jobs_.front());
    jobs_.pop_front();
    return true;
}

void WorkerThread::runJobs() {
    pthread_setname_np(pthread_self(), kThreadName);
    Job job;
    while (takeJob(job)) {
        std::exchange(job, nullptr)();
    }
}

}  // namespace kit
