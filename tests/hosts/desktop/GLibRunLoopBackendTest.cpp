// GLib's main loop driving kit's run loop: GLib sleeps on kit's descriptors with kit's next
// deadline as its time-out, and kit's timers, tasks (also those posted from other threads) and
// descriptor callbacks run inside GLib's loop beside the toolkit's own sources.

#include "hosts/desktop/GLibRunLoopBackend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "kit/core/RunLoop.h"

namespace desktop {
namespace {

// A clock that reads as a real one (timers fire by the time it shows) but moves only when told.
class SteppedClock final : public kit::Clock {
  public:
    double now() const override { return now_; }
    double secondsSince1970() const override { return now_; }
    double now_ = 100;
};

class GLibRunLoopBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(pipeFds), 0);
        loop().resetForTesting(clock);
        loop().setBackend(std::make_unique<GLibRunLoopBackend>(loop()));
    }
    void TearDown() override {
        loop().setBackend(nullptr);
        loop().resetForTesting(std::make_shared<kit::ManualClock>());
        close(pipeFds[0]);
        close(pipeFds[1]);
    }
    kit::RunLoop& loop() { return kit::RunLoop::main(); }

    // What GLib would sleep on now: its time-out in milliseconds and its descriptors.
    std::pair<gint, std::vector<GPollFD>> glibWait() {
        GMainContext* context = g_main_context_default();
        EXPECT_TRUE(g_main_context_acquire(context));
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        std::vector<GPollFD> fds(16);
        gint timeout = 0;
        fds.resize(g_main_context_query(context, priority, &timeout, fds.data(), fds.size()));
        g_main_context_check(context, priority, fds.data(), fds.size());
        g_main_context_dispatch(context);
        g_main_context_release(context);
        return {timeout, fds};
    }
    static bool watches(const std::vector<GPollFD>& fds, int fd, gushort events) {
        return std::any_of(fds.begin(), fds.end(),
                           [&](const GPollFD& p) { return p.fd == fd && p.events == events; });
    }

    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    int pipeFds[2] = {-1, -1};
};

TEST_F(GLibRunLoopBackendTest, AnIdleLoopSleepsInGLibOnKitsDescriptorsUntilItsNextTimer) {
    auto watch = loop().watch(pipeFds[0], kit::FdEvents::Read, [](unsigned) {});
    auto [timeout, fds] = glibWait();
    EXPECT_EQ(timeout, -1);  // nothing due: no busy polling
    EXPECT_TRUE(watches(fds, pipeFds[0], G_IO_IN));

    loop().updateWatch(watch, kit::FdEvents::ReadWrite);
    loop().callAfter(2.5, [] {});
    std::tie(timeout, fds) = glibWait();
    EXPECT_EQ(timeout, 2500);
    EXPECT_TRUE(watches(fds, pipeFds[0], G_IO_IN | G_IO_OUT));

    loop().unwatch(watch);
    std::tie(timeout, fds) = glibWait();
    EXPECT_FALSE(
        std::any_of(fds.begin(), fds.end(), [&](const GPollFD& p) { return p.fd == pipeFds[0]; }));
}

TEST_F(GLibRunLoopBackendTest, KitWorkRunsInsideGLibsMainLoopUntilStop) {
    std::vector<std::string> calls;
    loop().watch(pipeFds[0], kit::FdEvents::Read, [&](unsigned) {
        char byte;
        ASSERT_EQ(read(pipeFds[0], &byte, 1), 1);
        calls.push_back("descriptor");
    });
    g_timeout_add(
        0,
        [](gpointer data) {
            static_cast<std::vector<std::string>*>(data)->push_back("toolkit");
            return gboolean(G_SOURCE_REMOVE);
        },
        &calls);
    loop().callAfter(1, [&] {
        calls.push_back("timer");
        std::thread([&] { kit::RunLoop::main().post([&] { loop().stop(); }); }).join();
    });
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    clock->now_ += 1;  // the timer is due

    loop().run();  // returns once the task posted from the other thread stopped it
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"descriptor", "timer", "toolkit"}));
}

TEST_F(GLibRunLoopBackendTest, RunOnceWaitsAtMostItsLimit) {
    bool ran = false;
    loop().post([&] { ran = true; });
    loop().runOnce(60);  // work is due: no wait
    EXPECT_TRUE(ran);
    EXPECT_TRUE(loop().runOnce(0.001));  // nothing due: back after the limit
}

}  // namespace
}  // namespace desktop
