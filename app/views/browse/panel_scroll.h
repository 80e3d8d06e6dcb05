// Scrolling the rows of a repeating panel, the current row of a panel that
// Tab steps through, the scroll bars of objects, and the place of the field
// editor while panels and the view scroll.
#pragma once

#include <cstdint>

#include "browse_state.h"
#include "pane/view_paint.h"
#include "platform/win_types.h"
#include "scrolling.h"

namespace browse {

// Moves a panel's first shown row for a scroll code: lines by one record,
// pages by the shown rows, the thumb to its row, top to 0, bottom to the
// last shown rows. Records are walked from the panel's first one; meeting
// their end makes the count exact (and keeps the rows within it). True when
// the first shown row changed.
bool PanelScrollBy(PanelScrollState& state, const Row* record, int panel, uint16_t shown, int code, int thumb,
                   const PanelRecordWalk& walk);
// Whether a panel has a record at row `row` (0-based).
bool PanelHasRow(const Row* record, int panel, uint16_t row, const PanelRecordWalk& walk);

// The walk of a panel's records the program uses; installable for callers
// that present other records in a panel.
void InstallPanelRecordWalk(const PanelRecordWalk& walk);
const PanelRecordWalk& InstalledPanelRecordWalk();

// Scrolls repeating panel `index` of the current view (its bar's range and
// thumb follow, its area is repainted, the editor placed again); true when
// its rows moved.
bool PanelScroll(int index, int code, int thumb);
// The index of the repeating panel whose bar a window is, -1 when none.
int PanelIndexOfBar(HWND bar);
// The index of a panel among the body's repeating panels, -1 when none.
int PanelIndexOf(const views::PartRecord* panel);
// Moves the current row of a repeating panel by one (Tab and Shift+Tab),
// scrolling the panel to keep it shown; false at its first or last row.
bool PanelStepRow(views::PartRecord* panel, int direction);
// Makes row `row` the current row of repeating panel `index`, scrolling
// the panel to keep it shown. When the panel lists a table of its own, the
// current record leaves its row first (committed; false when refused) and
// the view's current row stands on the row's record afterwards.
bool PanelSelectRow(int index, uint16_t row);
// The table repeating panel `index` lists when it is another than the main
// table (0 otherwise).
uint16_t PanelOwnTable(int index);
// A click on a row of a repeating panel (the pane's hit): the row is
// selected as above; true for hits outside repeating panels.
bool PanelSelectHitRow(const views::HitRecord& hit);
// The first row a new record's row makes the panel show: the row is counted
// from the panel's first record and, past the shown rows, becomes the last
// one shown. Stores the panel's current row.
uint16_t PanelShowNewRow(int index, uint16_t rowsBefore);

// How many records a panel lists for a record (all of them).
uint16_t PanelCountRows(const Row* record, int panel, const PanelRecordWalk& walk);
// A new record started in repeating panel `index`: its row follows the
// panel's records, the panel scrolls to show it and the panel's first field
// in tab order is edited on it. The first shown row.
uint16_t PanelEnterNewRow(int index);

// The offset a scroll code gives an object's bar: lines by one, pages by
// the shown lines less one, clamped to the bar's range.
int ObjScrollTarget(int code, int position, int thumb, int shownLines, int rangeMax);
// Scrolls an object's bar; a bar linked to a control (property "EC") moves
// the control along. True when the position changed.
bool ObjScrollBarScroll(uint16_t object, HWND bar, int code, int thumb, int shownLines);

// Places the editor of the field in edit again after a scroll: hidden when
// its panel row is not shown (or when asked), else moved to its row.
void ViewPlaceFieldEditor(bool fromPanel, bool hidden);

}  // namespace browse
