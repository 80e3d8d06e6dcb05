// The objects of a layout as the document refers to them: a 32-bit
// reference per object, and their numbering in a walk over every page.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win_types.h"

namespace views {

// The reference the document keeps for object `index` of page `page`
// (both from 1); never 0.
inline uint32_t LayoutObjectRef(uint16_t page, uint16_t index) {
    return static_cast<uint32_t>(page) << 16 | index;
}

// The k-th object (from 1) of the layout, pages in order and each page's
// objects from the bottom of the drawing order up, as its reference; 0 when
// the layout has fewer objects.
uint32_t LayoutObjectAt(HGLOBAL layout, uint32_t k);
// The inverse: the number of the referenced object in that walk; 0 when the
// layout has no such object.
uint32_t LayoutObjectNumber(HGLOBAL layout, uint32_t object);

// Visits the three event macros (1-based macro numbers, 0 for none) of
// every object of the layout, every page, in the walk's order; the visit
// may change them.
void LayoutEachObjectMacros(HGLOBAL layout, const std::function<void(uint16_t (&macros)[3])>& visit);

}  // namespace views
