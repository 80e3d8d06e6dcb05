// The font record that objects and the style classes exchange through
// message 48. Its first eight bytes are the slot's font part.
#pragma once

#include <cstdint>

#include "view_objects.h"

namespace objects {

struct FontSpec {
    views::ObjFontPart font;     // size (twips), face (-1 none), style bits
    uint32_t sizeGiven = 0;
    uint16_t faceGiven = 0;
    uint16_t styleMask = 0;      // which style bits are given
    uint32_t lineSpacing = 0;
    uint16_t rotation = 0;
};

inline constexpr uint16_t kFontSpecAllStyleBits = 0xE07F;

// Size 0, no face, no style, size and face given, every style bit given,
// no spacing or rotation.
void FontSpecInit(FontSpec* spec);

}  // namespace objects
