/*
 * Computes where objects end up when their neighbours change size, using rectangles alone and no
 * view state. SlideObjects settles the objects one by one in the given order, first up and then
 * left, and its result runs parallel to its input. SlidePartGrowth compares the two lists for one
 * part, and SlidePartHeight turns that difference into the part's height.
 */
#include "slide_geometry.h"

#include <algorithm>
#include <climits>

namespace views {

namespace {

LRect Moved(LRect r, int32_t dx, int32_t dy) {
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    return r;
}

// Negative when the ranges lie apart: 0 to 50 and 80 to 200 give -30.
int32_t Overlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) { return std::min(a1, b1) - std::max(a0, b0); }

}  // namespace

std::vector<LRect> SlideObjects(const std::vector<SlideInput>& objects, int32_t pixel) {
    pixel = std::max<int32_t>(1, pixel);
    std::vector<LRect> printed;
    printed.reserve(objects.size());
    // Each object is placed against finished ones before it, so a shift travels down a whole chain
    // in one pass.
    for (size_t i = 0; i < objects.size(); ++i) {
        const SlideInput& o = objects[i];
        LRect r = o.measured;
        if (o.flags & kSlideUp) {
            // The nearest object above that overlaps it across: the object
            // keeps its designed gap below that one's printed bottom, never
            // reaching into any object above.
            int nearest = -1;
            int32_t lowest = INT32_MIN;
            for (size_t j = 0; j < i; ++j) {
                const SlideInput& a = objects[j];
                if (a.part != o.part || a.designed.bottom > o.designed.top + 5 * pixel) continue;
                if (Overlap(a.designed.left, a.designed.right, o.designed.left, o.designed.right) < 3 * pixel) continue;
                if (nearest < 0 || a.designed.bottom > objects[nearest].designed.bottom) nearest = static_cast<int>(j);
                lowest = std::max(lowest, printed[j].bottom);
            }
            if (nearest >= 0) {
                const int32_t gap = o.designed.top - objects[nearest].designed.bottom;
                int32_t top = printed[nearest].bottom + gap;
                // With a neighbour designed to end at 100 but printed to 60, an object designed at
                // 120 has gap 20 and moves to 80, or to 90 if another object above ends there. A
                // negative gap is a designed overlap; applying `lowest` would remove it.
                if (gap >= 0) top = std::max(top, lowest);
                r = Moved(r, 0, top - r.top);
            }
        }
        if (o.flags & kSlideLeft) {
            int nearest = -1;
            int32_t rightmost = INT32_MIN;
            for (size_t j = 0; j < i; ++j) {
                const SlideInput& a = objects[j];
                if (a.part != o.part || a.designed.right > o.designed.left) continue;
                // Rows are compared as printed, with `r` already moved up, so the upward step has
                // to come first.
                if (Overlap(printed[j].top, printed[j].bottom, r.top, r.bottom) < 3 * pixel) continue;
                if (nearest < 0 || a.designed.right > objects[nearest].designed.right) nearest = static_cast<int>(j);
                rightmost = std::max(rightmost, printed[j].right);
            }
            if (nearest >= 0) {
                const int32_t gap = o.designed.left - objects[nearest].designed.right;
                int32_t left = std::max(printed[nearest].right + gap, rightmost);
                r = Moved(r, left - r.left, 0);
            }
        }
        printed.push_back(r);
    }
    return printed;
}

int32_t SlidePartGrowth(const std::vector<SlideInput>& objects, const std::vector<LRect>& printed, uint16_t part) {
    int32_t designed = INT32_MIN, shown = INT32_MIN;
    for (size_t i = 0; i < objects.size() && i < printed.size(); ++i) {
        if (objects[i].part != part) continue;
        designed = std::max(designed, objects[i].designed.bottom);
        shown = std::max(shown, printed[i].bottom);
    }
    // INT32_MIN means the part has no objects. The two lowest bottoms may belong to different
    // objects: designed 100 and 80, printed 60 and 80, give -20.
    return designed == INT32_MIN ? 0 : shown - designed;
}

int32_t SlidePartHeight(const std::vector<SlideInput>& objects, const std::vector<LRect>& printed, uint16_t part,
                        int32_t designedHeight, bool partSlides) {
    bool shrinks = partSlides;
    for (const SlideInput& o : objects)
        if (o.part == part && (o.flags & kSlideUp)) shrinks = true;
    const int32_t growth = SlidePartGrowth(objects, printed, part);
    // For a height of 150, growth -20 gives 130 if the part may shrink and 150 if not; growth 30
    // gives 180 either way.
    return std::max<int32_t>(0, designedHeight + (shrinks ? growth : std::max<int32_t>(0, growth)));
}

}  // namespace views
