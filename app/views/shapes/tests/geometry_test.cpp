// The hit-test predicates and the double-line table, worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "shapes/geometry.h"

using namespace views;

namespace {

// Checks the pure geometry functions against small tables of integer coordinates with y growing
// downwards. The tests share no state and need no drawing surface, so they can run in any order.
// They cover points and rectangles against ellipses, points against lines and rounded corners,
// basic rectangle predicates, and the pair of pixel offsets that a double line gets for its angle.
// Many cases sit on a boundary, because whether an edge counts is part of what is fixed here.
TEST(ShapeGeometry, PointInEllipseUsesTheInscribedEllipse) {
    const RECT r{0, 0, 100, 50};   // a = 50, b = 25, centre (50, 25)
    struct Case {
        int32_t x, y;
        bool inside;
    } cases[] = {
        {50, 25, true}, {1, 25, true}, {0, 25, false},   // on the ellipse counts as outside
        {99, 25, true}, {50, 1, true}, {50, 0, false},  {5, 5, false},  // a corner of the rectangle
        {90, 42, false}, {80, 35, true}, {101, 25, false},
    };
    // A point is inside when (dx/a)² + (dy/b)² is below 1. For (80, 35) that is 0.36 + 0.16 =
    // 0.52, inside; for (90, 42) it is 0.64 + 0.46 = 1.10, outside although within the rectangle.
    for (const Case& c : cases) EXPECT_EQ(PointInEllipse(r, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(ShapeGeometry, EllipseMeetsRectMissesTheCutOffCorners) {
    const RECT e{0, 0, 100, 100};
    struct Case {
        RECT r;
        bool meets;
    } cases[] = {
        {{200, 200, 300, 300}, false},  // bounds apart
        {{-20, -20, 5, 5}, false},      // in the top-left corner outside the circle
        {{95, -20, 120, 5}, false},     // top-right corner
        {{-20, 95, 5, 120}, false},     // bottom-left corner
        {{95, 95, 120, 120}, false},    // bottom-right corner
        {{-20, -20, 30, 30}, true},     // reaches into the circle
        {{40, 40, 60, 60}, true},       // inside
        {{-10, 45, 5, 55}, true},       // at the left edge's middle
        {{-50, -50, 150, 150}, true},   // around it
    };
    // In the corner cases the bounds overlap but the circle of radius 50 around (50, 50) is
    // missed: the nearest point (5, 5) lies 63.6 away. With (30, 30) the distance is 28.3, so the
    // rectangle reaches in.
    for (const Case& c : cases)
        EXPECT_EQ(EllipseMeetsRect(e, c.r), c.meets) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
}

TEST(ShapeGeometry, LineNearPointOnAboveAndBelow) {
    const RECT line{0, 0, 100, 100};   // falling: (0, 0) to (100, 100)
    struct Case {
        int32_t x, y;
        bool rising;
        int mode;
        bool result;
    } cases[] = {
        {50, 50, false, kLineOn, true},    {50, 52, false, kLineOn, true},    {50, 60, false, kLineOn, false},
        {50, 50, true, kLineOn, true},     {20, 80, true, kLineOn, true},     {20, 20, true, kLineOn, false},
        {80, 20, false, kLineAbove, true}, {20, 80, false, kLineAbove, false}, {20, 80, false, kLineBelow, true},
        {80, 20, false, kLineBelow, false}, {20, 20, true, kLineAbove, true},  {80, 80, true, kLineBelow, true},
        {-10, -10, false, kLineOn, false},  {-2, -2, false, kLineOn, true},
    };
    // The tolerance is 3, measured across the line: (50, 52) is 1.4 away and counts, (50, 60) is
    // 7.1 away and does not. The ends are extended too, so (-2, -2) is still on the line and (-10,
    // -10) is not. A rising line uses the other diagonal of the same rectangle, from (0, 100) to
    // (100, 0).
    for (const Case& c : cases)
        EXPECT_EQ(LineNearPoint(line, c.x, c.y, 3, c.rising, c.mode), c.result)
            << c.x << "," << c.y << " rising " << c.rising << " mode " << c.mode;
    // Horizontal lines and short lines test their enlarged rectangle.
    const RECT flat{0, 50, 100, 50};
    EXPECT_TRUE(LineNearPoint(flat, 50, 53, 3, false, kLineOn));
    EXPECT_FALSE(LineNearPoint(flat, 50, 54, 3, false, kLineOn));
    // Above and below begin strictly beyond the tolerance band of 47 to 53: 46 is above, 47 still
    // belongs to the line, and 54 is below.
    EXPECT_TRUE(LineNearPoint(flat, 50, 46, 3, false, kLineAbove));
    EXPECT_FALSE(LineNearPoint(flat, 50, 47, 3, false, kLineAbove));
    EXPECT_TRUE(LineNearPoint(flat, 50, 54, 3, false, kLineBelow));
    const RECT shortLine{0, 0, 8, 8};   // shorter than 3 t = 9
    // The point (8, 0) is 5.7 from the diagonal, more than the tolerance of 3, so it counts
    // through the rectangle rule alone.
    EXPECT_TRUE(LineNearPoint(shortLine, 8, 0, 3, false, kLineOn)) << "its whole rectangle counts";
    EXPECT_TRUE(LineNearPoint(line, 50, 50, 0, false, kLineOn)) << "a tolerance of at least 1";
}

TEST(ShapeGeometry, RoundRectCornersAreCutOff) {
    const RECT r{0, 0, 100, 80};
    EXPECT_TRUE(RoundRectHitCorner(r, 50, 40, 20, 0));
    // The 20 is the corner's diameter, so the circle has radius 10 and its centre at (10, 10). The
    // point (0, 0) is 14.1 from it and cut off, while (5, 5) further down is 7.1 away and hit.
    EXPECT_FALSE(RoundRectHitCorner(r, 0, 0, 20, 0)) << "outside the top-left corner's circle";
    EXPECT_FALSE(RoundRectHitCorner(r, 99, 79, 20, 0));
    // With 0 as the last argument the other calls test the corners at both ends of the diagonal; 2
    // restricts the test to the top right, so the cut-off point (0, 0) now counts as hit.
    EXPECT_TRUE(RoundRectHitCorner(r, 0, 0, 20, 2)) << "only the top-right corner asked";
    EXPECT_FALSE(RoundRectHitCorner(r, 99, 1, 20, 2));
    EXPECT_TRUE(RoundRectHitCorner(r, 5, 5, 20, 0));
    EXPECT_TRUE(RoundRectHitCorner(r, 0, 40, 20, 0)) << "the straight edge";
    EXPECT_FALSE(RoundRectHitCorner(r, 101, 40, 20, 0));
}

TEST(ShapeGeometry, RectanglePredicates) {
    EXPECT_TRUE(RectsOverlap(RECT{0, 0, 10, 10}, RECT{10, 10, 20, 20})) << "edges inclusive";
    EXPECT_FALSE(RectsOverlap(RECT{0, 0, 10, 10}, RECT{11, 0, 20, 10}));
    EXPECT_TRUE(RectContains(RECT{0, 0, 10, 10}, 10, 0));
    EXPECT_FALSE(RectIsNotPoint(RECT{5, 5, 5, 5}));
    EXPECT_TRUE(RectIsNotPoint(RECT{5, 5, 5, 6}));
    // One unit high but with no width: such a rectangle is not a point, yet it has no area either.
    // The two predicates differ for exactly such flat rectangles.
    EXPECT_FALSE(RectHasArea(RECT{5, 5, 5, 6}));
    EXPECT_TRUE(RectHasArea(RECT{5, 5, 6, 6}));
    RECT r{10, 20, 0, 5};
    // Each axis is put in order by itself: left and right 10, 0 become 0, 10, and top and bottom
    // 20, 5 become 5, 20.
    RectNormalize(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 20);
}

TEST(ShapeGeometry, DoubleLineStrokesByAngle) {
    struct Case {
        int32_t w, h;
        POINT first, second;
    } cases[] = {
        {100, 0, {0, 1}, {0, -1}},      // horizontal: one pixel below and above
        {0, 100, {-1, 0}, {1, 0}},      // vertical: the first row
        {100, 100, {-1, 1}, {1, -1}},   // -45 degrees
        {-100, 100, {1, 1}, {-1, -1}},  // +45 degrees (rising)
        {100, 200, {-1, 0}, {1, -1}},   // -63.4
        {100, 50, {-1, 1}, {0, -1}},    // -26.6
        {-100, 50, {0, 1}, {-1, -1}},   // 26.6
        {-100, 200, {1, 1}, {-1, 0}},   // 63.4
        {10, 1000, {-1, 0}, {1, 0}},    // nearly vertical
    };
    for (const Case& c : cases) {
        // Both resolutions are 96, so the angle follows from width and height alone: 100 by 50
        // gives atan(0.5) = 26.6 degrees, negative because the line falls. A negative width stands
        // for a rising line and turns the sign.
        const DoubleStroke s = DoubleLineStrokes(DoubleLineAngle(c.w, c.h, 96, 96));
        EXPECT_EQ(s.first.x, c.first.x) << c.w << "x" << c.h;
        EXPECT_EQ(s.first.y, c.first.y) << c.w << "x" << c.h;
        EXPECT_EQ(s.second.x, c.second.x) << c.w << "x" << c.h;
        EXPECT_EQ(s.second.y, c.second.y) << c.w << "x" << c.h;
    }
    // A range includes its upper bound and excludes its lower one.
    const DoubleStroke at = DoubleLineStrokes(-std::numbers::pi / 8);
    // An x of -1 tells this result from the horizontal row, which has 0, and the second stroke's x
    // of 0 tells it from the -45 degree row, which has 1.
    EXPECT_EQ(at.first.x, -1) << "-22.5 belongs to the range below it";
    EXPECT_EQ(at.second.x, 0);
    const DoubleStroke above = DoubleLineStrokes(std::numbers::pi / 8);
    EXPECT_EQ(above.first.x, 0) << "22.5 belongs to the horizontal range";
    EXPECT_EQ(above.second.y, -1);
}

}  // namespace
