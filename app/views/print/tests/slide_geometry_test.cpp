// Objects sliding on paper into the room a neighbour's printed extent
// opened (or away from one that grew), and the part heights that follow.
#include <gtest/gtest.h>

#include <vector>

#include "slide_geometry.h"

namespace {

using views::LRect;
using views::SlideInput;

// The part objects belong to unless a case names another; 257 serves as the other part.
constexpr uint16_t kBody = 16;
constexpr uint16_t kUp = views::kSlideUp;
constexpr uint16_t kLeft = views::kSlideLeft;

// An object whose printed size differs from its design, which is what sets its neighbours moving.
SlideInput Object(LRect designed, LRect measured, uint16_t flags = 0, uint16_t part = kBody) {
    return SlideInput{designed, measured, part, flags};
}
// An object that prints at its designed size, so a change in its printed rectangle comes from
// sliding alone.
SlideInput Fixed(LRect designed, uint16_t flags = 0, uint16_t part = kBody) {
    return SlideInput{designed, designed, part, flags};
}

// The field ends at 300 and the object under it starts at 320, a gap of 20. Shrunk to 100, the
// field pulls it to 120; grown to 500, it pushes it to 520.
TEST(SlideObjects, ObjectsKeepTheirGapToTheNeighbourThatChanged) {
    const LRect field{0, 0, 100, 300};
    // With a second object ending at 300, the slide stops at 300 instead of 120. In the chain the
    // third object keeps its gap of 10: the second now ends at 200, so it starts at 210. In the
    // last case the object rises by 200 and then moves left by the 40 its row neighbour lost, from
    // 120 to 80.
    const struct {
        const char* what;
        std::vector<SlideInput> objects;
        LRect moved;   // the last object's printed rectangle
    } cases[] = {
        {"slides up under a shrunk field", {Object(field, {0, 0, 100, 100}), Fixed({0, 320, 100, 400}, kUp)},
         {0, 120, 100, 200}},
        {"without the slide bit it stays", {Object(field, {0, 0, 100, 100}), Fixed({0, 320, 100, 400})},
         {0, 320, 100, 400}},
        {"moves down under a grown field", {Object(field, {0, 0, 100, 500}), Fixed({0, 320, 100, 400}, kUp)},
         {0, 520, 100, 600}},
        {"never into another object above",
         {Object(field, {0, 0, 100, 100}), Fixed({200, 0, 300, 300}), Fixed({0, 320, 300, 400}, kUp)},
         {0, 300, 300, 380}},
        {"an object above that overlaps it by less than three pixels is no neighbour",
         {Object(field, {0, 0, 100, 100}), Fixed({98, 320, 200, 400}, kUp)}, {98, 320, 200, 400}},
        {"objects of another part are no neighbours",
         {Object(field, {0, 0, 100, 100}), Fixed({0, 320, 100, 400}, kUp, 257)}, {0, 320, 100, 400}},
        {"a chain slides together",
         {Object(field, {0, 0, 100, 100}), Fixed({0, 320, 100, 400}, kUp), Fixed({0, 410, 100, 450}, kUp)},
         {0, 210, 100, 250}},
        {"slides left beside a narrowed field",
         {Object({0, 0, 100, 100}, {0, 0, 40, 100}), Fixed({120, 0, 200, 100}, kLeft)}, {60, 0, 140, 100}},
        {"slides up, then left by the printed row", {Object({0, 0, 200, 300}, {0, 0, 200, 100}),
                                                     Object({0, 320, 60, 400}, {0, 320, 20, 400}, kUp),
                                                     Fixed({120, 320, 200, 400}, kUp | kLeft)},
         {80, 120, 160, 200}},
    };
    for (const auto& c : cases) {
        const std::vector<LRect> printed = views::SlideObjects(c.objects, 1);
        // Fatal on a mismatch, because back() below needs at least one rectangle.
        ASSERT_EQ(printed.size(), c.objects.size()) << c.what;
        const LRect& r = printed.back();
        // Compared as vectors so that a failure prints all four edges.
        EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int32_t>({c.moved.left, c.moved.top, c.moved.right, c.moved.bottom}))
            << c.what;
    }
}

// The expected heights follow the lowest printed edge. Growing moves it from 400 to 500, so 450
// becomes 550; shrinking moves it from 300 to 100, so a sliding part goes from 450 to 250. A part
// designed at 100 would come to -100 and is held at 0.
TEST(SlideObjects, APartsHeightFollowsItsObjects) {
    const std::vector<SlideInput> grows = {Object({0, 0, 100, 300}, {0, 0, 100, 500}), Fixed({0, 320, 100, 400})};
    const std::vector<SlideInput> shrinks = {Object({0, 0, 100, 300}, {0, 0, 100, 100}), Fixed({200, 0, 300, 50})};
    // The lowest edge goes from 400 to 200 because the second object follows the field up; the
    // part shrinks although it does not slide itself.
    const std::vector<SlideInput> slidesUp = {Object({0, 0, 100, 300}, {0, 0, 100, 100}),
                                              Fixed({0, 320, 100, 400}, kUp)};
    const struct {
        const char* what;
        std::vector<SlideInput> objects;
        bool partSlides;
        int32_t designed, expected;
    } cases[] = {
        {"a grown object grows its part", grows, false, 450, 550},
        {"a shrunk object leaves a fixed part as it was", shrinks, false, 450, 450},
        {"a part that slides shrinks with its objects", shrinks, true, 450, 250},
        {"an object sliding up lets the part shrink", slidesUp, false, 450, 250},
        {"never below nothing", shrinks, true, 100, 0},
    };
    for (const auto& c : cases) {
        const std::vector<LRect> printed = views::SlideObjects(c.objects, 1);
        EXPECT_EQ(views::SlidePartHeight(c.objects, printed, kBody, c.designed, c.partSlides), c.expected) << c.what;
    }
    const std::vector<LRect> printed = views::SlideObjects(grows, 1);
    // With no object to follow, the designed height of 70 comes back unchanged.
    EXPECT_EQ(views::SlidePartHeight(grows, printed, 257, 70, false), 70) << "a part without objects";
}

}  // namespace
