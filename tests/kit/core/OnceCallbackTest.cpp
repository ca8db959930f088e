/*
 * Tests OnceCallback, a callable that runs at most once through an rvalue run() that leaves it
 * empty. Also tests bindWeak, which ties a call to an owner through a weak pointer. Owner records
 * values into a log owned by the test, and Token counts copies so tests can see that bound
 * arguments are moved. The bound call does nothing once its owner is gone and holds the owner
 * while it runs. Converted to std::function, it may run repeatedly with its bound arguments.
 */
#include "kit/core/OnceCallback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
namespace {

// Writes what it receives to a log that outlives it.
struct Owner {
    explicit Owner(std::vector<int>& log) : log(log) {}
    void add(int value) { log.push_back(value); }
    void addBoth(int first, int second) { log.insert(log.end(), {first, second}); }
    std::vector<int>& log;
};

// Counts the copies made on its way.
struct Token {
    Token() = default;
    // Copying adds one to the count and moving keeps it, so copies counts the copies made along
    // the way.
    Token(const Token& other) : copies(other.copies + 1) {}
    Token(Token&& other) noexcept = default;
    int copies = 0;
};

TEST(OnceCallbackTest, RunsOnceAndIsEmptyAfterwards) {
    int calls = 0;
    OnceCallback<void(int)> callback = [&](int value) { calls += value; };
    ASSERT_TRUE(callback);
    // run is called on an rvalue and leaves the callback empty, so the second run does nothing and
    // calls stays 2.
    std::move(callback).run(2);
    EXPECT_FALSE(callback);
    std::move(callback).run(5);
    EXPECT_EQ(calls, 2);
}

TEST(OnceCallbackTest, EmptyCallbackRunsAsNothing) {
    OnceCallback<void(int)> callback;
    EXPECT_FALSE(callback);
    // Running an empty callback does nothing rather than failing.
    std::move(callback).run(1);
    OnceCallback<void()> cleared = nullptr;
    EXPECT_FALSE(cleared);
}

TEST(OnceCallbackTest, CalleeMayDestroyTheHolderInsideTheCall) {
    struct Holder {
        OnceCallback<void()> done;
    };
    auto holder = std::make_unique<Holder>();
    std::string seen;
    // The lambda resets the unique_ptr that owns this very callback while the callback runs.
    holder->done = [&holder, &seen, text = std::string(64, 'x')] {
        holder.reset();
        // The capture is still alive: the callable was moved out of the holder.
        seen = text;
    };
    std::move(holder->done).run();
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(seen, std::string(64, 'x'));
}

TEST(OnceCallbackTest, BoundCallRunsOnlyWhileTheOwnerLives) {
    static const struct {
        const char* name;
        bool ownerAlive;
        std::vector<int> expected;
    } cases[] = {
        {"owner alive", true, {1, 2}},
        {"owner gone", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> log;
        auto owner = std::make_shared<Owner>(log);
        // bindWeak accepts a shared_ptr or a weak_ptr as owner, and a member pointer or a lambda
        // taking the owner by reference. Both forms are checked.
        OnceCallback<void(int)> member = bindWeak(owner, &Owner::add);
        OnceCallback<void(int)> lambda =
            bindWeak(std::weak_ptr<Owner>(owner), [](Owner& self, int value) { self.add(value); });
        // Dropping the last shared_ptr before running makes both bound calls do nothing, so the
        // log stays empty.
        if (!c.ownerAlive) {
            owner.reset();
        }
        std::move(member).run(1);
        std::move(lambda).run(2);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(OnceCallbackTest, BoundCallHoldsItsOwnerWhileItRuns) {
    struct SelfReleasing {
        void release(int value) {
            self.reset();
            // Still alive: the bound call holds the owner until it returns.
            last = value;
        }
        std::shared_ptr<SelfReleasing> self;
        int last = 0;
    };
    auto owner = std::make_shared<SelfReleasing>();
    // The object owns itself through self, so once the test's pointer is reset only this cycle
    // keeps it alive.
    owner->self = owner;
    std::weak_ptr<SelfReleasing> watch = owner;
    OnceCallback<void(int)> callback = bindWeak(owner, &SelfReleasing::release);
    owner.reset();
    // release breaks the cycle, but the bound call's strong reference keeps the object alive until
    // run returns. After that, watch shows it destroyed.
    std::move(callback).run(7);
    EXPECT_TRUE(watch.expired());
}

TEST(OnceCallbackTest, BoundArgumentsAreMovedIntoTheCall) {
    std::vector<int> log;
    auto owner = std::make_shared<Owner>(log);
    std::optional<Token> received;
    auto payload = std::make_unique<int>(42);
    // Bound arguments follow the owner and come before the call's own argument. The lambda
    // receives the token, then the unique_ptr, then extra from run(1), so the log gets 42 + 1 =
    // 43.
    OnceCallback<void(int)> callback = bindWeak(
        owner,
        [&](Owner& self, Token token, std::unique_ptr<int> number, int extra) {
            self.add(*number + extra);
            received.emplace(std::move(token));
        },
        Token(), std::move(payload));
    std::move(callback).run(1);
    EXPECT_EQ(log, std::vector<int>{43});
    ASSERT_TRUE(received);
    // Zero copies: the token was only moved, from bindWeak into the lambda and on into received.
    EXPECT_EQ(received->copies, 0);
}

TEST(OnceCallbackTest, RepeatingBoundCallKeepsItsArgumentsAndStopsWithItsOwner) {
    std::vector<int> log;
    auto owner = std::make_shared<Owner>(log);
    // 9 is bound first, so each call logs 9 and then its own value. The call stops once the owner
    // is reset.
    std::function<void(int)> action = bindWeak(owner, &Owner::addBoth, 9);
    action(1);
    action(2);
    owner.reset();
    action(3);
    EXPECT_EQ(log, (std::vector<int>{9, 1, 9, 2}));
}

}  // namespace
}  // namespace kit
