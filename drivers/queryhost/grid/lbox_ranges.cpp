// Cell selection (the cells unit): every column keeps its selected rows as
// a sorted list of disjoint runs, merged whenever two touch.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {
namespace {

uint32_t LastRow(const LboxRange& r) { return static_cast<uint32_t>(r.first) + r.count - 1; }

// Merges touching or overlapping runs of a sorted list and counts the rows.
void MergeRanges(LboxColumn& column) {
    std::vector<LboxRange> merged;
    for (const LboxRange& r : column.ranges) {
        if (r.count == 0) continue;
        if (!merged.empty() && LastRow(merged.back()) + 1 >= r.first) {
            const uint32_t last = std::max(LastRow(merged.back()), LastRow(r));
            merged.back().count = static_cast<uint16_t>(last - merged.back().first + 1);
        } else {
            merged.push_back(r);
        }
    }
    column.ranges.swap(merged);
    column.selCellCount = 0;
    for (const LboxRange& r : column.ranges) column.selCellCount += r.count;
}

// The rows first .. last taken out of every run, splitting the one they cut.
void RemoveRows(LboxColumn& column, uint32_t first, uint32_t last) {
    std::vector<LboxRange> kept;
    for (const LboxRange& r : column.ranges) {
        const uint32_t a = r.first, b = LastRow(r);
        if (b < first || a > last) {
            kept.push_back(r);
            continue;
        }
        if (a < first) kept.push_back({r.first, static_cast<uint16_t>(first - a)});
        if (b > last) kept.push_back({static_cast<uint16_t>(last + 1), static_cast<uint16_t>(b - last)});
    }
    column.ranges.swap(kept);
}

// Invalidates the visible cells of a column's rows first .. last. Nothing
// is painted at once: a selection cleared and made again (a drag's
// rectangle) shows only its end state, at the next paint.
void InvalidateRun(LboxState& s, uint16_t col, uint32_t first, uint32_t last) {
    if (!s.hwnd) return;
    for (uint32_t row = first; row <= last && row < s.rowCount; ++row) {
        if (row >= s.titleRows && row < s.topRow) {
            row = s.topRow - 1u;
            continue;
        }
        if (row >= s.titleRows && row > s.bottomRow) break;
        RECT r;
        if (CellRect(s, static_cast<uint16_t>(row), col, r)) InvalidateRect(s.hwnd, &r, FALSE);
    }
}

// Whether a cell of the column may be selected: its format (the title
// format in a title row) does not forbid it and the style selects at all.
bool ColumnCellsSelectable(const LboxState& s, uint16_t col, bool titleRow) {
    if (s.style & kNoSelect) return false;
    const LboxColumn& c = s.columns[col];
    return !((titleRow ? c.titleFormat : c.dataFormat) & 0x200);
}

}  // namespace

bool LboxCellSelected(const LboxState& s, uint16_t row, uint16_t col) {
    if (col >= s.colCount || row >= s.rowCount) return false;
    const std::vector<LboxRange>& ranges = s.columns[col].ranges;
    auto after = std::upper_bound(ranges.begin(), ranges.end(), row,
                                  [](uint16_t r, const LboxRange& range) { return r < range.first; });
    return after != ranges.begin() && row <= LastRow(*(after - 1));
}

void LboxRangeEdit(LboxState& s, uint16_t first, uint16_t col, uint32_t count, bool add) {
    if (col >= s.colCount || count == 0 || first >= s.rowCount) return;
    const uint32_t last = std::min<uint32_t>(first + count - 1, s.rowCount - 1u);
    LboxColumn& column = s.columns[col];
    if (add) {
        const LboxRange run{first, static_cast<uint16_t>(last - first + 1)};
        column.ranges.insert(std::upper_bound(column.ranges.begin(), column.ranges.end(), run,
                                              [](const LboxRange& a, const LboxRange& b) { return a.first < b.first; }),
                             run);
    } else {
        RemoveRows(column, first, last);
    }
    MergeRanges(column);
    InvalidateRun(s, col, first, last);
}

void LboxShiftRanges(LboxState& s, uint16_t col, uint16_t row, int mode) {
    if (col >= s.colCount) return;
    LboxColumn& column = s.columns[col];
    std::vector<LboxRange> moved;
    for (const LboxRange& r : column.ranges) {
        const uint32_t a = r.first, b = LastRow(r);
        if (mode == 1) {
            // A new row: runs below move down; a run holding it splits around it.
            if (b < row) moved.push_back(r);
            else if (a >= row) moved.push_back({static_cast<uint16_t>(a + 1), r.count});
            else {
                moved.push_back({r.first, static_cast<uint16_t>(row - a)});
                moved.push_back({static_cast<uint16_t>(row + 1), static_cast<uint16_t>(b - row + 1)});
            }
        } else {
            // A deleted row leaves its run; runs below move up.
            if (b < row) moved.push_back(r);
            else if (a > row) moved.push_back({static_cast<uint16_t>(a - 1), r.count});
            else if (r.count > 1) moved.push_back({r.first, static_cast<uint16_t>(r.count - 1)});
        }
    }
    column.ranges.swap(moved);
    MergeRanges(column);
}

void LboxCutRanges(LboxState& s, uint16_t rowCount) {
    for (LboxColumn& column : s.columns) {
        RemoveRows(column, rowCount, 0xFFFFFFFFu);
        MergeRanges(column);
    }
}

bool LboxClearCells(LboxState& s) {
    bool any = false;
    for (uint16_t c = 0; c < s.colCount; ++c) {
        LboxColumn& column = s.columns[c];
        for (const LboxRange& r : column.ranges) InvalidateRun(s, c, r.first, LastRow(r));
        any = any || !column.ranges.empty();
        column.ranges.clear();
        column.selCellCount = 0;
    }
    return any;
}

uint32_t LboxTotalSelectedCells(const LboxState& s) {
    uint32_t total = 0;
    for (uint16_t c = 0; c < s.colCount; ++c) total += s.columns[c].selCellCount;
    return total;
}

void LboxSelectRect(LboxState& s, bool on, LboxRect rect) {
    if (!s.rowCount || !s.colCount || rect.firstRow >= s.rowCount || rect.firstCol >= s.colCount) return;
    rect.lastRow = std::min<uint16_t>(std::max(rect.lastRow, rect.firstRow), static_cast<uint16_t>(s.rowCount - 1));
    rect.lastCol = std::min<uint16_t>(std::max(rect.lastCol, rect.firstCol), static_cast<uint16_t>(s.colCount - 1));
    for (uint32_t c = rect.firstCol; c <= rect.lastCol; ++c) {
        const auto col = static_cast<uint16_t>(c);
        if (!on) {
            if (!s.columns[c].ranges.empty())
                LboxRangeEdit(s, rect.firstRow, col, rect.lastRow - rect.firstRow + 1u, false);
            continue;
        }
        // Title rows and data rows may differ in whether they select: each
        // part is added as one run.
        const uint32_t titleEnd = std::min<uint32_t>(rect.lastRow + 1u, s.titleRows);
        if (rect.firstRow < titleEnd && ColumnCellsSelectable(s, col, true))
            LboxRangeEdit(s, rect.firstRow, col, titleEnd - rect.firstRow, true);
        const uint32_t dataFirst = std::max<uint32_t>(rect.firstRow, s.titleRows);
        if (dataFirst <= rect.lastRow && ColumnCellsSelectable(s, col, false))
            LboxRangeEdit(s, static_cast<uint16_t>(dataFirst), col, rect.lastRow - dataFirst + 1, true);
    }
}

// Rows from 65,520 on are not counted, as the message's bitmap of 4,095
// words cannot hold them.
std::vector<uint16_t> LboxRowsWithSelectedCells(const LboxState& s) {
    std::vector<bool> held(s.rowCount, false);
    for (uint16_t c = 0; c < s.colCount; ++c)
        for (const LboxRange& r : s.columns[c].ranges)
            for (uint32_t row = r.first; row <= LastRow(r) && row < s.rowCount; ++row) held[row] = true;
    std::vector<uint16_t> rows;
    for (uint32_t row = 0; row < held.size() && row < 65520; ++row)
        if (held[row]) rows.push_back(static_cast<uint16_t>(row));
    return rows;
}

}  // namespace lbox
