/*
 * Checks the geometry value types against worked numbers: Rect containment, intersection, union,
 * inset and integral rounding; AffineTransform concatenation order, inversion and decomposition;
 * and Transform3D's agreement with the affine form. The table-driven tests loop over their cases
 * under SCOPED_TRACE, so a failure names the input that broke it.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform.h"

namespace kit {
namespace {

// Containment is half-open: x must lie in [minX, maxX) and y in [minY, maxY). For Rect::make(10,
// 20, 30, 40) that is x from 10 up to but not including 40, and y from 20 up to 60. So (40, 30)
// and (20, 60) are outside, while (39.999, 59.999) is inside. Rect::make(10, 20, -30, -40)
// standardizes to origin (-20, -20) with size 30×40. That makes (-20, -20) its included corner and
// (10, 20) its excluded one.
TEST(RectTest, ContainsTakesLeftAndTopEdgesButNotRightAndBottom) {
    static const struct {
        Rect rect;
        Point point;
        bool contained;
    } cases[] = {
        {.rect = Rect::make(10, 20, 30, 40), .point = {10, 20}, .contained = true},
        {.rect = Rect::make(10, 20, 30, 40), .point = {39.999, 59.999}, .contained = true},
        {.rect = Rect::make(10, 20, 30, 40), .point = {40, 30}, .contained = false},
        {.rect = Rect::make(10, 20, 30, 40), .point = {20, 60}, .contained = false},
        {.rect = Rect::make(10, 20, 30, 40), .point = {9.999, 30}, .contained = false},
        // Negative sizes are standardized.
        {.rect = Rect::make(10, 20, -30, -40), .point = {-20, -20}, .contained = true},
        {.rect = Rect::make(10, 20, -30, -40), .point = {10, 20}, .contained = false},
        {.rect = Rect::make(0, 0, 0, 10), .point = {0, 5}, .contained = false},  // empty rectangle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(c.rect.contains(c.point), c.contained);
    }
}

// The two rects overlap in x 80..100 and y 40..50, which gives the 20×10 intersection. Their union
// spans x 0..120 and y 0..80.
TEST(RectTest, IntersectionUnionAndInset) {
    Rect a = Rect::make(0, 0, 100, 50), b = Rect::make(80, 40, 40, 40);
    EXPECT_EQ(a.intersection(b), Rect::make(80, 40, 20, 10));
    EXPECT_EQ(a.unionWith(b), Rect::make(0, 0, 120, 80));
    // Rects sharing only the edge x = 100 intersect in an empty rect, and an empty rect far away
    // adds no extent to a union.
    EXPECT_TRUE(a.intersection(Rect::make(100, 0, 10, 10)).isEmpty());  // touching edges only
    EXPECT_EQ(a.unionWith(Rect::make(500, 500, 0, 0)), a);
    // insetBy moves each edge inward: x and y grow by 10 and 5, and width and height shrink by
    // twice that, 100 − 20 = 80 and 50 − 10 = 40.
    EXPECT_EQ(a.insetBy(10, 5), Rect::make(10, 5, 80, 40));
    // integral rounds the origin down and the far corner up: (0.5, 0.25) becomes (0, 0) and (10.5,
    // 10.25) becomes (11, 11), giving an 11×11 rect.
    EXPECT_EQ(Rect::make(0.5, 0.25, 10, 10).integral(), Rect::make(0, 0, 11, 11));
}

// Compares all six coefficients within 1e-9, for results that pass through trigonometry or
// division and cannot be compared exactly.
void expectNear(const AffineTransform& actual, const AffineTransform& expected) {
    EXPECT_NEAR(actual.a, expected.a, 1e-9);
    EXPECT_NEAR(actual.b, expected.b, 1e-9);
    EXPECT_NEAR(actual.c, expected.c, 1e-9);
    EXPECT_NEAR(actual.d, expected.d, 1e-9);
    EXPECT_NEAR(actual.tx, expected.tx, 1e-9);
    EXPECT_NEAR(actual.ty, expected.ty, 1e-9);
}

// concat applies the receiver first: (1, 1) scaled by (2, 3) is (2, 3), then moved by (10, 20) is
// (12, 23). With translate, (1, 1) is first moved to (11, 21) and then scaled to (22, 63).
TEST(AffineTransformTest, ConcatAppliesTheFirstTransformFirst) {
    auto scaleThenMove =
        AffineTransform::makeScale(2, 3).concat(AffineTransform::makeTranslation(10, 20));
    EXPECT_EQ(scaleThenMove.apply({1, 1}), (Point{12, 23}));
    // translate() prepends: the translation acts before the scale.
    EXPECT_EQ(AffineTransform::makeScale(2, 3).translate(10, 20).apply({1, 1}), (Point{22, 63}));
    auto quarterTurn = AffineTransform::makeRotation(std::numbers::pi / 2);
    Point turned = quarterTurn.apply({1, 0});
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);  // clockwise on a y-down screen
    // A transform concatenated with its own inverse must give the identity up to rounding.
    expectNear(scaleThenMove.concat(scaleThenMove.invert()), AffineTransform::identity());
    // A scale of zero has no inverse; invert then hands back the transform unchanged rather than
    // failing.
    EXPECT_EQ(AffineTransform::makeScale(0, 1).invert(), AffineTransform::makeScale(0, 1));
    // applyToRect yields the bounding box of the turned rect, so a quarter turn swaps the sides:
    // 10×20 becomes 20×10.
    Size turnedSize = quarterTurn.applyToRect(Rect::make(0, 0, 10, 20)).size;
    EXPECT_NEAR(turnedSize.width, 20, 1e-9);
    EXPECT_NEAR(turnedSize.height, 10, 1e-9);
}

// The cases include a reflection (x scale −2), a shear (c = 0.5) and a tiny scale under a
// rotation. Each must survive decomposing and recomposing within 1e-9.
TEST(AffineTransformTest, DecompositionComposesBackToTheSameTransform) {
    const AffineTransform cases[] = {
        AffineTransform::identity(),
        AffineTransform::makeScale(1.4, 1.4),
        AffineTransform::makeScale(-2, 0.5).rotate(0.7).translate(3, -4),
        AffineTransform{1, 0, 0.5, 1, 7, 8},
        AffineTransform::makeRotation(3).concat(AffineTransform::makeScale(0.001, 0.001)),
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.a << " " << t.b << " " << t.c << " " << t.d);
        expectNear(AffineDecomposition::of(t).compose(), t);
    }
}

TEST(Transform3DTest, AffineRoundTripAndConcatMatchTheAffineForm) {
    auto a = AffineTransform::makeRotation(0.3).scale(2, 1).translate(5, 6);
    auto b = AffineTransform::makeTranslation(-1, 4);
    // Embedding both affine transforms in 3D and concatenating there must match the 2D
    // concatenation, and the product must still count as affine.
    auto threeD = Transform3D::makeAffineTransform(a).concat(Transform3D::makeAffineTransform(b));
    EXPECT_TRUE(threeD.isAffine());
    expectNear(threeD.affine(), a.concat(b));
    // A rotation about the y axis turns the plane out of itself, so the transform is not affine.
    // affine() still extracts its 2D part, whose a is cos(π/4).
    auto flip = Transform3D::makeRotation(std::numbers::pi / 4, 0, 1, 0);
    EXPECT_FALSE(flip.isAffine());
    EXPECT_NEAR(flip.affine().a, std::cos(std::numbers::pi / 4), 1e-12);
    // A rotation about the zero-length axis (0, 0, 0) yields the identity.
    EXPECT_TRUE(Transform3D::makeRotation(1, 0, 0, 0).isIdentity());
}

}  // namespace
}  // namespace kit
