// Selecting whole rows or columns: clicks, the select messages and counts.
// Cell ranges (the cells unit) are not kept yet: that unit selects nothing,
// and requests for its cells are refused.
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

bool SingleMode(const LboxState& s) { return (s.style & (kSingleSel | kToggleSel)) != 0; }

void ClearEverything(LboxState& s) {
    ClearUnit(s, true, kSelected | kMarked);
    ClearUnit(s, false, kSelected | kMarked);
    s.allSelected = false;
}

// The run first .. first + count - 1 of rows or columns, cut to the ones
// that exist; false when the first does not exist or nothing is left.
bool CutRun(int& first, int& count, int titles, bool titlesAllowed, int total) {
    if (first >= total) return false;
    if (first < titles && !titlesAllowed) {
        count -= titles - first;
        first = titles;
    }
    count = std::min(count, total - first);
    return count > 0;
}

// Kinds 0, 1, 3 and 4 of the select messages: which records and bit they
// change, or false for a kind this grid's style refuses.
struct UnitBits {
    bool rows;
    uint8_t bits;
};
bool UnitOfKind(const LboxState& s, uint16_t kind, UnitBits& out) {
    switch (kind) {
    case 0: out = {true, kSelected}; return (s.style & kUnitRows) != 0;
    case 1: out = {false, kSelected}; return (s.style & kUnitCols) != 0;
    case 3: out = {true, kMarked}; return (s.style & kRowHeaders) != 0;
    case 4: out = {false, kMarked}; return (s.style & kColHeaders) != 0;
    default: return false;
    }
}

void SetItem(LboxState& s, const UnitBits& unit, size_t i, bool on) {
    unit.rows ? SetRow(s, i, unit.bits, on) : SetColumn(s, i, unit.bits, on);
}

LRESULT ToggleCorner(LboxState& s) {
    if (s.style & 0x400000) {
        s.allSelected = !s.allSelected;
        Repaint(s);
    }
    return 1;
}

constexpr LRESULT kNotFound = -1;

LRESULT Packed(uint16_t col, uint16_t row) { return static_cast<LRESULT>((static_cast<uint32_t>(col) << 16) | row); }

// The first row (column) at or after `from` whose flags carry `bits`.
template <typename Items>
int FirstWith(const Items& items, size_t count, size_t from, uint8_t bits) {
    for (size_t i = from; i < count; ++i)
        if (items[i].selFlags & bits) return static_cast<int>(i);
    return -1;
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

LRESULT SelectBlock(LboxState& s, const LboxSelRequest* request) {
    if (!request) return 0;
    const bool on = request->select != 0;
    const uint16_t kind = request->kind;
    if (SingleMode(s) && on) {
        ClearEverything(s);
        Repaint(s);
        const bool rowRun = kind == 0 || kind == 2 || kind == 3, colRun = kind == 1 || kind == 2 || kind == 4;
        if ((rowRun && request->rowCount > 1) || (colRun && request->colCount > 1)) return 0;
    }
    if (kind == 5) return ToggleCorner(s);
    UnitBits unit{};
    if (!UnitOfKind(s, kind, unit)) return 0;
    // A block that lies wholly in title rows (columns) the style keeps
    // unselectable selects nothing and is refused.
    int first = unit.rows ? request->row : request->col;
    int count = unit.rows ? request->rowCount : request->colCount;
    if (!CutRun(first, count, unit.rows ? s.titleRows : s.titleCols, (s.style & (unit.rows ? 0x40000 : 0x80000)) != 0,
                unit.rows ? s.rowCount : s.colCount))
        return 0;
    for (int i = first; i < first + count; ++i) SetItem(s, unit, static_cast<size_t>(i), on);
    Repaint(s);
    return 1;
}

LRESULT SelectList(LboxState& s, uint16_t entries, const LboxSelRequest* request) {
    if (entries == 0) {
        ClearEverything(s);
        Repaint(s);
        return 1;
    }
    if (!request) return 0;
    const bool on = request->select != 0;
    if (SingleMode(s) && on && entries >= 2) return 0;
    if (request->kind == 5) return ToggleCorner(s);
    UnitBits unit{};
    if (!request->list || !UnitOfKind(s, request->kind, unit)) return 0;
    // The list replaces the unit's selection: every row (column) loses both
    // of its bits first.
    ClearUnit(s, unit.rows, kSelected | kMarked);
    const uint16_t total = unit.rows ? s.rowCount : s.colCount;
    for (uint16_t n = 0; n < entries; ++n) {
        const uint16_t i = request->list[n];
        if (i < total && Selectable(s, unit.rows, i)) SetItem(s, unit, i, on);
    }
    Repaint(s);
    return 1;
}

LRESULT ListSelected(const LboxState& s, WPARAM what, void* out) {
    if (!out || what > 5) return 0;
    auto* numbers = static_cast<uint16_t*>(out);
    const bool rows = RowsUnit(s), cols = (s.style & kUnitCols) != 0;
    const auto list = [&](bool ofRows, uint8_t bits, bool every) {
        const size_t n = ofRows ? s.rowCount : s.colCount;
        for (size_t i = 0; i < n; ++i)
            if (every || ((ofRows ? s.rows[i].selFlags : s.columns[i].selFlags) & bits))
                *numbers++ = static_cast<uint16_t>(i);
    };
    switch (what) {
    case 0:
        if (rows) list(true, kSelected, false);
        if (cols && s.selColCount) list(true, 0, true);
        break;
    case 1:
        if (cols) list(false, kSelected, false);
        if (rows && s.selRowCount) list(false, 0, true);
        break;
    case 2: {
        auto* cells = static_cast<uint32_t*>(out);
        for (uint16_t c = 0; c < s.colCount; ++c)
            for (uint16_t r = 0; r < s.rowCount; ++r)
                if ((rows && (s.rows[r].selFlags & kSelected)) || (cols && (s.columns[c].selFlags & kSelected)))
                    *cells++ = static_cast<uint32_t>(Packed(c, r));
        break;
    }
    case 3: list(true, kMarked, false); break;
    case 4: list(false, kMarked, false); break;
    default: break;
    }
    return 1;
}

LRESULT NextSelected(const LboxState& s, const LboxNextRequest* request) {
    if (!request) return kNotFound;
    const bool rows = RowsUnit(s), cols = (s.style & kUnitCols) != 0;
    if (rows && cols) return kNotFound;
    const uint16_t row = request->row, col = request->col;
    int found = -1;
    switch (request->mode) {
    case 0:
        if (rows) found = FirstWith(s.rows, s.rowCount, row, kSelected);
        if (cols && s.selColCount && row < s.rowCount) found = row;
        return found < 0 ? kNotFound : Packed(0xFFFF, static_cast<uint16_t>(found));
    case 1:
        if (cols) found = FirstWith(s.columns, s.colCount, col, kSelected);
        if (rows && s.selRowCount && col < s.colCount) found = col;
        return found < 0 ? kNotFound : Packed(static_cast<uint16_t>(found), 0xFFFF);
    case 2:
        if (row >= s.rowCount || col >= s.colCount) return kNotFound;
        if (rows && (found = FirstWith(s.rows, s.rowCount, row, kSelected)) >= 0)
            return Packed(col, static_cast<uint16_t>(found));
        if (cols && (found = FirstWith(s.columns, s.colCount, col, kSelected)) >= 0)
            return Packed(static_cast<uint16_t>(found), row);
        return kNotFound;
    case 3:
        if (!(s.style & kRowHeaders) || (found = FirstWith(s.rows, s.rowCount, row, kMarked)) < 0) return kNotFound;
        return Packed(0xFFFF, static_cast<uint16_t>(found));
    case 4:
        if (!(s.style & kColHeaders) || (found = FirstWith(s.columns, s.colCount, col, kMarked)) < 0) return kNotFound;
        return Packed(static_cast<uint16_t>(found), 0xFFFF);
    default: return kNotFound;
    }
}

// Ctrl+/ and Ctrl+\ (select and deselect all) by the cursor's kind; titles
// join in only where the style lets the headers select them.
void LboxSelectAll(LboxState& s, bool on) {
    const size_t firstRow = (s.style & 0x100000) ? 0 : s.titleRows, firstCol = (s.style & 0x200000) ? 0 : s.titleCols;
    const auto rows = [&](uint8_t bits) {
        for (size_t r = firstRow; r < s.rowCount; ++r) SetRow(s, r, bits, on);
    };
    const auto cols = [&](uint8_t bits) {
        for (size_t c = firstCol; c < s.colCount; ++c) SetColumn(s, c, bits, on);
    };
    WORD notice = 0;
    switch (s.curKind) {
    case kCell:
    case kMarker:
        if (s.style & kUnitRows) rows(kSelected), notice = GRN_ROWSELECTION;
        else if (s.style & kUnitCols) cols(kSelected), notice = GRN_COLUMNSELECTION;
        break;
    case kRowHeader: rows(kMarked), notice = 113; break;
    case kColHeader: cols(kMarked), notice = 114; break;
    case kCorner:
        rows(on ? kMarked : kMarked | kSelected);
        cols(on ? kMarked : kMarked | kSelected);
        s.allSelected = on;
        notice = 115;
        break;
    default: break;
    }
    if (!notice) return;
    Repaint(s);
    Notify(s, notice);
}

bool RowSelected(const LboxState& s, uint16_t row, uint16_t col) {
    if (s.allSelected) return true;
    return (row < s.rowCount && (s.rows[row].selFlags & kSelected)) ||
           (col < s.colCount && (s.columns[col].selFlags & kSelected));
}

}  // namespace lbox
