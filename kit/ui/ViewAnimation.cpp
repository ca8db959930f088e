// View animation blocks: property changes between `beginAnimations` and `commitAnimations` become
// basic layer animations that start together at the commit, and one run-loop timer per block
// reports the end through the did-stop callback.

#include <utility>
#include <vector>

#include "kit/core/RunLoop.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewRenderer.h"

namespace kit {

// Settings and recorded changes of one open block. Blocks live on a stack, and the setters act
// only on the innermost one.
struct ViewAnimationBlock {
    // The end of a committed block: its transitions end and its did-stop callback is told.
    struct DidStop {
        std::string animationID;
        AnimationDidStopCallback callback;
        std::vector<std::weak_ptr<View>> transitionViews;

        // `finished` is always passed as true. Views that have died are skipped, and a render is
        // requested so the transitions' end is drawn.
        void fire() {
            for (auto& weakView : transitionViews) {
                if (auto view = weakView.lock()) {
                    view->transition_.reset();
                }
            }
            Screen::main().setNeedsRender();
            std::move(callback).run(animationID, true);
        }
    };
    // The layer is held weakly, so a view destroyed before the commit is simply skipped.
    struct PendingAnimation {
        std::weak_ptr<Layer> layer;
        std::string keyPath;
        std::shared_ptr<BasicAnimation> animation;
    };
    // A snapshot of the view and its bounds, taken when the transition was set, before the block's
    // changes.
    struct PendingTransition {
        std::weak_ptr<View> view;
        ViewAnimationTransition kind;
        CairoSurface before;
        Rect beforeBounds;
    };

    std::string animationID;
    // Defaults for each new block: 0.2 seconds, no delay, ease in-out. A nested block does not
    // inherit its parent's settings.
    double duration = 0.2;
    double delay = 0;
    ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
    bool beginsFromCurrentState = false;
    AnimationDidStopCallback didStop;
    std::vector<PendingAnimation> animations;
    std::vector<PendingTransition> transitions;

    static std::vector<ViewAnimationBlock>& stack() {
        // Allocated and never deleted, so the stack cannot be destroyed while any code still uses
        // it.
        static auto* blocks = new std::vector<ViewAnimationBlock>;
        return *blocks;
    }
    // One switch shared by all blocks, not a per-block setting.
    static bool& enabled() {
        static bool value = true;
        return value;
    }
    static ViewAnimationBlock* current() {
        auto& blocks = stack();
        return blocks.empty() ? nullptr : &blocks.back();
    }

    static MediaTimingFunction timingFunction(ViewAnimationCurve curve) {
        switch (curve) {
            case ViewAnimationCurve::EaseIn:
                return MediaTimingFunction::easeIn();
            case ViewAnimationCurve::EaseOut:
                return MediaTimingFunction::easeOut();
            case ViewAnimationCurve::Linear:
                return MediaTimingFunction::linear();
            case ViewAnimationCurve::EaseInOut:
                break;
        }
        // `EaseInOut`, and any value not listed, fall through to here.
        return MediaTimingFunction::easeInEaseOut();
    }

    void record(Layer& layer, const std::string& keyPath, const AnimationValue& from,
                const AnimationValue& to) {
        // A second change of the same property in one block moves only the target, so the first
        // start is kept. Example: setting alpha from 1 to 0.5 and then to 0 gives one animation
        // from 1 to 0.
        for (auto& pending : animations) {
            if (pending.layer.lock().get() == &layer && pending.keyPath == keyPath) {
                pending.animation->toValue = to;
                return;
            }
        }
        auto animation = BasicAnimation::create(keyPath);
        animation->fromValue = from;
        animation->toValue = to;
        // Both values are set again at commit, so setters called after this change still apply.
        animation->duration = duration;
        animation->timingFunction = timingFunction(curve);
        animations.push_back({layer.weak_from_this(), keyPath, animation});
    }

    void commit() {
        // All animations of the block share one start. Example: at a clock of 10, a delay of 0.5
        // and a duration of 0.2 give a begin of 10.5 and a did-stop timer 0.7 seconds away.
        double start = RunLoop::main().now() + delay;
        for (auto& pending : animations) {
            auto layer = pending.layer.lock();
            if (!layer) {
                continue;
            }
            pending.animation->beginTime = start;
            pending.animation->duration = duration;
            pending.animation->timingFunction = timingFunction(curve);
            if (delay > 0) {
                // During the delay the layer shows the start value, instead of the new value the
                // view already holds.
                pending.animation->fillMode = FillMode::Backwards;
            }
            layer->addAnimation(pending.animation, pending.keyPath);
        }
        std::vector<std::weak_ptr<View>> transitionViews;
        for (auto& pending : transitions) {
            auto view = pending.view.lock();
            if (!view) {
                continue;
            }
            // A second transition on the same view in one block replaces the first. The snapshot
            // is moved into the view.
            view->transition_ = std::make_unique<ViewTransition>(
                ViewTransition{pending.kind, std::move(pending.before), pending.beforeBounds, start,
                               duration, curve});
            transitionViews.push_back(view);
        }
        Screen::main().setNeedsRender();
        // The timer is scheduled even when the block recorded nothing, so the callback still runs
        // after delay plus duration.
        scheduleDidStop(std::move(transitionViews));
    }

    void scheduleDidStop(std::vector<std::weak_ptr<View>> transitionViews) {
        // NOTE: timer callbacks are copied, so the move-only did-stop is shared with the timer.
        auto stop = std::make_shared<DidStop>(
            DidStop{std::move(animationID), std::move(didStop), std::move(transitionViews)});
        // The shared `stop` is freed with the timer's callback after it fires once.
        Timer::scheduled(delay + duration, TimerMode::OneShot, [stop](Timer&) { stop->fire(); });
    }
};

void View::animateKeyPath(const std::string& keyPath, const AnimationValue& from,
                          const AnimationValue& to) {
    auto* block = ViewAnimationBlock::current();
    // With no open block, or with animations disabled, the setter's new value shows at once.
    if (!block || !ViewAnimationBlock::enabled()) {
        return;
    }
    AnimationValue start = from;
    // The start is taken from what is presented now, so an interrupted animation continues from
    // where it is on screen. The background colour does so only when one is presented.
    if (block->beginsFromCurrentState) {
        LayerPresentation shown = layer_->presentation(RunLoop::main().now());
        if (keyPath == "position") {
            start = shown.position;
        } else if (keyPath == "bounds") {
            start = shown.bounds;
        } else if (keyPath == "opacity") {
            start = shown.opacity;
        } else if (keyPath == "transform") {
            start = shown.transform;
        } else if (keyPath == "backgroundColor" && shown.backgroundColor) {
            start = *shown.backgroundColor;
        }
    }
    block->record(*layer_, keyPath, start, to);
}

void View::beginAnimations(std::string animationID) {
    ViewAnimationBlock block;
    block.animationID = std::move(animationID);
    // Each block starts from the defaults and is the one the setters change until it is committed.
    ViewAnimationBlock::stack().push_back(std::move(block));
}

void View::commitAnimations() {
    auto& blocks = ViewAnimationBlock::stack();
    if (blocks.empty()) {
        return;
    }
    // The block is moved off the stack first, so `current()` returns the enclosing block again. An
    // inner block's animations start at its own commit, apart from the outer block.
    ViewAnimationBlock block = std::move(blocks.back());
    blocks.pop_back();
    block.commit();
}

void View::setAnimationDuration(double seconds) {
    if (auto* block = ViewAnimationBlock::current()) {
        // A negative duration or delay becomes 0.
        block->duration = std::max(seconds, 0.0);
    }
}

void View::setAnimationDelay(double seconds) {
    if (auto* block = ViewAnimationBlock::current()) {
        block->delay = std::max(seconds, 0.0);
    }
}

void View::setAnimationCurve(ViewAnimationCurve curve) {
    if (auto* block = ViewAnimationBlock::current()) {
        block->curve = curve;
    }
}

void View::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
    if (auto* block = ViewAnimationBlock::current()) {
        block->beginsFromCurrentState = fromCurrentState;
    }
}

void View::setAnimationTransition(ViewAnimationTransition transition, View& forView, bool) {
    auto* block = ViewAnimationBlock::current();
    if (!block || transition == ViewAnimationTransition::None) {
        return;
    }
    // The snapshot is taken at this call, so the call must come before the view is changed in
    // order to capture its old look.
    double now = RunLoop::main().now();
    block->transitions.push_back({forView.weak_from_this(), transition,
                                  ViewRenderer::snapshot(forView, now), forView.bounds()});
}

void View::setAnimationDidStop(AnimationDidStopCallback callback) {
    if (auto* block = ViewAnimationBlock::current()) {
        // This replaces any callback set earlier in the same block.
        block->didStop = std::move(callback);
    }
}

void View::setAnimationsEnabled(bool enabled) {
    ViewAnimationBlock::enabled() = enabled;
}

bool View::areAnimationsEnabled() {
    return ViewAnimationBlock::enabled();
}

}  // namespace kit
