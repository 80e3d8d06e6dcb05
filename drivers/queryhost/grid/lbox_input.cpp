// Keys that move the grid's cursor.
#include <algorithm>
#include <cctype>

#include "lbox_state.h"
#include "platform/win_controls.h"

namespace lbox {
namespace {

// The keys of "/" and of the extra "\" of international keyboards: with Ctrl
// they select and deselect everything.
constexpr WPARAM kSelectAllKey = 0xBF, kDeselectAllKey = 0xE2;

bool Ctrl() { return GetKeyState(VK_CONTROL) < 0; }

void MoveTo(LboxState& s, int row, int col, uint16_t kind = kCell) {
    if (!s.rowCount || !s.colCount) return;
    const int firstRow = (s.style & 0x40000) ? 0 : s.titleRows, firstCol = (s.style & 0x80000) ? 0 : s.titleCols;
    if (firstRow >= s.rowCount || firstCol >= s.colCount) return;
    row = std::clamp(row, firstRow, s.rowCount - 1);
    col = std::clamp(col, firstCol, s.colCount - 1);
    if (s.curKind == kind && row == s.curRow && col == s.curCol) return;
    LboxSetCursor(s, static_cast<uint16_t>(row), static_cast<uint16_t>(col), kind);
    Notify(s, GRN_CURSORMOVED);
}

// The next row after the cursor's, wrapping past the last, whose text in the
// cursor column starts with the typed character in either case; the cursor
// row when none does.
uint16_t FindByInitial(LboxState& s, unsigned char typed) {
    const uint16_t start = s.curRow;
    if (start < s.titleRows || s.rowCount - s.titleRows < 2) return start;
    const int wanted = std::toupper(typed);
    uint16_t row = start;
    for (;;) {
        row = row + 1 >= s.rowCount ? s.titleRows : static_cast<uint16_t>(row + 1);
        if (row == start) return start;
        const LboxCell* cell = LboxCellAt(s, row, s.curCol);
        if (cell && cell->text && cell->text[0] && std::toupper(static_cast<unsigned char>(cell->text[0])) == wanted)
            return row;
    }
}

// Each keystroke searches once: letters and digits by their key-down (the
// upper-case letter or the digit), every other printable character by its
// character message.
void TypeAhead(LboxState& s, unsigned char typed) {
    if ((s.style & kEditable) || s.virtualMode || (s.curKind != kCell && s.curKind != kMarker)) return;
    if (Ctrl() || GetKeyState(VK_MENU) < 0) return;
    const uint16_t row = FindByInitial(s, typed);
    if (row != s.curRow) MoveTo(s, row, s.curCol);
}

// Right and Tab go on from the last column to the next row's first column
// the cursor may take; Left and Shift+Tab from the first back to the end of
// the row above. The last cell and the first data row go nowhere.
int FirstCursorCol(const LboxState& s) { return (s.style & 0x80000) ? 0 : s.titleCols; }
int FirstCursorRow(const LboxState& s) { return (s.style & 0x40000) ? 0 : s.titleRows; }

// Where an arrow lands: Tab, Shift+Tab and Shift with an arrow keep a cell
// or strip cursor's kind; a plain Right lands on the strip of a grid with
// strips, a plain Left only from a cell and not in an editable
// cell-selection grid.
uint16_t HorizontalKind(const LboxState& s, bool keepsKind, bool left) {
    if (s.curKind != kCell && s.curKind != kMarker) return kCell;
    if (keepsKind) return s.curKind;
    if (!(s.style & kMarkerStrip)) return kCell;
    const bool editableCells = (s.style & kUnitCells) && (s.style & kEditable);
    return !left || (s.curKind == kCell && !editableCells) ? kMarker : kCell;
}

bool OnCellOrStrip(const LboxState& s) { return s.curKind == kCell || s.curKind == kMarker; }

void StepRight(LboxState& s, int row, int col, bool keepsKind) {
    if (s.curKind == kMarker && !keepsKind) return MoveTo(s, row, col, kCell);  // a strip's plain Right: its cell
    const uint16_t kind = HorizontalKind(s, keepsKind, false);
    if (!OnCellOrStrip(s) || col + 1 < s.colCount) return MoveTo(s, row, col + 1, kind);
    if (row + 1 < s.rowCount) MoveTo(s, row + 1, FirstCursorCol(s), kind);
}

// Where Left and Shift+Tab lead: a plain Left from a cell first to its own
// strip, then one column back, or the end of the row above; the cursor
// itself when there is nowhere to go.
LboxPos LeftTarget(const LboxState& s, int row, int col, bool plainLeft, bool keepsKind) {
    const uint16_t r = uint16_t(row), c = uint16_t(col);
    if (plainLeft && s.curKind == kCell && (s.style & kMarkerStrip) && LboxCanTakeCursor(s, r, c, kMarker))
        return {kMarker, r, c};
    const uint16_t kind = HorizontalKind(s, keepsKind, true);
    if (!OnCellOrStrip(s) || col > FirstCursorCol(s)) return {kind, r, uint16_t(std::max(col - 1, 0))};
    if (row > FirstCursorRow(s)) return {kind, uint16_t(row - 1), uint16_t(s.colCount - 1)};
    return {s.curKind, r, c};
}

// A step back onto a cell being edited puts the caret at the end of its
// text, so that Left goes on through the text from there.
void StepLeft(LboxState& s, const LboxPos& to) {
    const LboxPos from{s.curKind, s.curRow, s.curCol};
    MoveTo(s, to.row, to.col, to.kind);
    const bool moved = s.curKind != from.kind || s.curRow != from.row || s.curCol != from.col;
    if (moved && s.curKind == kCell && s.editWnd) {
        const int length = GetWindowTextLengthA(s.editWnd);
        SendMessageA(s.editWnd, EM_SETSEL, length, length);
    }
}

// With extended selection, Shift never extends onto what cannot be
// selected: Up and Down refuse such a marker strip, Left such a cell or
// strip (Shift+Tab, Right and the page keys make no such test).
bool ShiftRefuses(const LboxState& s, const LboxPos& to) {
    if (!(s.style & kExtendedSel) || GetKeyState(VK_SHIFT) >= 0) return false;
    if (to.row >= s.rowCount || to.col >= s.colCount) return false;
    return !LboxCellSelectable(s, to.row, to.col);
}

// Up and Down keep a marker strip cursor on the strip.
void StepVertically(LboxState& s, int row, int col, int by) {
    const uint16_t kind = s.curKind == kMarker ? kMarker : kCell;
    const int to = row + by;
    if (kind == kMarker && to >= 0 && ShiftRefuses(s, {kind, uint16_t(to), uint16_t(col)})) return;
    MoveTo(s, to, col, kind);
}

bool LetterOrDigit(WPARAM key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

}  // namespace

namespace {

// The arrows on a row header (Up, Down) or a column header (Left, Right)
// move along the headers; from the first one to the corner. False for keys
// the headers leave to the cells.
bool HeaderKey(LboxState& s, WPARAM key) {
    const bool rowHeader = s.curKind == kRowHeader && (key == VK_UP || key == VK_DOWN);
    const bool colHeader = s.curKind == kColHeader && (key == VK_LEFT || key == VK_RIGHT);
    if (!rowHeader && !colHeader) return false;
    const bool back = key == VK_UP || key == VK_LEFT;
    const int at = rowHeader ? s.curRow : s.curCol, count = rowHeader ? s.rowCount : s.colCount;
    const int first = (s.style & (rowHeader ? 0x100000 : 0x200000)) ? 0 : (rowHeader ? s.titleRows : s.titleCols);
    if (back && at <= first) {
        LboxCursorToCorner(s);
        return true;
    }
    const int next = at + (back ? -1 : 1);
    if (next >= count) return true;
    if (rowHeader) ScrollToRow(s, static_cast<uint16_t>(next));
    LboxSetCursor(s, rowHeader ? static_cast<uint16_t>(next) : s.curRow, rowHeader ? s.curCol : static_cast<uint16_t>(next),
                  s.curKind);
    Notify(s, GRN_CURSORMOVED);
    return true;
}

LRESULT HandleKey(LboxState& s, UINT message, WPARAM key) {
    if (message == WM_CHAR && key >= 0x20 && key < 0x100 && !std::isalnum(static_cast<unsigned char>(key)))
        TypeAhead(s, static_cast<unsigned char>(key));
    if (message != WM_KEYDOWN) return 0;
    const int row = s.curKind == kNoPosition ? s.titleRows - 1 : s.curRow;
    const int col = s.curKind == kNoPosition ? s.titleCols : s.curCol;
    const int page = std::max<int>(s.pageRows, 1);
    if (HeaderKey(s, key)) return 0;
    switch (key) {
    case VK_UP: StepVertically(s, row, col, -1); break;
    case VK_DOWN: StepVertically(s, row, col, 1); break;
    case VK_LEFT: {
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        const LboxPos to = LeftTarget(s, row, col, !shift, shift);
        if (!ShiftRefuses(s, to)) StepLeft(s, to);
        break;
    }
    case VK_RIGHT: StepRight(s, row, col, GetKeyState(VK_SHIFT) < 0); break;
    case VK_PRIOR: MoveTo(s, row - page, col); break;
    case VK_NEXT: MoveTo(s, row + page, col); break;
    case VK_HOME: MoveTo(s, Ctrl() ? 0 : row, 0); break;
    case VK_END: MoveTo(s, Ctrl() ? s.rowCount - 1 : row, s.colCount - 1); break;
    case VK_TAB:
        if (GetKeyState(VK_SHIFT) < 0) StepLeft(s, LeftTarget(s, row, col, false, true));
        else StepRight(s, row, col, true);
        break;
    case VK_RETURN: Notify(s, Ctrl() ? GRN_CTRLENTER : GRN_ENTER); break;
    case VK_ESCAPE: Notify(s, GRN_ESCAPE); break;
    case VK_INSERT: Notify(s, 117); break;
    case VK_DELETE: Notify(s, Ctrl() ? 122 : 118); break;
    case VK_F1: Notify(s, 120); break;
    case VK_F10: Notify(s, 108); break;
    case VK_F7:
        if (!(s.style & kExtendedSel) && GetKeyState(VK_MENU) >= 0) MoveTo(s, row - page, col);
        break;
    case VK_F8:
        if (!(s.style & kExtendedSel)) MoveTo(s, row + page, col);
        else if (GetKeyState(VK_SHIFT) < 0 && !Ctrl() && GetKeyState(VK_MENU) >= 0) s.addMode = !s.addMode;
        break;
    case kSelectAllKey:
    case kDeselectAllKey:
        if (Ctrl()) LboxSelectAll(s, key == kSelectAllKey);
        break;
    case VK_SPACE:
    case VK_F9:
        if (GetKeyState(VK_MENU) < 0 || s.curKind == kNoPosition) break;
        if (LboxKeySelect(s, {s.curKind, s.curRow, s.curCol}, GetKeyState(VK_SHIFT) < 0, Ctrl(), true))
            LboxNotifySelection(s, s.curKind);
        break;
    default:
        if (LetterOrDigit(key)) TypeAhead(s, static_cast<unsigned char>(key));
        break;
    }
    return 0;
}

}  // namespace

// Every move of the cursor onto a cell ends in the selection step there.
LRESULT LboxKeyMessage(LboxState& s, UINT message, WPARAM key) {
    const LboxPos before{s.curKind, s.curRow, s.curCol};
    const LRESULT result = HandleKey(s, message, key);
    const bool moved = s.curKind != before.kind || s.curRow != before.row || s.curCol != before.col;
    // Shift+Tab goes back without extending; Home, End and the page keys
    // select as without Ctrl.
    const bool shift = GetKeyState(VK_SHIFT) < 0 && key != VK_TAB;
    const bool ctrl = Ctrl() && key != VK_HOME && key != VK_END && key != VK_PRIOR && key != VK_NEXT;
    // The selection step may turn a strip the cursor cannot hold into its
    // cell (Space too).
    if (moved && s.curKind != kCorner && s.curKind != kNoPosition &&
        LboxKeySelect(s, {s.curKind, s.curRow, s.curCol}, shift, ctrl, false))
        LboxNotifySelection(s, s.curKind);
    return result;
}

}  // namespace lbox
