/*
 * Keeps a view's layer animations and works out what is drawn from them. addAnimation copies the
 * animation, stamps its begin time, records key paths that cannot be drawn, replaces any entry
 * under the same key, and arms a one-shot run-loop timer for its end. When that timer fires,
 * animationEnded reports the stop and drops the entry if asked to. Removals go through stopEntry,
 * which cancels the timer and posts an "unfinished" report. presentation starts from the view's
 * model values and applies each entry in the order added, all reading and writing one state
 * through string key paths.
 */
#include "kit/ui/Layer.h"

#include <algorithm>

#include "kit/core/RunLoop.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace kit {

namespace {

// These paths name one part of the transform's affine decomposition rather than the whole matrix,
// so reading and writing them goes through decompose and recompose.
bool isTransformPart(const std::string& keyPath) {
    static const char* const parts[] = {"transform.scale",         "transform.scale.x",
                                        "transform.scale.y",       "transform.rotation",
                                        "transform.rotation.z",    "transform.translation",
                                        "transform.translation.x", "transform.translation.y"};
    return std::find(std::begin(parts), std::end(parts), keyPath) != std::end(parts);
}

// These are the only paths readKeyPath and writeKeyPath act on; noteKeyPaths records any other
// path, and it has no effect on what is drawn.
bool isDrawnKeyPath(const std::string& keyPath) {
    static const char* const paths[] = {
        "position",      "position.x",  "position.y",        "bounds",
        "bounds.origin", "bounds.size", "bounds.size.width", "bounds.size.height",
        "opacity",       "transform",   "backgroundColor"};
    return std::find(std::begin(paths), std::end(paths), keyPath) != std::end(paths) ||
           isTransformPart(keyPath);
}

// Only the planar part is read, since affine() drops any 3-D content. "transform.scale" reports
// scaleX alone. The final return serves "transform.translation.y" and any other path, so callers
// pass only paths that isTransformPart accepts.
std::optional<AnimationValue> readTransformPart(const Transform3D& transform,
                                                const std::string& keyPath) {
    auto parts = AffineDecomposition::of(transform.affine());
    if (keyPath == "transform.scale" || keyPath == "transform.scale.x") {
        return parts.scaleX;
    }
    if (keyPath == "transform.scale.y") {
        return parts.scaleY;
    }
    if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z") {
        return parts.rotation;
    }
    if (keyPath == "transform.translation") {
        return Size{parts.translateX, parts.translateY};
    }
    if (keyPath == "transform.translation.x") {
        return parts.translateX;
    }
    return parts.translateY;
}

// Changes one part and recomposes, so the other parts keep their values. For example, writing 2 to
// "transform.scale" on a transform rotated by 0.5 gives scale 2 on both axes, still rotated by
// 0.5. A value of the wrong type changes no part, but the transform is still rebuilt from its
// affine part.
void writeTransformPart(Transform3D& transform, const std::string& keyPath,
                        const AnimationValue& value) {
    auto parts = AffineDecomposition::of(transform.affine());
    if (keyPath == "transform.translation") {
        if (auto* size = std::get_if<Size>(&value)) {
            parts.translateX = size->width;
            parts.translateY = size->height;
        }
    } else if (auto* number = std::get_if<double>(&value)) {
        if (keyPath == "transform.scale") {
            parts.scaleX = parts.scaleY = *number;
        } else if (keyPath == "transform.scale.x") {
            parts.scaleX = *number;
        } else if (keyPath == "transform.scale.y") {
            parts.scaleY = *number;
        } else if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z") {
            parts.rotation = *number;
        } else if (keyPath == "transform.translation.x") {
            parts.translateX = *number;
        } else {
            parts.translateY = *number;
        }
    }
    transform = Transform3D::makeAffineTransform(parts.compose());
}

// Returns the value at a path, typed as writeKeyPath expects for that path, or nullopt for an
// unknown path. applyAnimation skips a basic animation whose path gives nullopt.
std::optional<AnimationValue> readKeyPath(const LayerPresentation& s, const std::string& keyPath) {
    if (keyPath == "position") {
        return s.position;
    }
    if (keyPath == "position.x") {
        return s.position.x;
    }
    if (keyPath == "position.y") {
        return s.position.y;
    }
    if (keyPath == "bounds") {
        return s.bounds;
    }
    if (keyPath == "bounds.origin") {
        return s.bounds.origin;
    }
    if (keyPath == "bounds.size") {
        return s.bounds.size;
    }
    if (keyPath == "bounds.size.width") {
        return s.bounds.size.width;
    }
    if (keyPath == "bounds.size.height") {
        return s.bounds.size.height;
    }
    if (keyPath == "opacity") {
        return s.opacity;
    }
    if (keyPath == "transform") {
        return s.transform;
    }
    if (keyPath == "backgroundColor") {
        // An unset background reads as clear, so a colour animation still has an underlying value
        // to mix from.
        return s.backgroundColor.value_or(Color::clear());
    }
    if (isTransformPart(keyPath)) {
        return readTransformPart(s.transform, keyPath);
    }
    return std::nullopt;
}

// Stores the value only when the variant holds exactly T. A mismatched type, such as a Point sent
// to "opacity", leaves the target unchanged and is not converted.
template <typename T>
void assign(T& target, const AnimationValue& value) {
    if (auto* typed = std::get_if<T>(&value)) {
        target = *typed;
    }
}

void writeKeyPath(LayerPresentation& s, const std::string& keyPath, const AnimationValue& value) {
    if (keyPath == "position") {
        assign(s.position, value);
    } else if (keyPath == "position.x") {
        assign(s.position.x, value);
    } else if (keyPath == "position.y") {
        assign(s.position.y, value);
    } else if (keyPath == "bounds") {
        assign(s.bounds, value);
    } else if (keyPath == "bounds.origin") {
        assign(s.bounds.origin, value);
    } else if (keyPath == "bounds.size") {
        assign(s.bounds.size, value);
    } else if (keyPath == "bounds.size.width") {
        assign(s.bounds.size.width, value);
    } else if (keyPath == "bounds.size.height") {
        assign(s.bounds.size.height, value);
    } else if (keyPath == "opacity") {
        assign(s.opacity, value);
    } else if (keyPath == "transform") {
        assign(s.transform, value);
    } else if (keyPath == "backgroundColor") {
        // Handled apart from assign because the target is an optional<Color>, not a Color.
        if (auto* color = std::get_if<Color>(&value)) {
            s.backgroundColor = *color;
        }
    } else if (isTransformPart(keyPath)) {
        writeTransformPart(s.transform, keyPath, value);
    }
}

}  // namespace

// The layer must live in a shared_ptr, because scheduleEnd and animationEnded use weak_from_this
// and shared_from_this.
std::shared_ptr<Layer> Layer::create(View& view) {
    return std::shared_ptr<Layer>(new Layer(view));
}

// Cancels pending end timers so that none fires after the layer is gone.
Layer::~Layer() {
    for (auto& entry : animations_) {
        if (entry.endTimer) {
            entry.endTimer->invalidate();
        }
    }
}

// A null animation is ignored. The copy means later edits to the caller's object do not reach the
// running animation.
void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
    if (!animation) {
        return;
    }
    auto added = animation->copy();
    if (added->beginTime == 0) {
        added->beginTime = AnimationTransaction::currentTime();
    }
    noteKeyPaths(*added);
    // The old entry under this key is removed, and reported unfinished, before the new one is
    // appended.
    if (!key.empty()) {
        removeAnimationForKey(key);
    }
    animations_.push_back(Entry{key, added, nullptr, false});
    // scheduleEnd gets a reference into the vector, so it is called before anything else can grow
    // the list.
    scheduleEnd(animations_.back());
    Screen::main().setNeedsRender();
}

// Records each undrawable property path once, recursing into groups so nested animations are
// checked too.
void Layer::noteKeyPaths(const Animation& animation) {
    if (auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        for (const auto& child : group->animations) {
            noteKeyPaths(*child);
        }
        return;
    }
    auto* property = dynamic_cast<const PropertyAnimation*>(&animation);
    if (property && !isDrawnKeyPath(property->keyPath) &&
        std::find(unsupportedKeyPaths_.begin(), unsupportedKeyPaths_.end(), property->keyPath) ==
            unsupportedKeyPaths_.end()) {
        unsupportedKeyPaths_.push_back(property->keyPath);
    }
}

// Arms the timer for the end of active time in run-loop time. For example, begin 10, active
// duration 2 and now 10.5 fire after 1.5. Infinite durations (speed 0, endless repeats) get no
// timer, so such entries stay until removed.
void Layer::scheduleEnd(Entry& entry) {
    double end = entry.animation->beginTime + entry.animation->activeDuration();
    if (end == std::numeric_limits<double>::infinity()) {
        return;
    }
    std::weak_ptr<Layer> weakSelf = weak_from_this();
    std::weak_ptr<Animation> weakAnimation = entry.animation;
    // Holds only weak pointers, so the timer keeps neither the layer nor the animation alive; if
    // either is gone, nothing happens.
    auto endAnimation = [weakSelf, weakAnimation](Timer&) {
        auto self = weakSelf.lock();
        auto animation = weakAnimation.lock();
        if (self && animation) {
            self->animationEnded(animation);
        }
    };
    entry.endTimer =
        Timer::scheduled(end - RunLoop::main().now(), TimerMode::OneShot, endAnimation);
}

void Layer::animationEnded(const std::shared_ptr<Animation>& animation) {
    // Keeps the layer alive through the didStop callback below, whatever that callback releases.
    auto protect = shared_from_this();
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const Entry& e) { return e.animation == animation; });
    if (it == animations_.end()) {
        return;
    }
    it->endTimer = nullptr;
    // An entry kept because removedOnCompletion is false stays in the list. stopReported stops a
    // later removal from reporting it a second time.
    it->stopReported = true;
    if (animation->removedOnCompletion) {
        animations_.erase(it);
    }
    Screen::main().setNeedsRender();
    // Reported at once with finished = true, unlike the posted report in stopEntry. The callback
    // is copied first so it stays valid even if it changes didStop.
    if (auto didStop = animation->didStop) {
        didStop(*animation, true);
    }
}

void Layer::stopEntry(Entry entry) {
    // The entry arrives by value, already out of the list. The posted lambda holds the animation
    // strongly, so it survives until reported.
    if (entry.endTimer) {
        entry.endTimer->invalidate();
    }
    Screen::main().setNeedsRender();
    // Reported from the run loop, as a removal is, so the caller's state is settled first.
    if (entry.animation->didStop && !entry.stopReported) {
        RunLoop::main().post([animation = entry.animation] {
            if (auto didStop = animation->didStop) {
                didStop(*animation, false);
            }
        });
    }
}

void Layer::removeAnimationForKey(const std::string& key) {
    // An empty key never matches, so anonymous animations go only through removeAllAnimations.
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const Entry& e) { return !key.empty() && e.key == key; });
    if (it == animations_.end()) {
        return;
    }
    // Taken out and erased before stopping, so the list is settled before anything is reported.
    Entry entry = std::move(*it);
    animations_.erase(it);
    stopEntry(std::move(entry));
}

void Layer::removeAllAnimations() {
    // The list is emptied before any entry is stopped. clear() makes sure the moved-from vector is
    // empty.
    auto entries = std::move(animations_);
    animations_.clear();
    for (auto& entry : entries) {
        stopEntry(std::move(entry));
    }
}

// Returns the layer's own copy, not the caller's, so changes to it affect the running animation.
// An empty key matches nothing.
std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
    for (const auto& entry : animations_) {
        if (!key.empty() && entry.key == key) {
            return entry.animation;
        }
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : animations_) {
        if (!entry.key.empty()) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

// Compares each entry's end of active time. Infinite durations always count, and so do animations
// not yet begun. An entry kept after its end does not count, even while its fill still shows.
bool Layer::isAnimating(double time) const {
    return std::any_of(animations_.begin(), animations_.end(), [time](const Entry& e) {
        return time < e.animation->beginTime + e.animation->activeDuration();
    });
}

void Layer::setTransform(const Transform3D& transform) {
    transform_ = transform;
    // Keeps the view's affine transform equal to the planar part of the 3-D one.
    if (view_) {
        view_->transform_ = transform.affine();
    }
    Screen::main().setNeedsRender();
}

LayerPresentation Layer::modelPresentation() const {
    LayerPresentation state;
    state.transform = transform_;
    // Without a view, only the transform is taken; the other fields keep the LayerPresentation
    // defaults.
    if (view_) {
        state.position = view_->center();
        state.bounds = view_->bounds();
        state.opacity = view_->alpha();
        state.backgroundColor = view_->backgroundColor();
    }
    return state;
}

LayerPresentation Layer::presentation(double time) const {
    LayerPresentation state = modelPresentation();
    // Entries are applied in the order added, so each animation reads the value left by earlier
    // ones as its underlying value.
    for (const auto& entry : animations_) {
        applyAnimation(*entry.animation, time, state);
    }
    return state;
}

void Layer::applyAnimation(const Animation& animation, double parentTime,
                           LayerPresentation& state) const {
    // nullopt means the animation is inactive at this time, which also hides every child of a
    // group. Children get the group's local time as their parent time.
    auto local = animation.localTime(parentTime);
    if (!local) {
        return;
    }
    if (auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        for (const auto& child : group->animations) {
            applyAnimation(*child, *local, state);
        }
        return;
    }
    if (auto* basic = dynamic_cast<const BasicAnimation*>(&animation)) {
        // A basic animation needs the underlying value, so an unknown path skips it. A keyframe
        // value is written directly, and writeKeyPath ignores unknown paths.
        if (auto underlying = readKeyPath(state, basic->keyPath)) {
            writeKeyPath(state, basic->keyPath, basic->valueAt(*local, *underlying));
        }
    } else if (auto* keyframe = dynamic_cast<const KeyframeAnimation*>(&animation)) {
        if (auto value = keyframe->valueAt(*local)) {
            writeKeyPath(state, keyframe->keyPath, *value);
        }
    }
}

}  // namespace kit
