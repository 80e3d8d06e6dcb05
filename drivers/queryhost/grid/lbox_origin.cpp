// Moving the view to a given top row, left column and pixels into it (1244).
#include <algorithm>

#include "lbox_state.h"

namespace lbox {

LRESULT LboxSetViewOrigin(LboxState& s, const LboxOrigin* origin) {
    if (!origin) return 0;
    int r = origin->row, c = origin->col;
    if (r > s.rowCount - 1 || c > s.colCount - 1) return 0;
    r = std::max<int>(std::min(r, s.rowCount - s.pageRows), s.titleRows);
    c = std::max<int>(std::min(c, s.colCount - s.pageCols), s.titleCols);
    if (r == s.topRow && c == s.leftCol) return 1;
    const LboxHeld held = HeldWindow(s);
    if (!s.virtualMode) {
        // Columns from c that do not fill the area take more from the left.
        const int32_t w = s.cellRect.right - s.cellRect.left;
        int32_t sum = ColumnsWidth(s, c, s.colCount);
        while (sum < w && c > held.firstCol) sum += s.columns[--c].width;
    } else if (s.pageRows > 0 && !LboxRowsHeld(s, static_cast<uint16_t>(r), static_cast<uint16_t>(r + s.pageRows - 1))) {
        uint16_t first = 0, count = 0;
        LboxHeldRowsFrom(s, static_cast<uint16_t>(r), first, count);
        if (!LboxFetchRows(s, first, count)) return 0;
        s.loadTag = 0;
    }
    if (s.virtualMode && (c < held.firstCol || c >= held.firstCol + held.cols)) {
        // Rows first, then the columns from c for the rows now in view.
        s.topRow = static_cast<uint16_t>(r);
        s.bottomRow = static_cast<uint16_t>(r + s.pageRows - 1);
        uint16_t first = 0, count = 0;
        LboxHeldColsFrom(s, static_cast<uint16_t>(c), first, count);
        if (!LboxFetchCols(s, first, count)) return 0;
        s.loadTag = 0;
    }
    s.topRow = static_cast<uint16_t>(r);
    s.bottomRow = static_cast<uint16_t>(r + s.pageRows - 1);
    // With title columns only, c is past the last column: no pixels to move into.
    const int32_t into = c < s.colCount && origin->pixels < s.columns[c].width ? origin->pixels : 0;
    s.hOffset = into + ColumnsWidth(s, HeldWindow(s).firstCol, c);
    LboxRelayout(s);
    Repaint(s);
    return 1;
}

}  // namespace lbox
