// Columns of a columnar report: a field in the body and the heading label
// above it in the page header form one column; with the columnar option on,
// the design surface selects, moves and sizes whole columns, the columns to
// the right making room or closing up.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"

namespace views {

// View option: columns are edited as wholes (commands 3405 and 3406).
inline constexpr uint16_t kViewOptColumnar = 0x80;
inline constexpr UINT kCmdColumnarOn = 3405;
inline constexpr UINT kCmdColumnarToggle = 3406;
// Column operations.
inline constexpr int kColumnRemoved = 2;
inline constexpr int kColumnMoved = 6;
inline constexpr int kColumnResized = 9;
// Unselected members in the gap a removal leaves are marked to go with it
// (1006) or unmarked again (1007); space inserted at a rectangle (1008,
// a negative width takes it out); a new member placed at the end of its
// part's run of columns (1009).
inline constexpr int kColumnMarkGap = 1006;
inline constexpr int kColumnUnmarkGap = 1007;
inline constexpr int kColumnInsertSpace = 1008;
inline constexpr int kColumnPlaced = 1009;
// The selected value of a member marked by 1006.
inline constexpr uint32_t kColumnGapMark = 2;
// ColumnShift's flag: selected members stay.
inline constexpr uint32_t kColumnKeepSelected = 0x8000;
// An object flag: placed by a column command (a member wherever it lies).
inline constexpr uint16_t kObjFlagColumnMember = 0x80;
// Two left edges this close are one column edge.
inline constexpr int32_t kColumnEdgeTolerance = 640;

struct ColumnEntry {
    uint16_t object = 0;
    LRect rect;
};
using ColumnList = std::vector<ColumnEntry>;

bool ColumnSameEdge(int32_t a, int32_t b);
// 1 for an object of the body or one placed as a column member.
int ColumnMember(const ObjSlot* slot);
// The members of the body and their headings, sorted by left edge; a
// heading stays only beside a body member with the same left edge (others
// lose the member flag). Empty unless the view's columnar option is on or
// `force`.
ColumnList ColumnBuildList(LayoutRecord* layout, bool force);
// Moves the members first..end-1 right by dx (selected ones stay with
// flag 0x8000); the layout grows by a page width when they pass the root
// panel's right edge.
void ColumnShift(LayoutRecord* layout, const ColumnList& list, int32_t dx, size_t first, size_t end, uint32_t flags);
// Selects the column of an object (with Shift or Control: every column
// from the selected ones to it); 1 when selected.
int ColumnSelect(LayoutRecord* layout, uint16_t object, uint32_t keys);
// A column operation: a column resized to `rect` (its right edge) or
// moved to it (its left edge), objects removed from `rect` (the columns
// after close the gap), the gap's strays marked or unmarked, space
// inserted at `rect`, or `object` newly placed in its part.
void ColumnUpdate(LayoutRecord* layout, int operation, uint16_t object, const LRect& rect);
// 1 for a selected member in the page header or footer.
int ColumnIsHeading(const ObjSlot* slot);
// The selected heading text when it is the only selected object; 0 when
// not.
uint16_t ColumnSelectedHeading(LayoutRecord* layout);
// The lowest bottom of the field members of a part (INT32_MIN when none).
int32_t ColumnLowestInPart(LayoutRecord* layout, const ColumnList& list, const PartRef& part);
// Where a column dropped at x goes among the members of a part: the slot's
// left edge (a rectangle without width) over the height of the part's
// column area.
LRect ColumnDropPosition(LayoutRecord* layout, const ColumnList& list, int32_t x, const PartRef& part);
// Before the selection of a columnar layout is deleted: the strays in the
// gap it leaves are marked to go with it and the columns after close up.
void ColumnsBeforeDelete(LayoutRecord* layout);
// Commands 3405 and 3406: the columnar option toggled; true when taken.
bool ColumnCommand(UINT id);

}  // namespace views
