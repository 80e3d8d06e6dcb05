// Selecting whole rows or columns: clicks, the select message and counts.
// Cell ranges (the cells unit) are not kept yet: that unit selects nothing.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {
namespace {

constexpr uint8_t kSelected = 2, kMarked = 1;

bool RowsUnit(const LboxState& s) { return (s.style & kUnitRows) != 0; }

// The row or column records of the unit a click or request works on.
template <typename Items>
void SetBits(LboxState& s, Items& items, uint16_t& selCount, uint16_t& markCount, size_t i, uint8_t bits, bool on) {
    uint8_t& flags = items[i].selFlags;
    const uint8_t before = flags;
    flags = on ? (flags | bits) : (flags & ~bits);
    if ((before ^ flags) & kSelected) selCount = static_cast<uint16_t>(selCount + ((flags & kSelected) ? 1 : -1));
    if ((before ^ flags) & kMarked) markCount = static_cast<uint16_t>(markCount + ((flags & kMarked) ? 1 : -1));
    (void)s;
}

void SetRow(LboxState& s, size_t r, uint8_t bits, bool on) {
    SetBits(s, s.rows, s.selRowCount, s.markedRowCount, r, bits, on);
}
void SetColumn(LboxState& s, size_t c, uint8_t bits, bool on) {
    SetBits(s, s.columns, s.selColCount, s.markedColCount, c, bits, on);
}

void ClearUnit(LboxState& s, bool rows, uint8_t bits) {
    const size_t n = rows ? s.rowCount : s.colCount;
    for (size_t i = 0; i < n; ++i) rows ? SetRow(s, i, bits, false) : SetColumn(s, i, bits, false);
}

bool Selected(const LboxState& s, bool rows, size_t i) {
    return ((rows ? s.rows[i].selFlags : s.columns[i].selFlags) & kSelected) != 0;
}

void Set(LboxState& s, bool rows, size_t i, bool on) { rows ? SetRow(s, i, kSelected, on) : SetColumn(s, i, kSelected, on); }

bool Selectable(const LboxState& s, bool rows, uint16_t i) {
    if (s.style & kNoSelect) return false;
    if (rows) return i >= s.titleRows || (s.style & 0x40000);
    return i >= s.titleCols || (s.style & 0x80000);
}

}  // namespace

bool LboxClickSelect(LboxState& s, uint16_t row, uint16_t col, bool shift, bool ctrl) {
    if (!(s.style & (kUnitRows | kUnitCols))) return false;
    const bool rows = RowsUnit(s);
    const uint16_t target = rows ? row : col;
    if (!Selectable(s, rows, target)) return false;
    const uint16_t before = rows ? s.selRowCount : s.selColCount;
    const bool wasSelected = Selected(s, rows, target);
    if (s.style & kSingleSel) {
        ClearUnit(s, rows, kSelected);
        Set(s, rows, target, true);
    } else if (s.style & kToggleSel) {
        ClearUnit(s, rows, kSelected);
        if (!wasSelected) Set(s, rows, target, true);
    } else if (s.style & kMultipleSel) {
        Set(s, rows, target, !wasSelected);
    } else if (shift && s.anchorValid) {
        const uint16_t anchor = rows ? s.anchorRow : s.anchorCol;
        const bool like = Selected(s, rows, anchor);
        if (!ctrl) ClearUnit(s, rows, kSelected);
        for (uint32_t i = std::min(anchor, target); i <= std::max(anchor, target); ++i)
            if (Selectable(s, rows, static_cast<uint16_t>(i))) Set(s, rows, i, ctrl ? like : true);
        return true;
    } else if (ctrl || s.addMode) {
        Set(s, rows, target, !wasSelected);
    } else {
        ClearUnit(s, rows, kSelected);
        Set(s, rows, target, true);
    }
    s.anchorRow = row;
    s.anchorCol = col;
    s.anchorValid = true;
    return before != (rows ? s.selRowCount : s.selColCount) || wasSelected != Selected(s, rows, target);
}

LRESULT SelectItem(LboxState& s, const LboxSelRequest* request) {
    if (!request) return 0;
    const bool on = request->select != 0;
    const uint16_t r = request->row, c = request->col;
    if ((s.style & (kSingleSel | kToggleSel)) && on) {
        ClearUnit(s, true, kSelected | kMarked);
        ClearUnit(s, false, kSelected | kMarked);
    }
    switch (request->kind) {
    case 0:
        if (r >= s.rowCount || !RowsUnit(s) || (r < s.titleRows && !(s.style & 0x40000))) return 0;
        SetRow(s, r, kSelected, on);
        LboxSetCursor(s, r, 0, kCell);
        break;
    case 1:
        if (c >= s.colCount || !(s.style & kUnitCols) || (c < s.titleCols && !(s.style & 0x80000))) return 0;
        SetColumn(s, c, kSelected, on);
        LboxSetCursor(s, 0, c, kCell);
        break;
    case 3:
        if (r >= s.rowCount || !(s.style & kRowHeaders)) return 0;
        SetRow(s, r, kMarked, on);
        LboxSetCursor(s, r, 0, kRowHeader);
        break;
    case 4:
        if (c >= s.colCount || !(s.style & kColHeaders)) return 0;
        SetColumn(s, c, kMarked, on);
        LboxSetCursor(s, 0, c, kColHeader);
        break;
    case 5:
        if (s.style & 0x400000) s.allSelected = !s.allSelected;
        return 1;
    default: return 0;
    }
    Repaint(s);
    return 1;
}

LRESULT CountSelected(const LboxState& s, WPARAM what) {
    const bool rows = RowsUnit(s), cols = (s.style & kUnitCols) != 0;
    switch (what) {
    case 0: return rows ? s.selRowCount : cols ? (s.selColCount ? s.rowCount : 0) : 0;
    case 1: return cols ? s.selColCount : rows ? (s.selRowCount ? s.colCount : 0) : 0;
    case 2:
        return rows ? static_cast<LRESULT>(s.selRowCount) * s.colCount
                    : cols ? static_cast<LRESULT>(s.rowCount) * s.selColCount : 0;
    case 3: return s.markedRowCount;
    case 4: return s.markedColCount;
    case 5: return s.allSelected ? 1 : 0;
    default: return 0;
    }
}

bool RowSelected(const LboxState& s, uint16_t row, uint16_t col) {
    if (s.allSelected) return true;
    return (row < s.rowCount && (s.rows[row].selFlags & kSelected)) ||
           (col < s.colCount && (s.columns[col].selFlags & kSelected));
}

}  // namespace lbox
