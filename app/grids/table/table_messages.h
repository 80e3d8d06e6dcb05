// The table object's messages that read or change what its live grid
// shows: the current cell's text, the grid's colours, font, grid lines and
// display value, the part it belongs to, and its current column's flags.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace gridtable {

// Message 15 (with wparam 0x40) and 87: whether the worksheet has a current
// cell (0x4000), or its text in new moveable memory (the editor's text while
// one is open; the edit text with 0x40000; another record's with 0x100 and
// a record position in lparam). 87 puts the memory and its size with the
// end into the text request lparam points to and answers 1.
intptr_t TableCellText(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
// Message 78: a colour of the grid's format (wparam 1 fill, 2 line, 4 text).
intptr_t TableColours(views::ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 48: the grid's font through a views::ObjFontPart.
intptr_t TableFont(views::ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 41: which grid lines the format's line colour governs (low four
// bits); asked, the format is copied to the grid::CellFormat in lparam.
intptr_t TableGridLines(views::ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 46: the grid's display format.
intptr_t TableDisplayValue(views::ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 29: the part a table object belongs to, into the PartRef in lparam.
intptr_t TablePlacePart(views::ObjSlot* slot, LPARAM lparam);
// Message 40: asked, the current column item's flags; set or cleared,
// through the column's field object, whose flags word is the answer.
intptr_t TableColumnFlags(views::ObjSlot* slot, WPARAM wparam, LPARAM lparam);

// Message 72, asked: bit 11 of the selected columns' flags when they all
// agree (of the current column's with a value in lparam), -1 when they
// differ or no column is selected. Set, every selected column takes the
// message through its field object.
intptr_t TableColumnsBit11(views::ObjSlot* slot, WPARAM wparam, LPARAM lparam);

// Message 118: asked, the current column as its field column object (held
// in the grid items' object slot until the next one); set, the column takes
// the edited object in lparam back.
intptr_t TableColumnObject(views::ObjSlot* slot, WPARAM wparam, LPARAM lparam);

// Messages 45, 60, 109 and 110 for the current cell: sent to the object of
// its column once the record is ready for a change of the column's field;
// the answer is the object's. 0 without a current cell or a record that
// may not change.
intptr_t TableCellObjectMessage(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// Message 7 (live grids): asked, the common colours and lines of the
// selection's cells (the grid's own when nothing is selected) into the
// views::ObjStyleAndFont in lparam; set, its line, fill and text colours
// (object style mask 1, 2 and 0x2000 in wparam's high word) applied to them.
intptr_t TableSelectionStyle(views::ObjSlot* slot, WPARAM wparam, LPARAM lparam);

}  // namespace gridtable
