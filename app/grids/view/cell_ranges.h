// Cell ranges of a body pane as rectangles, and the focus frame drawn
// around a range while it is tracked.
#pragma once

#include "grid_pos.h"
#include "grid_view.h"
#include "platform/win_types.h"

namespace gridview {

// Columns `columnFrom`..`columnTo` crossing rows `rowFrom`..`rowTo` (not owned).
struct CellRange {
    const grid::VPos* columnFrom = nullptr;
    const grid::VPos* rowFrom = nullptr;
    const grid::VPos* columnTo = nullptr;
    const grid::VPos* rowTo = nullptr;
};

// The widest range a rectangle grows to, in twips.
inline constexpr int kRangeExtentLimit = 16382;

// The twips rectangle of `range` in `pane` (relative to the pane), walked
// from the pane's first visible column and row: only the part inside the
// pane unless `whole`. False with an empty rectangle when the range is
// empty or lies outside; with `retry`, a range whose ends stand the wrong
// way round is put in order and tried once more.
bool RangeRect(GridView& view, GridBodyPane& pane, HDC dc, const CellRange& range, RECT* out, bool whole, bool retry);

// A 3-pixel black frame drawn by inverting what is under it (R2_NOTXORPEN),
// grown by one pixel to the left and top: drawn twice, it is gone.
void DrawFocusFrame(HDC dc, const RECT& rect);

// Inverts the rectangle moved one pixel right and down, its right and
// bottom drawn in by three pixels: the mark of a selected area.
void InvertInsetRect(HDC dc, const RECT& rect);

}  // namespace gridview
