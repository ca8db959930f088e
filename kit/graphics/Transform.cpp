/*
 * Implements the out-of-line operations of the 2-D and 3-D transforms and of the 2-D
 * decomposition, all on plain values. Matrices act on row vectors, so `concat(n)` is the product
 * this × n and `this` acts first. `translate`, `scale` and `rotate` build the elementary matrix
 * and concat `*this` onto it, so the new step acts before the existing transform.
 * `AffineDecomposition::of` splits a matrix into pieces that `compose` multiplies back in scale,
 * shear, rotation, translation order.
 */
#include "kit/graphics/Transform.h"

#include <cmath>
#include <iterator>

namespace kit {

// Row 1 is where the x axis lands: at angle π/2, a = 0 and b = 1, so (1, 0) maps to (0, 1), which
// is down in y-down space, a clockwise turn.
AffineTransform AffineTransform::makeRotation(double angle) {
    double cosine = std::cos(angle), sine = std::sin(angle);
    return {cosine, sine, -sine, cosine, 0, 0};
}

// The product of the 3 × 3 matrices whose third column is (0, 0, 1). The translation row is this
// translation carried through `n`'s linear part, plus `n`'s own. Example: a translation by (5, 0)
// then a scale by 2 gives tx = 10.
AffineTransform AffineTransform::concat(const AffineTransform& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
            c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

// The translation acts first: makeScale(2, 2).translate(3, 0) gives tx = 6, as the point moves by
// 3 before it is doubled.
AffineTransform AffineTransform::translate(double dx, double dy) const {
    return makeTranslation(dx, dy).concat(*this);
}

AffineTransform AffineTransform::scale(double sx, double sy) const {
    return makeScale(sx, sy).concat(*this);
}

AffineTransform AffineTransform::rotate(double angle) const {
    return makeRotation(angle).concat(*this);
}

AffineTransform AffineTransform::invert() const {
    double determinant = a * d - b * c;
    if (determinant == 0) {
        return *this;
    }
    // The linear part is inverted as its adjugate over the determinant. The translation is minus
    // (tx, ty) taken through that inverse, so the inverse maps (tx, ty) back to the origin.
    double ia = d / determinant, ib = -b / determinant, ic = -c / determinant, id = a / determinant;
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Rect AffineTransform::applyToRect(const Rect& r) const {
    // Standardizing first keeps min and max right for negative widths. All four corners are mapped
    // because a rotation or shear can put any of them at the extreme, so the box may be larger
    // than the turned shape.
    Rect s = r.standardized();
    Point corners[] = {apply({s.minX(), s.minY()}), apply({s.maxX(), s.minY()}),
                       apply({s.minX(), s.maxY()}), apply({s.maxX(), s.maxY()})};
    return Rect::bounding(std::begin(corners), std::end(corners));
}

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::makeRotation(double angle, double x, double y, double z) {
    // The axis is normalised so its length does not matter; a zero axis has no direction, so the
    // identity is returned instead of dividing by zero.
    double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) {
        return {};
    }
    x /= length;
    y /= length;
    z /= length;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    Transform3D t;
    // The axis–angle rotation written for row vectors: about (0, 0, 1) it gives m11 = c, m12 = s,
    // m21 = -s, m22 = c, the same as the 2-D `makeRotation`.
    t.m11 = x * x * k + c;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s;
    t.m22 = y * y * k + c;
    t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s;
    t.m32 = z * y * k - x * s;
    t.m33 = z * z * k + c;
    return t;
}

Transform3D Transform3D::makeAffineTransform(const AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

// Only m11, m12, m21, m22, m41 and m42 may differ from the identity, the entries
// `makeAffineTransform` sets and `affine()` reads.
bool Transform3D::isAffine() const {
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 &&
           m34 == 0 && m43 == 0 && m44 == 1;
}

Transform3D Transform3D::concat(const Transform3D& n) const {
    const double a[4][4] = {
        {m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
    const double b[4][4] = {{n.m11, n.m12, n.m13, n.m14},
                            {n.m21, n.m22, n.m23, n.m24},
                            {n.m31, n.m32, n.m33, n.m34},
                            {n.m41, n.m42, n.m43, n.m44}};
    double r[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Row i of this matrix times column j of `next`.
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
        }
    }
    return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3],
            r[2][0], r[2][1], r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]};
}

Transform3D Transform3D::translate(double tx, double ty, double tz) const {
    return makeTranslation(tx, ty, tz).concat(*this);
}

Transform3D Transform3D::scale(double sx, double sy, double sz) const {
    return makeScale(sx, sy, sz).concat(*this);
}

Transform3D Transform3D::rotate(double angle, double x, double y, double z) const {
    return makeRotation(angle, x, y, z).concat(*this);
}

AffineDecomposition AffineDecomposition::of(const AffineTransform& t) {
    AffineDecomposition result;
    result.translateX = t.tx;
    result.translateY = t.ty;
    // Row 1 (a, b) is the x axis after scale, shear and rotation; row 2 (c, d) the y axis.
    result.scaleX = std::hypot(t.a, t.b);
    // With no x axis left, the rotation comes from the y row, whose rotation form is (-sin, cos);
    // the shear stays 0.
    if (result.scaleX == 0) {
        result.scaleY = std::hypot(t.c, t.d);
        result.rotation = std::atan2(-t.c, t.d);
        return result;
    }
    // Gram–Schmidt: u is the unit x axis, shearTimesScaleY is row 2's projection onto u, and v is
    // what remains, perpendicular to u, with length |scaleY|.
    double ux = t.a / result.scaleX, uy = t.b / result.scaleX;
    double shearTimesScaleY = ux * t.c + uy * t.d;
    double vx = t.c - shearTimesScaleY * ux, vy = t.d - shearTimesScaleY * uy;
    result.scaleY = std::hypot(vx, vy);
    // A negative cross product of u and row 2 means a reflection, which goes into the sign of
    // scaleY: makeScale(1, -1) gives scaleY = -1 and rotation 0.
    if (ux * t.d - uy * t.c < 0) {
        result.scaleY = -result.scaleY;
    }
    // With scaleY zero the shear cannot be recovered, so it is set to 0.
    result.shear = result.scaleY != 0 ? shearTimesScaleY / result.scaleY : 0;
    result.rotation = std::atan2(uy, ux);
    return result;
}

AffineTransform AffineDecomposition::compose() const {
    // Each concat acts after the one before it, matching the order `of` assumes; {1, 0, shear, 1}
    // moves x by shear times y.
    return AffineTransform::makeScale(scaleX, scaleY)
        .concat(AffineTransform{1, 0, shear, 1, 0, 0})
        .concat(AffineTransform::makeRotation(rotation))
        .concat(AffineTransform::makeTranslation(translateX, translateY));
}

}  // namespace kit
