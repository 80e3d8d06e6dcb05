/*
 * Works out a grid part's length for the current view's mode and finds the record row and data
 * block the part refers to, without owning either.
 */
#include "grid_part_base.h"

#include "neighbours.h"
#include "rec_navigation.h"
#include "screen_units.h"
#include "view_context.h"
#include "view_modes.h"

uint32_t GridPartBase::GridPartPixelLength() const {
    const void* view = app::CurrentView().view;
    const uint32_t mode = view ? app::Neighbour().views->ViewModeWord(view) : 0;
    uint64_t length = lengthTwips;
    if (!(mode & app::kModePreview)) {
        const int twips = app::ScreenTwipsPerPixel();
        const uint64_t perPixel = twips > 0 ? static_cast<uint64_t>(twips) : 1;
        // Rounds in integers by doubling both sides: at 15 twips per pixel, 112 gives 239 / 30 = 7
        // pixels or 105 twips, and 113 gives 241 / 30 = 8 or 120.
        length = (2 * length + perPixel) / (2 * perPixel) * perPixel;
    }
    if ((mode & app::kModeGrid) && length > kGridLayoutMaxLength) length = kGridLayoutMaxLength;
    return static_cast<uint32_t>(length);
}

app::RecPosBufferData* GridPartBase::GridPartRecordPos() const {
    return owner ? app::RecGetObjectPos(owner) : nullptr;
}

void* GridPartBase::GridPartBlockOrParent(void* parent, int) const {
    if (block || !parent) return block;
    return static_cast<uint8_t*>(parent) + 4;
}
