// The geometry of objects sliding on paper: each object at its printed
// extent, slid up or left into the room a neighbour's change opened (or
// away from one that grew), keeping its designed gap; and the printed
// height of a part that follows its objects.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"

namespace views {

inline constexpr uint16_t kSlideLeft = 0x2000;
inline constexpr uint16_t kSlideUp = 0x4000;
inline constexpr uint16_t kSlideAny = 0x7000;

// One object as the slide sees it, in placement order (top, then left).
struct SlideInput {
    LRect designed;
    LRect measured;          // its printed extent at its designed place
    uint16_t part = 0;       // part code (16 the body, a band code)
    uint16_t flags = 0;      // kSlideLeft, kSlideUp
};

// The printed rectangle of each object. `pixel` is one device pixel in
// layout units (neighbours overlap by at least three, lie above within five).
std::vector<LRect> SlideObjects(const std::vector<SlideInput>& objects, int32_t pixel);

// How much lower (or, negative, higher) a part's objects end on paper than
// designed: the lowest printed bottom less the lowest designed bottom.
int32_t SlidePartGrowth(const std::vector<SlideInput>& objects, const std::vector<LRect>& printed, uint16_t part);

// A part's printed height: its designed height, grown by its objects;
// shrunk too when the part or one of its objects slides up.
int32_t SlidePartHeight(const std::vector<SlideInput>& objects, const std::vector<LRect>& printed, uint16_t part,
                        int32_t designedHeight, bool partSlides);

}  // namespace views
