// The cursor, the focus and the in-place edit control of the cursor cell.
#include <cstring>

#include "lbox_state.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"

namespace lbox {
namespace {

// Keeps at most one child edit control, laid over the cursor cell, and keeps cursor, focus and
// edit text in step. Cursor moves end in LboxSetCursor, which commits and destroys the old
// control, stores the position, scrolls to it and opens a new control if the cell is editable. The
// control is subclassed, so EditProc sees its messages first and passes navigation keys to the
// grid. Changes and focus moves reach the parent synchronously through Notify. While the grid
// lacks the focus, a requested cursor is only stored; LboxApplyPendingCursor posts it back once
// the focus arrives.
constexpr char kEditProcProperty[] = "LboxEditProc";

WNDPROC OldEditProc(HWND edit) { return reinterpret_cast<WNDPROC>(GetPropA(edit, kEditProcProperty)); }

// Ctrl+Space while editing runs the selection step on the cursor cell's
// strip; the cursor goes onto the strip when the strip may hold it.
LRESULT CtrlSpaceOnStrip(LboxState& s) {
    // Copied up front, so the strip stays that of the starting cell even if the calls below change
    // the cursor.
    const uint16_t row = s.curRow, col = s.curCol;
    if (s.curKind != kCell) return 0;
    if (LboxKeySelect(s, {kMarker, row, col}, false, true, true)) LboxNotifySelection(s, kMarker);
    if (s.curKind == kCell && LboxCanTakeCursor(s, row, col, kMarker)) {
        // The kind is no longer kCell, so this commits and destroys the edit control whose message
        // is being handled; the caller must return without using it again.
        LboxSetCursor(s, row, col, kMarker);
        Notify(s, GRN_CURSORMOVED);
    }
    return 0;
}

// The edit control hands the grid's keys to the grid and tells it when the
// focus leaves both.
LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before anything else: a handler below can end in DropEdit, which removes the property.
    const WNDPROC old = OldEditProc(edit);
    HWND grid = GetParent(edit);
    LboxState* s = StateOf(grid);
    if (s && (message == WM_KEYDOWN || message == WM_CHAR)) {
        const bool gridKey = message == WM_KEYDOWN
                                 ? (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT ||
                                    wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_TAB || wParam == VK_F1 ||
                                    wParam == VK_F10)
                                 : (wParam == '\r' || wParam == 27 || wParam == '\t');
        // The grid acts on the key press; the character that follows Return, Escape or Tab is
        // swallowed, as a single-line edit control would beep at it.
        if (gridKey) return message == WM_KEYDOWN ? LboxKeyMessage(*s, message, wParam) : 0;
        if (message == WM_KEYDOWN && wParam == VK_SPACE && GetKeyState(VK_CONTROL) < 0 && (s->style & kMarkerStrip))
            return CtrlSpaceOnStrip(*s);
        // Left and Right leave the cell only from the ends of its text, and
        // only on a fresh press without Shift: a held key stops at the end,
        // Shift extends the text's own selection.
        const bool repeated = (lParam & (LPARAM{1} << 30)) != 0;
        if (message == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT) && !repeated &&
            GetKeyState(VK_SHIFT) >= 0) {
            DWORD start = 0, end = 0;
            SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            const DWORD length = static_cast<DWORD>(GetWindowTextLengthA(edit));
            // With "abc", Right leaves only with the caret at 3 and Left only at 0; in an empty
            // text both leave at once. A selection keeps the key in the control.
            if (start == end && (wParam == VK_LEFT ? start == 0 : end == length))
                return LboxKeyMessage(*s, message, wParam);
        }
    }
    // wParam is the window gaining the focus. A move from the control to its own grid is no loss,
    // so the parent hears nothing.
    if (s && message == WM_KILLFOCUS && reinterpret_cast<HWND>(wParam) != grid) {
        LboxReport(*s);
        s->hasFocus = false;
        Notify(*s, GRN_KILLFOCUS);
    }
    // When the focus comes from the grid itself, hasFocus is already set and the parent is not
    // told twice.
    if (s && message == WM_SETFOCUS && !s->hasFocus) {
        s->hasFocus = true;
        Notify(*s, GRN_SETFOCUS);
        LboxApplyPendingCursor(*s);
    }
    if (s && message == WM_RBUTTONDOWN) Notify(*s, GRN_RIGHTBUTTON);
    if (s && message == WM_LBUTTONDBLCLK) {
        s->lastMouse = {kCell, s->curRow, s->curCol};
        Notify(*s, GRN_DOUBLECLICK);
    }
    return CallWindowProcA(old, edit, message, wParam, lParam);
}

// The range tests come before CellFormat, so it is never asked about a cell outside the grid.
bool CellEditable(const LboxState& s, uint16_t row, uint16_t col) {
    return (s.style & kEditable) && row < s.rowCount && col < s.colCount && !(CellFormat(s, row, col) & kReadOnly);
}

// Order matters. The commit runs while editWnd is still set, so the parent can read the text.
// Clearing editWnd then makes a nested call return at once. The old procedure goes back before the
// property holding it is removed, so messages from SetFocus and DestroyWindow bypass EditProc.
void DropEdit(LboxState& s) {
    if (!s.editWnd) return;
    LboxCommitEdit(s);
    HWND edit = s.editWnd;
    s.editWnd = nullptr;
    const bool hadFocus = GetFocus() == edit;
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldEditProc(edit)));
    RemovePropA(edit, kEditProcProperty);
    if (hadFocus) SetFocus(s.hwnd);
    DestroyWindow(edit);
}

void OpenEdit(LboxState& s) {
    RECT r;
    // Without a rectangle for the cell there is no edit control, though the cursor stays on the
    // cell.
    if (!CellRect(s, s.curRow, s.curCol, r)) return;
    s.editRow = s.curRow;
    s.editCol = s.curCol;
    // One pixel is left free on each side: a cell 100 by 20 gets a control 98 by 18.
    HWND edit = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, r.left + 1, r.top + 1,
                                r.right - r.left - 2, r.bottom - r.top - 2, s.hwnd, nullptr, nullptr, nullptr);
    if (!edit) return;
    // The property must exist before EditProc is installed, which looks up the old procedure on
    // every message.
    SetPropA(edit, kEditProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrA(edit, GWLP_WNDPROC)));
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc));
    // This limits what the user enters, not SetWindowTextA, so a longer cell text still loads
    // whole.
    SendMessageA(edit, EM_LIMITTEXT, s.columns[s.curCol].textLimit, 0);
    const LboxCell* cell = LboxCellAt(s, s.curRow, s.curCol);
    // Setting the text raises EN_CHANGE; the flag makes LboxEditNotify ignore it, so loading does
    // not count as a user's change.
    s.editLoading = true;
    SetWindowTextA(edit, cell && cell->text ? cell->text : "");
    s.editLoading = false;
    s.editChanged = false;
    const int length = GetWindowTextLengthA(edit);
    // Bit 0x4 selects the whole text and wins over 0x2, which puts the caret at the end; with
    // neither it stands at the start.
    if (s.editOptions & 0x4) SendMessageA(edit, EM_SETSEL, 0, length);
    else if (s.editOptions & 0x2) SendMessageA(edit, EM_SETSEL, length, length);
    else SendMessageA(edit, EM_SETSEL, 0, 0);
    s.editWnd = edit;
    if (s.hasFocus) SetFocus(edit);
}

}  // namespace

void Notify(LboxState& s, WORD code) {
    HWND parent = GetParent(s.hwnd);
    if (!parent) return;
    // Notifications nest when the parent calls back into the grid; restoring the outer code keeps
    // tests such as Fetch's check for GRN_FETCH right afterwards.
    const uint16_t previous = s.notifyCode;
    s.notifyCode = code;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(s.hwnd), code), reinterpret_cast<LPARAM>(s.hwnd));
    s.notifyCode = previous;
}

// A changed text is reported; the parent reads it with LBM_GETEDITTEXT.
bool LboxCommitEdit(LboxState& s) {
    if (!s.editWnd) return false;
    if (s.editChanged) {
        // Cleared before the parent is told, so a commit nested in the notification does not
        // report the same text again.
        s.editChanged = false;
        Notify(s, GRN_EDITCOMMIT);
    }
    // True means an edit control was open, not that its text had changed.
    return true;
}

void LboxEditNotify(LboxState& s, WORD code) {
    if (s.editLoading) return;
    if (code == EN_MAXTEXT) return Notify(s, GRN_EDITLIMIT);
    if (code != EN_CHANGE) return;
    // Taken before the flag is set. Typing two letters sends EDITCHANGE, EDITFIRSTCHANGE,
    // EDITCHANGE; after a commit the next change is a first one again.
    const bool first = !s.editChanged;
    s.editChanged = true;
    Notify(s, GRN_EDITCHANGE);
    if (first) Notify(s, GRN_EDITFIRSTCHANGE);
}

LRESULT GetEditText(LboxState& s, bool copy, LboxCellText* request) {
    if (!request) return 0;
    // The cell is filled in even without an edit control; it is then the one last edited.
    request->row = s.editRow;
    request->col = s.editCol;
    if (!s.editWnd) return 0;
    const int length = GetWindowTextLengthA(s.editWnd);
    // The caller's buffer must hold the text and its terminator: 6 bytes for 5 characters. Calling
    // without copy gives the length beforehand.
    if (copy && request->text) GetWindowTextA(s.editWnd, request->text, length + 1);
    return length;
}

void LboxSetCursor(LboxState& s, uint16_t row, uint16_t col, uint16_t kind) {
    if (s.cursorPending) {
        s.curRow = row;
        s.curCol = col;
        s.curKind = kind;
        return;
    }
    // Setting the cursor to the cell being edited keeps the control, with its uncommitted text and
    // caret.
    const bool same = s.editWnd && kind == kCell && row == s.editRow && col == s.editCol;
    if (!same) DropEdit(s);
    RECT old;
    if (CellRect(s, s.curRow, s.curCol, old)) InvalidateRect(s.hwnd, &old, FALSE);
    s.curRow = row;
    s.curCol = col;
    s.curKind = kind;
    if (kind == kCell) {
        // Scrolling comes before OpenEdit, which places the control by the cell's rectangle at
        // that moment.
        ScrollToRow(s, row);
        ScrollToCol(s, col);
    }
    if (kind == kCell && !same && CellEditable(s, row, col)) OpenEdit(s);
    RepaintCell(s, row, col);
}

LRESULT SetCursorChecked(LboxState& s, const LboxPos* pos) {
    if (!pos) return 0;
    LboxPos p = *pos;
    // Kind 32 names a row and 64 a column; they become the cell in column 0 or row 0. The title
    // checks still apply: with one title column, row 5 becomes cell (5, 0) and is refused without
    // style 0x80000.
    if (p.kind == 32) p = {kCell, p.row, 0};
    if (p.kind == 64) p = {kCell, 0, p.col};
    if (s.rowCount && p.row >= s.rowCount) return 0;
    if (s.colCount && p.col >= s.colCount) return 0;
    if (p.kind != kColHeader && p.row < s.titleRows && !(s.style & 0x40000)) return 0;
    if (p.kind != kRowHeader && p.col < s.titleCols && !(s.style & 0x80000)) return 0;
    if (p.kind == kRowHeader && (!(s.style & kRowHeaders) || (p.row < s.titleRows && !(s.style & 0x100000)))) return 0;
    if (p.kind == kColHeader && (!(s.style & kColHeaders) || (p.col < s.titleCols && !(s.style & 0x200000)))) return 0;
    if (p.kind != kCell && p.kind != kMarker && p.kind != kRowHeader && p.kind != kColHeader && p.kind != kCorner &&
        p.kind != kNoPosition)
        return 0;
    // The range checks above let a zero count pass; an empty grid is refused here, even for
    // kNoPosition.
    if (!s.rowCount || !s.colCount) return 0;
    // Single selection selects where the cursor goes; an editing cursor in
    // extended selection drops the selection as a click there would.
    if ((s.style & kSingleSel) && (p.kind == kCell || p.kind == kMarker)) LboxClickSelect(s, p.row, p.col, false, false);
    else if ((s.style & kSingleSel) && p.kind != kNoPosition) LboxHeaderClickSelect(s, p, false, false);
    else if (p.kind == kCell && (s.style & kExtendedSel) && (s.style & kEditable)) LboxEditCellClick(s, p.row, p.col);
    LboxSetCursor(s, p.row, p.col, p.kind);
    return 1;
}

// Without the focus the cursor only waits: the edit control of another cell
// is committed and dropped now, the new one comes with the focus.
LRESULT SetCursorPending(LboxState& s, const LboxPos* pos) {
    if (!pos) return 0;
    if (s.hasFocus) return SetCursorChecked(s, pos);
    LboxPos p = *pos;
    if (p.kind == 32) p = {kCell, p.row, 0};
    if (p.kind == 64) p = {kCell, 0, p.col};
    if (s.editWnd && (p.row != s.editRow || p.col != s.editCol)) {
        // The new position is stored before the commit, while editRow and editCol still name the
        // cell whose text the parent reads.
        s.curRow = p.row;
        s.curCol = p.col;
        s.curKind = p.kind;
        DropEdit(s);
        Notify(s, GRN_CURSORMOVED);
    }
    s.cursorPending = true;
    // A selection asked for with an earlier waiting cursor must not carry over to this one.
    s.pendingEditSel = {0, 0};
    s.curRow = p.row;
    s.curCol = p.col;
    s.curKind = p.kind;
    return 1;
}

// The waiting cursor goes through every check of LBM_SETCURSOR once the
// grid has the focus, and its edit selection follows.
void LboxApplyPendingCursor(LboxState& s) {
    if (!s.cursorPending) return;
    // Posted messages are handled after this returns, so their pointers must lead to fields of s,
    // not to locals.
    s.savedCursor = {s.curKind, s.curRow, s.curCol};
    s.curKind = kNoPosition;
    // Must be cleared before the posted request is handled, or LboxSetCursor would merely store
    // the position again.
    s.cursorPending = false;
    PostMessageA(s.hwnd, LBM_SETCURSOR, 0, reinterpret_cast<LPARAM>(&s.savedCursor));
    // Posted second, so the edit control is open by the time its selection is set.
    PostMessageA(s.hwnd, LBM_SETEDITSEL, 0, reinterpret_cast<LPARAM>(&s.pendingEditSel));
}

LRESULT SetEditSelection(LboxState& s, const LboxEditSel* request) {
    if (!request) return 0;
    // While a cursor waits, the selection waits with it, even if a control is open.
    if (s.cursorPending) s.pendingEditSel = *request;
    else if (s.editWnd) SendMessageA(s.editWnd, EM_SETSEL, request->start, request->end);
    return 0;
}

LRESULT GetEditSelection(const LboxState& s, LboxEditSel* out) {
    if (!out) return 0;
    DWORD start = 0, end = 0;
    if (s.editWnd) SendMessageA(s.editWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    *out = {static_cast<uint16_t>(start), static_cast<uint16_t>(end)};
    return 1;
}

LRESULT ClipboardCommand(LboxState& s, WPARAM command) {
    const UINT forEdit = command == 1 ? WM_CUT : command == 2 ? WM_COPY : command == 4 ? WM_PASTE : 0;
    if (forEdit) {
        if (!s.editWnd) return 0;
        SendMessageA(s.editWnd, forEdit, 0, 0);
        return 1;
    }
    if (command != 8) return 0;
    if (OpenClipboard(s.hwnd)) {
        EmptyClipboard();
        CloseClipboard();
    }
    return 1;
}

// Cut, copy, paste and empty (1, 2, 4, 8) as the edit control allows them.
LRESULT ClipboardAbilities(const LboxState& s) {
    if (!(s.style & kEditable) || s.curKind != kCell || !s.editWnd) return 8;
    LboxEditSel sel{};
    GetEditSelection(s, &sel);
    // 15 is all four bits; 12 is paste and empty, since with no text selected there is nothing to
    // cut or copy.
    return sel.start != sel.end ? 15 : 12;
}

}  // namespace lbox
