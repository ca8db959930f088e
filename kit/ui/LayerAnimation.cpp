#include "kit/ui/LayerAnimation.h"

#include <cmath>
#include <numbers>

#include "kit/core/RunLoop.h"

namespace kit {

namespace {

double lerp(double from, double to, double progress) {
    return from + (to - from) * progress;
}

Transform3D lerpComponents(const Transform3D& from, const Transform3D& to, double p) {
    return {lerp(from.m11, to.m11, p), lerp(from.m12, to.m12, p), lerp(from.m13, to.m13, p),
            lerp(from.m14, to.m14, p), lerp(from.m21, to.m21, p), lerp(from.m22, to.m22, p),
            lerp(from.m23, to.m23, p), lerp(from.m24, to.m24, p), lerp(from.m31, to.m31, p),
            lerp(from.m32, to.m32, p), lerp(from.m33, to.m33, p), lerp(from.m34, to.m34, p),
            lerp(from.m41, to.m41, p), lerp(from.m42, to.m42, p), lerp(from.m43, to.m43, p),
            lerp(from.m44, to.m44, p)};
}

Transform3D lerpTransform(const Transform3D& from, const Transform3D& to, double p) {
    if (!from.isAffine() || !to.isAffine()) {
        return lerpComponents(from, to, p);
    }
    auto a = AffineDecomposition::of(from.affine());
    auto b = AffineDecomposition::of(to.affine());
    double turn = b.rotation - a.rotation;
    // Turn the short way round, as a decomposed rotation has no winding.
    if (turn > std::numbers::pi) {
        b.rotation -= 2 * std::numbers::pi;
    } else if (turn < -std::numbers::pi) {
        b.rotation += 2 * std::numbers::pi;
    }
    AffineDecomposition mixed{
        lerp(a.translateX, b.translateX, p), lerp(a.translateY, b.translateY, p),
        lerp(a.rotation, b.rotation, p),     lerp(a.scaleX, b.scaleX, p),
        lerp(a.scaleY, b.scaleY, p),         lerp(a.shear, b.shear, p)};
    return Transform3D::makeAffineTransform(mixed.compose());
}

struct Interpolator {
    double p;
    AnimationValue operator()(double a, double b) const { return lerp(a, b, p); }
    AnimationValue operator()(Point a, Point b) const {
        return Point{lerp(a.x, b.x, p), lerp(a.y, b.y, p)};
    }
    AnimationValue operator()(Size a, Size b) const {
        return Size{lerp(a.width, b.width, p), lerp(a.height, b.height, p)};
    }
    AnimationValue operator()(const Rect& a, const Rect& b) const {
        return Rect::make(lerp(a.x(), b.x(), p), lerp(a.y(), b.y(), p),
                          lerp(a.width(), b.width(), p), lerp(a.height(), b.height(), p));
    }
    AnimationValue operator()(const Transform3D& a, const Transform3D& b) const {
        return lerpTransform(a, b, p);
    }
    AnimationValue operator()(const Color& a, const Color& b) const {
        return Color{lerp(a.red, b.red, p), lerp(a.green, b.green, p), lerp(a.blue, b.blue, p),
                     lerp(a.alpha, b.alpha, p)};
    }
    template <typename A, typename B>
    AnimationValue operator()(const A& a, const B& b) const {
        return p < 0.5 ? AnimationValue(a) : AnimationValue(b);
    }
};

struct Adder {
    AnimationValue operator()(double a, double b) const { return a + b; }
    AnimationValue operator()(Point a, Point b) const { return Point{a.x + b.x, a.y + b.y}; }
    AnimationValue operator()(Size a, Size b) const {
        return Size{a.width + b.width, a.height + b.height};
    }
    AnimationValue operator()(const Rect& a, const Rect& b) const {
        return Rect::make(a.x() + b.x(), a.y() + b.y(), a.width() + b.width(),
                          a.height() + b.height());
    }
    AnimationValue operator()(const Transform3D& a, const Transform3D& b) const {
        return a.concat(b);
    }
    AnimationValue operator()(const Color& a, const Color& b) const {
        return Color{a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
    }
    template <typename A, typename B>
    AnimationValue operator()(const A& a, const B&) const {
        return a;
    }
};

// The Bézier coordinate for parameter s with control values p1 and p2 (ends at 0 and 1).
double bezier(double s, double p1, double p2) {
    double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

double bezierSlope(double s, double p1, double p2) {
    double r = 1 - s;
    return 3 * r * r * p1 + 6 * r * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

}  // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double progress) {
    return std::visit(Interpolator{progress}, from, to);
}

AnimationValue addValues(const AnimationValue& value, const AnimationValue& by) {
    return std::visit(Adder{}, value, by);
}

double MediaTimingFunction::evaluate(double progress) const {
    if (progress <= 0) {
        return 0;
    }
    if (progress >= 1) {
        return 1;
    }
    if (c1x_ == c1y_ && c2x_ == c2y_) {
        return progress;  // the control points lie on the diagonal: the curve is the identity
    }
    // Newton's method for the curve parameter whose x is `progress`, bisection as a fallback.
    double s = progress;
    for (int i = 0; i < 8; ++i) {
        double error = bezier(s, c1x_, c2x_) - progress;
        double slope = bezierSlope(s, c1x_, c2x_);
        if (std::abs(error) < 1e-9 || std::abs(slope) < 1e-9) {
            break;
        }
        s -= error / slope;
    }
    if (s < 0 || s > 1 || std::abs(bezier(s, c1x_, c2x_) - progress) > 1e-7) {
        double low = 0, high = 1;
        for (int i = 0; i < 60; ++i) {
            s = (low + high) / 2;
            (bezier(s, c1x_, c2x_) < progress ? low : high) = s;
        }
    }
    return bezier(s, c1y_, c2y_);
}

double Animation::activeDuration() const {
    double repeats = repeatCount > 0 ? repeatCount : 1;
    double active = effectiveDuration() * repeats * (autoreverses ? 2 : 1) / std::abs(speed);
    if (speed == 0 || repeats >= kInfiniteRepeat || !std::isfinite(active)) {
        return std::numeric_limits<double>::infinity();
    }
    return active;
}

std::optional<double> Animation::localTime(double parentTime) const {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double d = effectiveDuration();
    double repeats = repeatCount > 0 ? repeatCount : 1;
    double period = autoreverses ? 2 * d : d;
    double total = repeats >= kInfiniteRepeat ? infinity : period * repeats;
    // A stopped clock (speed 0) stays at the start of the active time.
    double active = speed == 0 ? 0 : (parentTime - beginTime) * speed;
    if (std::isnan(active)) {
        return std::nullopt;
    }
    bool ended = false;
    if (active < 0) {
        if (fillMode != FillMode::Backwards && fillMode != FillMode::Both) {
            return std::nullopt;
        }
        active = 0;
    } else if (active >= total) {
        if (fillMode != FillMode::Forwards && fillMode != FillMode::Both) {
            return std::nullopt;
        }
        active = total;
        ended = true;
    }
    double t = active + timeOffset;
    if (!std::isfinite(t)) {
        return std::nullopt;
    }
    double within = std::isinf(period) ? t : t - std::floor(t / period) * period;
    // At the very end, show the end of the last cycle rather than the start of the next.
    if (ended && within == 0 && t > 0) {
        within = period;
    }
    if (autoreverses && within > d) {
        within = period - within;
    }
    if (std::isinf(d)) {
        return within;  // an endless cycle has no progress fraction to ease
    }
    double progress = std::clamp(within / d, 0.0, 1.0);
    if (std::isnan(progress)) {
        return std::nullopt;
    }
    if (timingFunction) {
        progress = timingFunction->evaluate(progress);
    }
    return progress * d;
}

std::shared_ptr<BasicAnimation> BasicAnimation::create(std::string keyPath) {
    auto animation = std::make_shared<BasicAnimation>();
    animation->keyPath = std::move(keyPath);
    return animation;
}

std::shared_ptr<Animation> BasicAnimation::copy() const {
    return std::make_shared<BasicAnimation>(*this);
}

AnimationValue BasicAnimation::valueAt(double t, const AnimationValue& underlying) const {
    AnimationValue from = underlying, to = underlying;
    if (fromValue && toValue) {
        from = *fromValue;
        to = *toValue;
    } else if (fromValue && byValue) {
        from = *fromValue;
        to = addValues(*fromValue, *byValue);
    } else if (byValue && toValue) {
        to = *toValue;
        // to − by, as the point twice as far from to + by as to is.
        from = interpolate(addValues(*toValue, *byValue), *toValue, 2);
    } else if (fromValue) {
        from = *fromValue;
    } else if (toValue) {
        to = *toValue;
    } else if (byValue) {
        to = addValues(underlying, *byValue);
    }
    return interpolate(from, to, t / effectiveDuration());
}

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::create(std::string keyPath) {
    auto animation = std::make_shared<KeyframeAnimation>();
    animation->keyPath = std::move(keyPath);
    return animation;
}

std::shared_ptr<Animation> KeyframeAnimation::copy() const {
    return std::make_shared<KeyframeAnimation>(*this);
}

std::optional<AnimationValue> KeyframeAnimation::valueAt(double t) const {
    if (values.empty()) {
        return std::nullopt;
    }
    if (values.size() == 1) {
        return values.front();
    }
    double progress = t / effectiveDuration();
    size_t segments = values.size() - 1;
    bool useKeyTimes = keyTimes && keyTimes->size() == values.size();
    auto keyTime = [&](size_t i) {
        return useKeyTimes ? (*keyTimes)[i] : double(i) / double(segments);
    };
    if (progress <= keyTime(0)) {
        return values.front();
    }
    for (size_t i = 0; i < segments; ++i) {
        double start = keyTime(i), end = keyTime(i + 1);
        if (progress > end) {
            continue;
        }
        double within = end > start ? (progress - start) / (end - start) : 1;
        if (i < timingFunctions.size()) {
            within = timingFunctions[i].evaluate(within);
        }
        return interpolate(values[i], values[i + 1], within);
    }
    return values.back();
}

std::shared_ptr<AnimationGroup> AnimationGroup::create() {
    return std::make_shared<AnimationGroup>();
}

std::shared_ptr<Animation> AnimationGroup::copy() const {
    auto group = std::make_shared<AnimationGroup>(*this);
    for (auto& child : group->animations) {
        child = child->copy();
    }
    return group;
}

namespace {
int transactionDepth = 0;
double transactionTime = 0;
}  // namespace

void AnimationTransaction::begin() {
    if (transactionDepth++ == 0) {
        transactionTime = RunLoop::main().now();
    }
}

void AnimationTransaction::commit() {
    if (transactionDepth > 0) {
        --transactionDepth;
    }
}

double AnimationTransaction::currentTime() {
    return transactionDepth > 0 ? transactionTime : RunLoop::main().now();
}

}  // namespace kit
