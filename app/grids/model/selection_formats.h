// Formats of the selected entries of one axis part: the walk over the
// selected items, applying a format change to them (and to the body cells
// they cross), gathering their common values for the format dialogs, and
// the text that names the selection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cell_format.h"
#include "grid_definition.h"
#include "grid_parts.h"

namespace grid {

// Calls `visit` once for every item of the part's selected range, start to
// end inclusive; a crosstab axis whose whole axis is selected is walked
// level by level. Nothing without a selection.
void ForEachSelectedItem(GridPart& part, const std::function<void(GridItem& item)>& visit);

// Asks every selected item for a 16-bit value: *result is the common one,
// or 0xFFFF when two differ; false when no item answered.
bool CommonOfSelectedItems(GridPart& part, const std::function<uint16_t(GridItem& item)>& value, uint16_t* result);
// The same over the items that answer: `value` returns false for an item
// that has no such value, which is then left out. `*any` carries whether an
// earlier walk (over the other axis) already answered into *result.
bool CommonAnswerOfSelectedItems(GridPart& part, const std::function<bool(GridItem& item, uint16_t* v)>& value,
                                 uint16_t* result, bool* any);

// Where a format change of a part's selection also reaches: the other axis
// part and the body whose cell overrides follow a body change, and whether
// the part is the grid's first axis (the columns of a worksheet).
struct SelectionFormatTarget {
    GridPart* other = nullptr;
    WorksheetBody* body = nullptr;
    bool partIsFirst = true;
};

// Applies a change (change mask bits kChangeHeading/kChangeBody with what
// changes) to the selected items of an axis part; `counter` is the grid's
// stamp counter, counted up once. Items without an own format get one
// (plain for headings, stamped for bodies) unless the whole axis is
// selected, which changes the part's formats instead. Record parts are
// formatted through their row item and the cells, not here.
void ApplyFormatToSelection(GridPart& part, const SelectionFormatTarget& target, uint16_t& counter,
                            const CellFormat& source, const FontMask& font, uint16_t mask);

// Gathers the common values of the selected items' heading formats (with
// kChangeHeading) or body formats; items without their own format count the
// part's once. `*mask` carries kChangeFirst into the first gather.
void GatherFormatOfSelection(GridPart& part, CellFormat& common, FontMask& fontCommon, uint16_t& displayTypes,
                             uint16_t* mask);

// The field name of the item at the selection's start and, when the end
// lies on another item, ".." and the end item's field name; empty without a
// selection.
std::string SelectionText(GridPart& part);

}  // namespace grid
