#pragma once

/// \file
/// Layer animations: basic (from/to/by), keyframe and group animations with the media timing
/// properties (begin time, time offset, duration, repeat count, speed, autoreverses,
/// removed-on-completion, fill mode) and cubic timing functions. They are data: a `Layer`
/// evaluates them when the screen is rendered. Made with `create()`, shared, main thread only.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform.h"

namespace kit {

/// A value an animation moves between. Affine transforms are carried as `Transform3D`.
using AnimationValue = std::variant<double, Point, Size, Rect, Transform3D, Color>;

/// Linear interpolation; transforms that stay in the plane interpolate their decomposition
/// (translation, rotation, scale, shear), other pairs component by component. Values of different
/// kinds give `from` until halfway, then `to`.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double progress);
/// `value` + `by`, component-wise (transforms concatenate).
AnimationValue addValues(const AnimationValue& value, const AnimationValue& by);

/// A cubic Bézier easing curve from (0, 0) to (1, 1).
class MediaTimingFunction {
  public:
    ///@{
    /// A named curve.
    static MediaTimingFunction linear() { return {0, 0, 1, 1}; }
    static MediaTimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static MediaTimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static MediaTimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static MediaTimingFunction defaultFunction() { return {0.25, 0.1, 0.25, 1}; }
    ///@}

    /// The curve with control points (c1x, c1y) and (c2x, c2y).
    MediaTimingFunction(double c1x, double c1y, double c2x, double c2y)
        : c1x_(c1x), c1y_(c1y), c2x_(c2x), c2y_(c2y) {}

    /// The eased progress for `progress` in [0, 1].
    double evaluate(double progress) const;
    /// Equal when the control points are.
    bool operator==(const MediaTimingFunction&) const = default;

  private:
    double c1x_, c1y_, c2x_, c2y_;
};

/// Whether an animation keeps its effect after its end (Forwards), before its begin (Backwards),
/// both or neither (Removed).
enum class FillMode { Removed, Forwards, Backwards, Both };

/// What every layer animation has: its timing and its did-stop callback.
class Animation : public std::enable_shared_from_this<Animation> {
  public:
    /// (animation, finished): finished is false when the animation was removed before its end.
    using DidStopCallback = std::function<void(Animation&, bool finished)>;
    /// The repeat count of an animation that repeats without end.
    static constexpr double kInfiniteRepeat = std::numeric_limits<float>::max();

    virtual ~Animation() = default;
    /// An independent copy; a layer keeps a copy of what is added to it.
    virtual std::shared_ptr<Animation> copy() const = 0;

    double beginTime = 0;       ///< a top-level animation added with 0 starts when it is added
    double timeOffset = 0;      ///< added to the local time: where in its cycles it starts
    double duration = 0;        ///< 0 means 0.25 seconds
    double repeatCount = 0;     ///< 0 means once; fractions play part of a cycle
    double speed = 1;           ///< local seconds per parent second; 0 stops at the start
    bool autoreverses = false;  ///< each cycle plays forwards, then backwards
    bool removedOnCompletion = true;        ///< the layer removes the animation at its end
    FillMode fillMode = FillMode::Removed;  ///< the effect before the begin and after the end
    std::optional<MediaTimingFunction> timingFunction;  ///< the easing; linear when unset
    /// A call bound weakly to its target (kit::bindWeak); every layer it is added to reports its
    /// stop.
    DidStopCallback didStop;

    /// The duration in seconds, 0.25 when none is set.
    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }
    /// Seconds from the begin time to the end of the last cycle, in parent time (infinite for
    /// endless repeats and for speed 0).
    double activeDuration() const;
    /// The animation's own time for `parentTime`, or nullopt while it has no effect (before the
    /// start or after the end without a matching fill mode). Includes repeats, autoreverse and the
    /// timing function.
    std::optional<double> localTime(double parentTime) const;
};

/// An animation of one layer property.
class PropertyAnimation : public Animation {
  public:
    std::string keyPath;  ///< The property: "transform", "opacity", "position", "bounds", ...
};

/// An animation from one value to another, or by an amount.
class BasicAnimation final : public PropertyAnimation {
  public:
    /// An animation of `keyPath`.
    static std::shared_ptr<BasicAnimation> create(std::string keyPath);
    std::shared_ptr<Animation> copy() const override;

    ///@{
    /// The start, the end and the amount; what is unset comes from the others and the layer.
    std::optional<AnimationValue> fromValue, toValue, byValue;
    ///@}

    /// The value at local time `t` (from `localTime`), given the value the layer shows without it.
    AnimationValue valueAt(double t, const AnimationValue& underlying) const;
};

/// An animation through a list of values.
class KeyframeAnimation final : public PropertyAnimation {
  public:
    /// An animation of `keyPath`.
    static std::shared_ptr<KeyframeAnimation> create(std::string keyPath);
    std::shared_ptr<Animation> copy() const override;

    std::vector<AnimationValue> values;           ///< the keyframes, in order
    std::optional<std::vector<double>> keyTimes;  ///< one per value, from 0 to 1, non-decreasing
    std::vector<MediaTimingFunction> timingFunctions;  ///< one per segment

    /// The value at local time `t`; nullopt without values.
    std::optional<AnimationValue> valueAt(double t) const;
};

/// Animations that run together on one timing.
class AnimationGroup final : public Animation {
  public:
    /// An empty group.
    static std::shared_ptr<AnimationGroup> create();
    std::shared_ptr<Animation> copy() const override;

    /// Children run on the group's local time and are cut off at the group's duration.
    std::vector<std::shared_ptr<Animation>> animations;
};

/// Groups layer animations added while it is open so that they share one begin time.
class AnimationTransaction {
  public:
    ///@{
    /// Opens or closes a transaction; transactions nest, and the outermost sets the time.
    static void begin();
    static void commit();
    ///@}
    /// The begin time for an animation added now: the open transaction's start, else now.
    static double currentTime();
};

}  // namespace kit
