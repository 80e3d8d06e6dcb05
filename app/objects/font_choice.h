// The font record that objects and the style classes exchange through
// message 48. Its first eight bytes are the slot's font part.
#pragma once

#include <cstdint>

#include "view_objects.h"

namespace objects {

using FontSpec = views::ObjFontRecord;

inline constexpr uint16_t kFontSpecAllStyleBits = 0xE07F;

// Size 0, no face, no style, size and face given, every style bit given,
// no spacing or rotation.
void FontSpecInit(FontSpec* fontSpec);

}  // namespace objects
