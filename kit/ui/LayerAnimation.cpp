/*
 * Provides the timing and value arithmetic behind layer animations. Animation::localTime turns a
 * parent time into the animation's own eased time, applying speed, fill, repeats, time offset,
 * autoreverse and the timing function. BasicAnimation and KeyframeAnimation turn that time into a
 * value by dividing by the duration and mixing AnimationValue variants through interpolate and
 * addValues, which dispatch on both held types. Transforms mix through a decomposition (affine
 * parts, or a full 3-D split with quaternion slerp), so rotations turn rather than shear.
 * AnimationTransaction keeps a process-wide nesting depth so that work begun within one
 * transaction shares one start time.
 */
#include "kit/ui/LayerAnimation.h"

#include <array>
#include <cmath>
#include <numbers>

#include "kit/core/RunLoop.h"

namespace kit {

namespace {

// A progress outside [0, 1] extrapolates; BasicAnimation::valueAt relies on this with a progress
// of 2.
double lerp(double from, double to, double progress) {
    return from + (to - from) * progress;
}

// Mixes each matrix entry on its own. The midpoint of two rotations mixed this way is generally
// not a rotation.
Transform3D lerpComponents(const Transform3D& from, const Transform3D& to, double p) {
    return {lerp(from.m11, to.m11, p), lerp(from.m12, to.m12, p), lerp(from.m13, to.m13, p),
            lerp(from.m14, to.m14, p), lerp(from.m21, to.m21, p), lerp(from.m22, to.m22, p),
            lerp(from.m23, to.m23, p), lerp(from.m24, to.m24, p), lerp(from.m31, to.m31, p),
            lerp(from.m32, to.m32, p), lerp(from.m33, to.m33, p), lerp(from.m34, to.m34, p),
            lerp(from.m41, to.m41, p), lerp(from.m42, to.m42, p), lerp(from.m43, to.m43, p),
            lerp(from.m44, to.m44, p)};
}

// A 3-D transform as the steps it applies to a row vector, first to last: scale, shear, rotation
// (a unit quaternion), translation, then the perspective row (how w depends on x, y, z and 1).
struct Decomposed3D {
    std::array<double, 3> scale{}, shear{};  // shear: xy, xz, yz
    std::array<double, 4> rotation{};        // x, y, z, w
    std::array<double, 3> translation{};
    std::array<double, 4> perspective{};

    using Row = std::array<double, 3>;
    static double dot(const Row& a, const Row& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
    static Row minus(const Row& a, const Row& b, double k) {
        return {a[0] - k * b[0], a[1] - k * b[1], a[2] - k * b[2]};
    }
    static Row scaled(const Row& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }

    // Returns nullopt when a row has (nearly) no part left after removing the earlier rows (scale
    // not above 1e-12; the negated test also rejects NaN), or when the perspective solve finds the
    // 3 × 3 singular. For example, a uniform scale of 2 gives scale {2, 2, 2}, zero shear and
    // rotation {0, 0, 0, 1}.
    static std::optional<Decomposed3D> of(const Transform3D& m) {
        Row l0{m.m11, m.m12, m.m13}, l1{m.m21, m.m22, m.m23}, l2{m.m31, m.m32, m.m33};
        Decomposed3D d;
        // Gram-Schmidt on the rows: l0 = s0 r0, l1 = s1 (k01 r0 + r1), l2 = s2 (k02 r0 + k12 r1 +
        // r2).
        d.scale[0] = std::sqrt(dot(l0, l0));
        if (!(d.scale[0] > 1e-12)) {
            return std::nullopt;
        }
        Row r0 = scaled(l0, 1 / d.scale[0]);
        double along01 = dot(l1, r0);
        Row u1 = minus(l1, r0, along01);
        d.scale[1] = std::sqrt(dot(u1, u1));
        if (!(d.scale[1] > 1e-12)) {
            return std::nullopt;
        }
        Row r1 = scaled(u1, 1 / d.scale[1]);
        double along02 = dot(l2, r0), along12 = dot(l2, r1);
        Row u2 = minus(minus(l2, r0, along02), r1, along12);
        d.scale[2] = std::sqrt(dot(u2, u2));
        if (!(d.scale[2] > 1e-12)) {
            return std::nullopt;
        }
        Row r2 = scaled(u2, 1 / d.scale[2]);
        // Since l1 = s1 (k01 r0 + r1), dot(l1, r0) = s1 k01, so each shear is divided by its row's
        // scale. compose scales the sheared row again.
        d.shear = {along01 / d.scale[1], along02 / d.scale[2], along12 / d.scale[2]};
        Row cross{r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2],
                  r1[0] * r2[1] - r1[1] * r2[0]};
        if (dot(r0, cross) < 0) {  // a mirror: carried by the scale, so the rotation is proper
            // Negating all three rows flips the sign of their determinant, so the rotation rows
            // become proper. The negated scales carry the mirror back in compose.
            for (int i = 0; i < 3; ++i) {
                d.scale[i] = -d.scale[i];
            }
            r0 = scaled(r0, -1);
            r1 = scaled(r1, -1);
            r2 = scaled(r2, -1);
        }
        d.rotation = quaternionOf(r0, r1, r2);
        d.translation = {m.m41, m.m42, m.m43};
        // The last column is L p + (0, 0, 0, pw) with L the upper 3 × 3: solve L p = (m14, m24,
        // m34).
        std::array<double, 3> p{};
        if (!solve({l0, l1, l2}, {m.m14, m.m24, m.m34}, p)) {
            return std::nullopt;
        }
        // compose sets the last column to dot(l_i, p) and m44 to dot(t, p) + pw, so this pw
        // reproduces the original m44.
        d.perspective = {p[0], p[1], p[2], m.m44 - dot(d.translation, p)};
        return d;
    }

    // Cramer's rule; false for a singular matrix.
    static bool solve(const std::array<Row, 3>& a, const Row& b, std::array<double, 3>& x) {
        // Takes three columns. The columns of `a` are built below because Cramer's rule replaces
        // one column at a time with b.
        auto det3 = [](const Row& c0, const Row& c1, const Row& c2) {
            return c0[0] * (c1[1] * c2[2] - c1[2] * c2[1]) -
                   c1[0] * (c0[1] * c2[2] - c0[2] * c2[1]) +
                   c2[0] * (c0[1] * c1[2] - c0[2] * c1[1]);
        };
        Row c0{a[0][0], a[1][0], a[2][0]}, c1{a[0][1], a[1][1], a[2][1]},
            c2{a[0][2], a[1][2], a[2][2]};
        double det = det3(c0, c1, c2);
        // The bound is absolute. A scale of 1e-5 on each axis passes the scale checks, but its
        // determinant of 1e-15 counts as singular, so such transforms mix entry by entry.
        if (std::abs(det) < 1e-12) {
            return false;
        }
        x = {det3(b, c1, c2) / det, det3(c0, b, c2) / det, det3(c0, c1, b) / det};
        return true;
    }

    // Rows r0, r1, r2 are read as the matrix rows that compose builds from a quaternion, and this
    // is the inverse map. The branch follows the largest diagonal term so that s stays well away
    // from zero. For example, identity rows give trace 3, s = 4, q = {0, 0, 0, 1}.
    static std::array<double, 4> quaternionOf(const Row& r0, const Row& r1, const Row& r2) {
        double trace = r0[0] + r1[1] + r2[2];
        std::array<double, 4> q;
        if (trace > 0) {
            double s = 2 * std::sqrt(trace + 1);
            q = {(r2[1] - r1[2]) / s, (r0[2] - r2[0]) / s, (r1[0] - r0[1]) / s, s / 4};
        } else if (r0[0] > r1[1] && r0[0] > r2[2]) {
            double s = 2 * std::sqrt(1 + r0[0] - r1[1] - r2[2]);
            q = {s / 4, (r0[1] + r1[0]) / s, (r0[2] + r2[0]) / s, (r2[1] - r1[2]) / s};
        } else if (r1[1] > r2[2]) {
            double s = 2 * std::sqrt(1 + r1[1] - r0[0] - r2[2]);
            q = {(r0[1] + r1[0]) / s, s / 4, (r1[2] + r2[1]) / s, (r0[2] - r2[0]) / s};
        } else {
            double s = 2 * std::sqrt(1 + r2[2] - r0[0] - r1[1]);
            q = {(r0[2] + r2[0]) / s, (r1[2] + r2[1]) / s, s / 4, (r1[0] - r0[1]) / s};
        }
        return q;
    }

    // Rebuilds the matrix in the order the struct states: rotation rows from the quaternion, shear
    // mixed into rows 1 and 2, each row scaled, translation as the fourth row, then the last
    // column from the perspective.
    Transform3D compose() const {
        auto [x, y, z, w] = rotation;
        Row r0{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)};
        Row r1{2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)};
        Row r2{2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)};
        Row l0 = scaled(r0, scale[0]);
        Row l1 =
            scaled({shear[0] * r0[0] + r1[0], shear[0] * r0[1] + r1[1], shear[0] * r0[2] + r1[2]},
                   scale[1]);
        Row l2 = scaled({shear[1] * r0[0] + shear[2] * r1[0] + r2[0],
                         shear[1] * r0[1] + shear[2] * r1[1] + r2[1],
                         shear[1] * r0[2] + shear[2] * r1[2] + r2[2]},
                        scale[2]);
        Row p{perspective[0], perspective[1], perspective[2]};
        const auto& t = translation;
        return {l0[0], l0[1], l0[2], dot(l0, p), l1[0], l1[1], l1[2], dot(l1, p),
                l2[0], l2[1], l2[2], dot(l2, p), t[0],  t[1],  t[2],  dot(t, p) + perspective[3]};
    }
};

// Spherical interpolation of unit quaternions, the short way round.
std::array<double, 4> slerp(std::array<double, 4> a, std::array<double, 4> b, double p) {
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and −q are the same rotation; flipping b when the dot product is negative takes the
    // shorter arc.
    if (cosine < 0) {
        cosine = -cosine;
        for (double& c : b) {
            c = -c;
        }
    }
    double wa = 1 - p, wb = p;
    // Nearly equal quaternions use linear weights to avoid dividing by a tiny sine. The
    // renormalisation below puts that linear result back on the unit sphere.
    if (cosine < 0.9999) {
        double angle = std::acos(std::min(cosine, 1.0));
        double sine = std::sin(angle);
        wa = std::sin((1 - p) * angle) / sine;
        wb = std::sin(p * angle) / sine;
    }
    std::array<double, 4> q;
    double length = 0;
    for (int i = 0; i < 4; ++i) {
        q[i] = wa * a[i] + wb * b[i];
        length += q[i] * q[i];
    }
    length = std::sqrt(length);
    for (double& c : q) {
        c /= length > 0 ? length : 1;
    }
    return q;
}

// 3-D transforms interpolate their decomposition (scale, shear, rotation along the great arc,
// translation, perspective); a transform that cannot be decomposed mixes component by component.
Transform3D lerpTransform3D(const Transform3D& from, const Transform3D& to, double p) {
    // If either end cannot be decomposed, the whole mix falls back to entry by entry.
    auto a = Decomposed3D::of(from), b = Decomposed3D::of(to);
    if (!a || !b) {
        return lerpComponents(from, to, p);
    }
    Decomposed3D mixed;
    for (int i = 0; i < 3; ++i) {
        mixed.scale[i] = lerp(a->scale[i], b->scale[i], p);
        mixed.shear[i] = lerp(a->shear[i], b->shear[i], p);
        mixed.translation[i] = lerp(a->translation[i], b->translation[i], p);
    }
    for (int i = 0; i < 4; ++i) {
        mixed.perspective[i] = lerp(a->perspective[i], b->perspective[i], p);
    }
    mixed.rotation = slerp(a->rotation, b->rotation, p);
    return mixed.compose();
}

Transform3D lerpTransform(const Transform3D& from, const Transform3D& to, double p) {
    if (!from.isAffine() || !to.isAffine()) {
        return lerpTransform3D(from, to, p);
    }
    auto a = AffineDecomposition::of(from.affine());
    auto b = AffineDecomposition::of(to.affine());
    // Example: from rotation 3.0 to −3.0 the turn is −6.0, below −π, so b becomes about 3.28. The
    // mix then passes through π instead of back through 0.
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

// Applied to both held values. Same-type pairs of the listed types mix linearly. Any other pair,
// including mismatched types, switches from the first value to the second at halfway. Colour
// components are not clamped, so a progress beyond 1 can leave [0, 1].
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

// Used for by-values. Transforms add by concatenation. A mismatched pair keeps the first value, so
// a by-value of the wrong type changes nothing.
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
    // Example: s = 0.5 with p1 = 0.25 and p2 = 0.75 gives 0.09375 + 0.28125 + 0.125 = 0.5.
    double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

// The derivative of bezier with respect to s, used as Newton's slope.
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
    // When each control point has equal x and y, x(s) = y(s) for every s, so the output equals the
    // input.
    if (c1x_ == c1y_ && c2x_ == c2y_) {
        return progress;  // the control points lie on the diagonal: the curve is the identity
    }
    // Newton's method for the curve parameter whose x is `progress`, bisection as a fallback.
    double s = progress;
    // Newton starts at s = progress and stops early on a tiny error or a flat slope.
    for (int i = 0; i < 8; ++i) {
        double error = bezier(s, c1x_, c2x_) - progress;
        double slope = bezierSlope(s, c1x_, c2x_);
        if (std::abs(error) < 1e-9 || std::abs(slope) < 1e-9) {
            break;
        }
        s -= error / slope;
    }
    // If Newton left [0, 1] or missed by more than 1e-7, sixty halvings of [0, 1] narrow s to
    // about 1e-18. This relies on x rising with s.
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
    // One cycle, times the repeats, doubled for autoreverse, divided by |speed|. Example: duration
    // 0.5, repeatCount 3, autoreverses, speed 2 gives 1.5. A repeatCount of 0 or less counts as 1.
    // timeOffset is not included.
    double repeats = repeatCount > 0 ? repeatCount : 1;
    double active = effectiveDuration() * repeats * (autoreverses ? 2 : 1) / std::abs(speed);
    if (speed == 0 || repeats >= kInfiniteRepeat || !std::isfinite(active)) {
        return std::numeric_limits<double>::infinity();
    }
    return active;
}

// Returns eased time within the current cycle, in [0, d], or nullopt while inactive. Example: d =
// 1, autoreverses, one repeat, begin 0, no timing function. Parent time 1.5 folds to 0.5. At 2.5,
// Forwards fill clamps the time to 2, wraps it to 0, moves it to the period end, then folds it
// back to 0.
std::optional<double> Animation::localTime(double parentTime) const {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double d = effectiveDuration();
    double repeats = repeatCount > 0 ? repeatCount : 1;
    double period = autoreverses ? 2 * d : d;
    double total = repeats >= kInfiniteRepeat ? infinity : period * repeats;
    // A stopped clock (speed 0) stays at the start of the active time.
    double active = speed == 0 ? 0 : (parentTime - beginTime) * speed;
    // NaN arises, for instance, from an infinite parent time minus an infinite begin time.
    if (std::isnan(active)) {
        return std::nullopt;
    }
    bool ended = false;
    // Before the start, only a backwards fill holds the first frame; after the end, only a
    // forwards fill holds the last.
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
    // The offset is added after the fill clamp, so it shifts which point of the cycle is shown.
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
    // A zero duration makes the wrapping and this division produce NaN, which is reported as
    // inactive.
    double progress = std::clamp(within / d, 0.0, 1.0);
    if (std::isnan(progress)) {
        return std::nullopt;
    }
    if (timingFunction) {
        progress = timingFunction->evaluate(progress);
    }
    // Returns time, not a fraction: with d = 2 and an ease giving 0.8, the result is 1.6. valueAt
    // divides by the duration again.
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
    // A missing end takes the underlying value, so a lone toValue animates from the current value.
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
    // keyTimes are used only with one entry per value; otherwise the keys are evenly spaced. Three
    // values give 0, 0.5 and 1, so progress 0.75 falls in segment 1 at 0.5.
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
        // A zero-length segment jumps to its end value. With fewer timing functions than segments,
        // the remaining segments stay linear.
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
    // Children are copied too, so the copy shares no child with the original group.
    for (auto& child : group->animations) {
        child = child->copy();
    }
    return group;
}

namespace {
int transactionDepth = 0;
double transactionTime = 0;
}  // namespace

// Only the outermost begin stamps the time. begin, begin, commit leaves depth 1 with the time
// unchanged. A commit at depth 0 is ignored.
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

// Outside any transaction, this reads the run-loop clock afresh on each call.
double AnimationTransaction::currentTime() {
    return transactionDepth > 0 ? transactionTime : RunLoop::main().now();
}

}  // namespace kit
