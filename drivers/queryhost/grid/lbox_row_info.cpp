// The formats and colours of rows, set in runs or lists and read back.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {
namespace {

void TakeColor(int32_t& into, int32_t given) {
    if (given != kUnchangedColor) into = given;
}

bool CursorReadOnly(const LboxState& s) {
    return (CellFormat(s, s.curRow, s.curCol) & kReadOnly) != 0;
}

// Formats are always taken, each colour unless it says "unchanged". When
// the cursor row turns read-only or editable, the cursor is taken off and put
// back so that its edit control goes or comes at once.
void ApplyRowInfo(LboxState& s, uint16_t row, const LboxRowInfo& info) {
    const bool cursorRow = s.curKind != kNoPosition && s.curRow == row;
    const bool wasReadOnly = cursorRow && CursorReadOnly(s);
    LboxRow& r = s.rows[row];
    r.titleFormat = info.titleFormat;
    r.dataFormat = info.dataFormat;
    TakeColor(r.titleTextColor, info.titleTextColor);
    TakeColor(r.titleBkColor, info.titleBkColor);
    TakeColor(r.dataTextColor, info.dataTextColor);
    TakeColor(r.dataBkColor, info.dataBkColor);
    if (cursorRow && wasReadOnly != CursorReadOnly(s)) {
        const uint16_t kind = s.curKind;
        LboxSetCursor(s, s.curRow, s.curCol, kNoPosition);
        LboxSetCursor(s, s.curRow, s.curCol, kind);
    }
}

}  // namespace

LRESULT SetRowRun(LboxState& s, uint16_t count, const LboxRowInfo* info) {
    if (!info) return 0;
    uint32_t first = 0, end = s.rowCount;  // no count: every row
    if (count != 0) {
        if (info->row >= s.rowCount) return 0;
        first = info->row;
        end = std::min<uint32_t>(first + count, s.rowCount);
    }
    for (uint32_t r = first; r < end; ++r) ApplyRowInfo(s, static_cast<uint16_t>(r), *info);
    Repaint(s);
    return 1;
}

LRESULT SetRowList(LboxState& s, uint16_t count, const LboxRowInfo* infos) {
    if (count == 0) return 1;
    if (!infos) return 0;
    // A record for a row that does not exist ends the list; the records
    // before it stay applied.
    LRESULT result = 1;
    for (uint16_t i = 0; i < count && result; ++i) {
        if (infos[i].row >= s.rowCount) result = 0;
        else ApplyRowInfo(s, infos[i].row, infos[i]);
    }
    Repaint(s);
    return result;
}

LRESULT GetRowInfo(const LboxState& s, uint16_t row, LboxRowInfo* out) {
    if (!out || row >= s.rowCount) return 0;
    const LboxRow& r = s.rows[row];
    *out = {row, r.titleFormat, r.titleTextColor, r.titleBkColor, r.dataFormat, r.dataTextColor, r.dataBkColor};
    return 1;
}

}  // namespace lbox
