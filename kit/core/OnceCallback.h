#pragma once

/// \file
/// kit::OnceCallback: the one-shot completion of an operation (a download's outcome, an animation's
/// end, a resolver's result). It is move-only and runs at most once: `std::move(done).run(args)`
/// moves the callable out of the holder before calling it, so the callee may destroy whatever
/// holds the callback. Running an empty callback does nothing.
///
/// kit::bindWeak binds a member function, or a callable that takes the owner as its first
/// argument, to an owner held weakly, together with leading arguments. The call is a no-op once the
/// owner is gone, and holds the owner for its duration. The result converts to a OnceCallback
/// (the bound arguments are moved into the one call) or to a std::function for an action that
/// fires repeatedly (each call gets the bound arguments as lvalues).
///
/// No locking: a callback runs on the thread that holds it, the main thread here. A worker thread
/// may make a bound call and post it there, as the ad's response decoder does.

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kit {

template <typename Signature>
class OnceCallback;

/// A move-only callback that runs at most once; see the file's description.
template <typename... Args>
class OnceCallback<void(Args...)> {
  public:
    ///@{
    /// An empty callback.
    OnceCallback() = default;
    OnceCallback(std::nullptr_t) {}
    ///@}
    /// A callback that holds `callable`, which takes `Args`.
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, OnceCallback> &&
             std::is_invocable_v<std::decay_t<F>, Args...>) OnceCallback(F&& callable)
        : callable_(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(callable))) {}

    ///@{
    /// Takes over what `other` held and leaves it empty.
    OnceCallback(OnceCallback&& other) noexcept = default;
    OnceCallback& operator=(OnceCallback&& other) noexcept = default;
    ///@}

    /// True while the callback holds something to run.
    explicit operator bool() const { return callable_ != nullptr; }

    /// Leaves this callback empty, then calls what it held.
    void run(Args... args) && {
        if (auto callable = std::move(callable_)) {
            callable->run(std::forward<Args>(args)...);
        }
    }

  private:
    struct Callable {
        virtual ~Callable() = default;
        virtual void run(Args... args) = 0;
    };
    template <typename F>
    struct Holder final : Callable {
        template <typename G>
        explicit Holder(G&& callable) : f(std::forward<G>(callable)) {}
        void run(Args... args) override { std::invoke(std::move(f), std::forward<Args>(args)...); }
        F f;
    };

    std::unique_ptr<Callable> callable_;
};

/// What `bindWeak` returns: the owner held weakly, the function and the leading arguments.
template <typename Owner, typename F, typename... Bound>
class WeakBoundCall {
  public:
    /// A call of `f` on `owner` with the leading arguments `bound`.
    WeakBoundCall(std::weak_ptr<Owner> owner, F f, std::tuple<Bound...> bound)
        : owner_(std::move(owner)), f_(std::move(f)), bound_(std::move(bound)) {}

    /// The one call: the bound arguments are moved into it.
    template <typename... Args>
    requires std::is_invocable_v<F&, Owner&, Bound..., Args...>
    void operator()(Args&&... args) && {
        if (auto owner = owner_.lock()) {
            std::apply(
                [&](Bound&... bound) {
                    std::invoke(f_, *owner, std::move(bound)..., std::forward<Args>(args)...);
                },
                bound_);
        }
    }

    /// One of many calls: the bound arguments stay for the next.
    template <typename... Args>
    requires std::is_invocable_v<F&, Owner&, Bound&..., Args...>
    void operator()(Args&&... args) & {
        if (auto owner = owner_.lock()) {
            std::apply(
                [&](Bound&... bound) {
                    std::invoke(f_, *owner, bound..., std::forward<Args>(args)...);
                },
                bound_);
        }
    }

  private:
    std::weak_ptr<Owner> owner_;
    F f_;
    std::tuple<Bound...> bound_;
};

/// Binds `f` to `owner`, held weakly, and the leading arguments `bound`; see the file's
/// description.
template <typename Owner, typename F, typename... Bound>
WeakBoundCall<Owner, std::decay_t<F>, std::decay_t<Bound>...> bindWeak(std::weak_ptr<Owner> owner,
                                                                       F&& f, Bound&&... bound) {
    return {std::move(owner), std::forward<F>(f),
            std::tuple<std::decay_t<Bound>...>(std::forward<Bound>(bound)...)};
}

/// Binds `f` to `owner`, held weakly from here on, and the leading arguments `bound`.
template <typename Owner, typename F, typename... Bound>
WeakBoundCall<Owner, std::decay_t<F>, std::decay_t<Bound>...> bindWeak(
    const std::shared_ptr<Owner>& owner, F&& f, Bound&&... bound) {
    return bindWeak(std::weak_ptr<Owner>(owner), std::forward<F>(f), std::forward<Bound>(bound)...);
}

}  // namespace kit
