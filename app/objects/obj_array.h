// Filling a page's object array slot by slot (reading a page or a group,
// pasting): the next index, growing the array when it is full.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace objects {

// Advances `*index` by one, growing the page's table first when the next
// index would be past it; false (index and table unchanged) when the table
// cannot grow or the page holds its most objects already.
bool ObjArrayNextIndex(views::LayoutPageEntry* page, uint16_t* index);

}  // namespace objects
