#pragma once

/// \file
/// Affine (2-D) and 3-D transforms with the platform's conventions: points are row vectors
/// multiplied on the left, so `a.concat(b)` applies `a` first, then `b`. Angles are radians; in
/// the y-down view space a positive rotation turns clockwise on screen. Plain values; any thread.

#include "kit/graphics/Geometry.h"

namespace kit {

/// A 2-D affine transform.
struct AffineTransform {
    ///@{
    /// x' = a*x + c*y + tx, y' = b*x + d*y + ty
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    ///@}

    /// The transform that changes nothing.
    static AffineTransform identity() { return {}; }
    ///@{
    /// A translation, scale or rotation alone.
    static AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double angle);
    ///@}

    /// True when the transform changes nothing.
    bool isIdentity() const { return *this == AffineTransform{}; }
    /// This transform followed by `next`.
    AffineTransform concat(const AffineTransform& next) const;
    ///@{
    /// A translation, scale or rotation applied before this transform.
    AffineTransform translate(double dx, double dy) const;
    AffineTransform scale(double sx, double sy) const;
    AffineTransform rotate(double angle) const;
    ///@}
    /// The inverse, or this transform unchanged when it cannot be inverted.
    AffineTransform invert() const;
    /// True when `invert` gives an inverse.
    bool isInvertible() const { return a * d - b * c != 0; }

    /// The transformed point.
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// The transformed size, without the translation.
    Size applyToSize(Size s) const {
        return {a * s.width + c * s.height, b * s.width + d * s.height};
    }
    /// The bounding box of the transformed rectangle.
    Rect applyToRect(const Rect& r) const;

    /// Equal when every coefficient is.
    bool operator==(const AffineTransform&) const = default;
};

/// A 3-D transform as a 4 x 4 matrix that multiplies row vectors (x, y, z, 1).
struct Transform3D {
    ///@{
    /// The matrix entry of row i, column j; the translation is in row 4.
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    ///@}

    /// The transform that changes nothing.
    static Transform3D identity() { return {}; }
    ///@{
    /// A translation or scale alone.
    static Transform3D makeTranslation(double tx, double ty, double tz);
    static Transform3D makeScale(double sx, double sy, double sz);
    ///@}
    /// Rotation by `angle` about the axis (x, y, z); a zero axis gives the identity.
    static Transform3D makeRotation(double angle, double x, double y, double z);
    /// The 2-D transform acting in the plane z = 0.
    static Transform3D makeAffineTransform(const AffineTransform& t);

    /// True when the transform changes nothing.
    bool isIdentity() const { return *this == Transform3D{}; }
    /// True when the transform maps the plane z = 0 onto itself without perspective.
    bool isAffine() const;
    /// The part that acts on x and y (exact when `isAffine()`).
    AffineTransform affine() const { return {m11, m12, m21, m22, m41, m42}; }
    /// This transform followed by `next`.
    Transform3D concat(const Transform3D& next) const;
    ///@{
    /// A translation, scale or rotation applied before this transform.
    Transform3D translate(double tx, double ty, double tz) const;
    Transform3D scale(double sx, double sy, double sz) const;
    Transform3D rotate(double angle, double x, double y, double z) const;
    ///@}

    /// Equal when every entry is.
    bool operator==(const Transform3D&) const = default;
};

/// The pieces of a 2-D transform, applied as scale, then shear, then rotation, then translation.
struct AffineDecomposition {
    ///@{
    /// The translation.
    double translateX = 0, translateY = 0;
    ///@}
    double rotation = 0;  ///< Radians.
    ///@{
    /// The scale along x and y.
    double scaleX = 1, scaleY = 1;
    ///@}
    double shear = 0;  ///< x moves by `shear` times y.

    /// The pieces of `t`.
    static AffineDecomposition of(const AffineTransform& t);
    /// The transform the pieces make.
    AffineTransform compose() const;
};

}  // namespace kit
