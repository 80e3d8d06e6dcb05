/*
 * Advances a slot index, storing it only once the page's table reaches that far.
 */
#include "obj_array.h"

#include "objects/obj_list.h"

namespace objects {

bool ObjArrayNextIndex(views::LayoutPageEntry* page, uint16_t* index) {
    const uint32_t next = static_cast<uint32_t>(*index) + 1;
    if (next > views::kMaxPageObjects) return false;
    if (!views::LayoutPageEnsureTable(page)) return false;
    // With capacity 8, going from 7 to 8 grows the table first.
    if (next >= page->capacity && !views::LayoutPageGrowTable(page)) return false;
    *index = static_cast<uint16_t>(next);
    return true;
}

}  // namespace objects
