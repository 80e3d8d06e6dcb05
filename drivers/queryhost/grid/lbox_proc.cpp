// The grid's window class and window procedure.
#include <algorithm>
#include <new>

#include "lbox_state.h"
#include "platform/win_dialogs.h"

namespace lbox {

// Registers the grid's window class and routes what its windows receive to the functions that do
// the work. Creation allocates one state per window and keeps its pointer in the window's extra
// bytes; later messages look it up, and destruction clears the slot before freeing the state.
// Standard Windows messages are dealt with first, and the rest go to a second switch for the
// grid's own messages, which unpacks the parameters and tells whether it knew the message. Unknown
// messages, and those arriving while no state exists, get the default handling. LboxRegister must
// succeed first, as it also supplies the module for the cursors.
GridCursors g_cursors;

namespace {

// Set when LboxRegister succeeds; a later registration replaces it, and grids created from then on
// load from the new module.
HINSTANCE g_cursorModule = nullptr;

// Every creation loads the cursors again: the last load serves all grids.
void LoadCursors() {
    // LoadCursorA hands out shared cursors, so loading again makes no copies and nothing here has
    // to destroy them.
    g_cursors.row = LoadCursorA(g_cursorModule, "RowCursor");
    g_cursors.col = LoadCursorA(g_cursorModule, "ColCursor");
    g_cursors.cell = LoadCursorA(g_cursorModule, "CellCursor");
    g_cursors.size = LoadCursorA(nullptr, IDC_SIZEWE);
}

LRESULT Create(HWND window, const CREATESTRUCTA* create) {
    auto* s = new (std::nothrow) LboxState;
    // Without a state the window cannot work: creation fails.
    if (!s) return -1;
    // Stored before the calls below, so that a message sent to the window during them already
    // finds its state. The class reserves 8 bytes plus a pointer, which covers a pointer at offset
    // 4.
    SetWindowLongPtrA(window, 4, reinterpret_cast<LONG_PTR>(s));
    s->cells.assign(kCellCapacity, LboxCell{nullptr, 0});
    s->hwnd = window;
    // This is the outer size asked for; WM_SIZE puts in the client size where the two differ, as
    // with a border.
    s->clientHeight = create ? create->cy : 0;
    s->clientWidth = create ? create->cx : 0;
    HDC dc = GetDC(window);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(window, dc);
    // A font 16 pixels high gives rows of 19; if the metrics cannot be read, tm stays zero and the
    // height is 3.
    s->rowHeight = tm.tmHeight + 3;
    LoadCursors();
    s->frameColor = GetSysColor(COLOR_WINDOWFRAME);
    s->bkColor = GetSysColor(COLOR_WINDOW);
    s->textColor = GetSysColor(COLOR_WINDOWTEXT);
    s->selBkColor = GetSysColor(COLOR_HIGHLIGHT);
    s->selTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    s->headerTextColor = GetSysColor(COLOR_BTNTEXT);
    s->editBkBrush = CreateSolidBrush(s->bkColor);
    LboxRelayout(*s);
    return 0;
}

LRESULT Destroy(HWND window, LboxState* s) {
    if (!s) return 0;
    if (s->editWnd) {
        // Committed while the control still exists, since its text goes with it.
        LboxCommitEdit(*s);
        DestroyWindow(s->editWnd);
        s->editWnd = nullptr;
    }
    if (s->vScrollWnd) DestroyWindow(s->vScrollWnd);
    if (s->hScrollWnd) DestroyWindow(s->hScrollWnd);
    if (s->editBkBrush) DeleteObject(s->editBkBrush);
    // WM_NCDESTROY still follows WM_DESTROY; with the slot at zero it goes to DefWindowProcA
    // instead of reaching freed memory.
    SetWindowLongPtrA(window, 4, 0);
    delete s;
    return 0;
}

// A zero parameter becomes a null pointer; the cases below that fill or read a record themselves
// test for it.
template <typename T>
T* Record(LPARAM lParam) {
    return reinterpret_cast<T*>(lParam);
}

// Zero is a valid answer to many of these messages, so the result alone cannot show that one was
// unknown; handled does, and the caller ignores the result when it is false.
LRESULT PrivateMessage(LboxState& s, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    const auto first = static_cast<uint16_t>(LOWORD(wParam));
    switch (message) {
    case LBM_SETSTYLE: return SetStyle(s, static_cast<uint32_t>(lParam));
    // The answer can differ from the stored style: with kAddModeAlways set, kExtendedSel is masked
    // out of it.
    case LBM_GETSTYLE: return (s.style & kAddModeAlways) ? (s.style & ~kExtendedSel) : s.style;
    case LBM_SETCOLUMNRUN: return SetColumnRun(s, first, Record<const LboxColumnInfo>(lParam));
    case LBM_SETCOLUMNLIST: return SetColumnList(s, first, Record<const LboxColumnInfo>(lParam));
    case LBM_SETHSCROLLSTEP: s.hScrollStep = LOWORD(lParam); return 1;
    case LBM_SETZONESTYLES: {
        const uint16_t v = LOWORD(lParam);
        if (v != 1 && v != 2 && v != 4 && v != 8) return 0;
        // Bits 0 to 3 of wParam pick the zones: wParam 5 with value 2 sets zones 0 and 2 and
        // leaves 1 and 3 alone.
        for (int i = 0; i < 4; ++i)
            if (wParam & (1u << i)) s.zoneStyles[i] = v;
        return 1;
    }
    case LBM_SETROWRUN: return SetRowRun(s, LOWORD(wParam), Record<const LboxRowInfo>(lParam));
    case LBM_SETROWLIST: return SetRowList(s, LOWORD(wParam), Record<const LboxRowInfo>(lParam));
    case LBM_GETROWINFO: return GetRowInfo(s, LOWORD(wParam), Record<LboxRowInfo>(lParam));
    case LBM_SETSIZE: return SetSize(s, Record<const LboxSize>(lParam));
    case LBM_SETTITLECOUNTS: return SetTitleCounts(s, Record<const LboxSize>(lParam));
    case LBM_GETPAGEMETRICS:
        if (auto* out = Record<LboxPageMetrics>(lParam))
            *out = {s.visibleRows, s.pageRows, s.pageCols, s.topRow, s.bottomRow, s.leftCol, s.rightCol};
        return 1;
    case LBM_GETSIZE:
        if (auto* out = Record<LboxSize>(lParam)) *out = {s.rowCount, s.colCount};
        // The capacity is returned even when no record was passed.
        return s.cellCapacity;
    case LBM_SETFRAME: return SetFrame(s, Record<const LboxFrame>(lParam));
    case LBM_GETFRAME:
        if (auto* out = Record<LboxFrame>(lParam))
            *out = {static_cast<int16_t>(s.borderWidth), static_cast<int32_t>(s.frameColor),
                    static_cast<int32_t>(s.bkColor), s.editBkColor};
        return 1;
    case LBM_GETCOLUMNINFO: return GetColumnInfo(s, first, Record<LboxColumnInfo>(lParam));
    case LBM_SETHEADERMETRICS: {
        const auto* m = Record<const LboxHeaderMetrics>(lParam);
        if (!m) return 0;
        s.colHeaderHeight = m->colHeaderHeight;
        s.rowHeaderWidth = m->rowHeaderWidth;
        // Unlike the two sizes, which are always taken, the colour can be left as it is or put
        // back to the system's.
        if (m->headerTextColor != kUnchangedColor)
            s.headerTextColor = m->headerTextColor == kDefaultColor ? GetSysColor(COLOR_BTNTEXT) : m->headerTextColor;
        LboxRelayout(s);
        Repaint(s);
        return 1;
    }
    case LBM_GETHEADERMETRICS:
        if (auto* out = Record<LboxHeaderMetrics>(lParam))
            *out = {s.colHeaderHeight, s.rowHeaderWidth, static_cast<int32_t>(s.headerTextColor)};
        return 1;
    case LBM_DELETEROW: return DeleteRow(s, first);
    case LBM_INSERTROW: return InsertRow(s, Record<const LboxRowInsert>(lParam));
    case LBM_CLEARROWS: return ClearRows(s);
    case LBM_DELETECOLUMN: return DeleteColumn(s, first);
    case LBM_INSERTCOLUMN: return InsertColumn(s, Record<const LboxColumnInsert>(lParam));
    case LBM_SETROWTEXTS: return SetRowTexts(s, first, Record<const char* const>(lParam));
    case LBM_SETCOLUMNTEXTS: return SetColumnTexts(s, first, Record<const char* const>(lParam));
    case LBM_SETCELLTEXT: return SetCellText(s, Record<const LboxCellText>(lParam));
    case LBM_GETCELLTEXT: return GetCellText(s, Record<LboxCellText>(lParam));
    case LBM_GETEDITTEXT: return GetEditText(s, wParam != 0, Record<LboxCellText>(lParam));
    case LBM_SETCURSOR: return SetCursorChecked(s, Record<const LboxPos>(lParam));
    case LBM_GETCURSOR:
        if (auto* out = Record<LboxPos>(lParam)) *out = {static_cast<uint16_t>(s.curKind & 0xFF), s.curRow, s.curCol};
        return 1;
    case LBM_GETLASTMOUSE:
        if (auto* out = Record<LboxPos>(lParam))
            *out = {static_cast<uint16_t>(s.lastMouse.kind & 0xFF), s.lastMouse.row, s.lastMouse.col};
        return 1;
    case LBM_COMMITEDIT: return LboxCommitEdit(s) ? 1 : 0;
    case LBM_GETRESIZEINFO: {
        auto* out = Record<LboxResizeInfo>(lParam);
        // LboxEndResize leaves resizeCol in place, so the owner can still ask for the new width
        // while handling notification 130. The column may have gone since, hence the range test.
        if (!out || s.resizeCol >= s.colCount) return 0;
        *out = {s.resizeCol, s.columns[s.resizeCol].width};
        return 1;
    }
    case LBM_SELECTITEM: return SelectItem(s, Record<const LboxSelRequest>(lParam));
    case LBM_COUNTSELECTED: return CountSelected(s, wParam);
    case LBM_SETCURSORPENDING: return SetCursorPending(s, Record<const LboxPos>(lParam));
    case LBM_SETEDITSEL: return SetEditSelection(s, Record<const LboxEditSel>(lParam));
    case LBM_GETEDITSEL: return GetEditSelection(s, Record<LboxEditSel>(lParam));
    case LBM_CLIPBOARD: return ClipboardCommand(s, wParam);
    case LBM_GETCLIPBOARDABILITIES: return ClipboardAbilities(s);
    case LBM_SELECTBLOCK: return SelectBlock(s, Record<const LboxSelRequest>(lParam));
    case LBM_SELECTLIST: return SelectList(s, LOWORD(wParam), Record<const LboxSelRequest>(lParam));
    case LBM_LISTSELECTED: return ListSelected(s, wParam, reinterpret_cast<void*>(lParam));
    case LBM_GETNEXTSELECTED: return NextSelected(s, Record<const LboxNextRequest>(lParam));
    case LBM_SETREDRAW:
        s.redraw = wParam != 0;
        if (s.redraw) Repaint(s);
        return 1;
    case LBM_SETVIRTUAL: LboxSetVirtual(s, wParam != 0); return 1;
    case LBM_GETFETCHREQUEST:
        // The caller's buffer must have room for four 16-bit values.
        if (auto* out = Record<uint16_t>(lParam)) std::copy(s.fetchRequest, s.fetchRequest + 4, out);
        return 1;
    case LBM_LOADCELLS: return LboxLoadCells(s, first, Record<const LboxCellLoad>(lParam));
    case LBM_REFRESH: return LboxRefresh(s, Record<const LboxRefreshRequest>(lParam));
    case LBM_GETSCROLLTRACK: return LboxGetScrollTrack(s, Record<uint16_t>(lParam));
    case LBM_SETVIEWORIGIN: return LboxSetViewOrigin(s, Record<const LboxOrigin>(lParam));
    case LBM_SETEDITOPTIONS: s.editOptions = first; return 1;
    case LBM_SETROWTITLES: return SetTitles(s, Record<const LboxTitles>(lParam), true);
    case LBM_SETCOLUMNTITLES: return SetTitles(s, Record<const LboxTitles>(lParam), false);
    case LBM_SETCORNERTEXT: s.cornerText = Record<const char>(lParam); Repaint(s); return 1;
    case LBM_GETFIXEDVALUE: return 0x10032;
    case LBM_GETCHILDWINDOWS:
        if (auto* out = Record<HWND>(lParam)) out[0] = s.editWnd, out[1] = s.vScrollWnd, out[2] = s.hScrollWnd;
        return 1;
    case LBM_NOOP: return 1;
    case LBM_SETCELLCOLORS: return SetCellColors(s, Record<const LboxCellColors>(lParam));
    case LBM_GETCELLCOLORS: return GetCellColors(s, Record<LboxCellColors>(lParam));
    // The last value is what remains of hOffset after the width from the held window's first
    // column to leftCol: an offset of 130 and a width of 100 give 30.
    case LBM_GETVIEWORIGIN:
        if (auto* out = Record<LboxOrigin>(lParam))
            *out = {1, s.topRow, s.leftCol, 0,
                    static_cast<uint16_t>(s.hOffset - ColumnsWidth(s, HeldWindow(s).firstCol, s.leftCol))};
        return 1;
    default: handled = false; return 0;
    }
}

LRESULT CALLBACK LboxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    message &= 0xFFFF;
    if (message == WM_CREATE) return Create(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    LboxState* s = StateOf(window);
    if (!s) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY: return Destroy(window, s);
    case WM_SIZE:
        // Only a restored size that differs from the stored one causes a new layout; minimizing,
        // which reports an empty client area, leaves the old one standing.
        if (wParam != SIZE_RESTORED || (LOWORD(lParam) == s->clientWidth && HIWORD(lParam) == s->clientHeight))
            return 0;
        s->clientWidth = LOWORD(lParam);
        s->clientHeight = HIWORD(lParam);
        // No Repaint is needed here: the class styles CS_HREDRAW and CS_VREDRAW invalidate the
        // whole window when its size changes.
        LboxRelayout(*s);
        return 1;
    case WM_SETFOCUS:
        // The flag stays set while the focus is in the edit control, so the owner is not notified
        // again when it comes back from there.
        if (!s->hasFocus) {
            s->hasFocus = true;
            Notify(*s, GRN_SETFOCUS);
        }
        LboxApplyPendingCursor(*s);
        if (s->editWnd) SetFocus(s->editWnd);
        return 0;
    case WM_KILLFOCUS:
        // wParam is the window that gets the focus. A move into the grid's own edit control does
        // not count as a loss. The second test covers a null wParam with no edit control, where
        // the two would compare equal.
        if (reinterpret_cast<HWND>(wParam) != s->editWnd || !s->editWnd) {
            LboxReport(*s);
            s->hasFocus = false;
            Notify(*s, GRN_KILLFOCUS);
        }
        return 0;
    case WM_VSCROLL:
    // The codes of Windows itself end at 8 (SB_ENDSCROLL) and pass a position of only 16 bits; the
    // grid's own can pass a full int.
    case WM_HSCROLL: {
        // The grid's own codes 9 to 13 carry their argument in the second parameter.
        const int code = LOWORD(wParam), argument = code >= 9 ? static_cast<int>(lParam) : HIWORD(wParam);
        return message == WM_VSCROLL ? LboxVScroll(*s, code, argument) : LboxHScroll(*s, code, argument);
    }
    // Unlike LBM_SETREDRAW, this does not repaint when drawing is turned on again.
    case WM_SETREDRAW: s->redraw = wParam != 0; return 1;
    case WM_PAINT: return LboxPaint(*s);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN: return LboxKeyMessage(*s, message, wParam);
    case WM_COMMAND:
        // A menu command has a zero lParam, which would match a missing edit control without the
        // first test.
        if (s->editWnd && reinterpret_cast<HWND>(lParam) == s->editWnd) LboxEditNotify(*s, HIWORD(wParam));
        return 0;
    // Inside a dialog this leaves arrows and characters to the grid, while Tab still moves between
    // controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_TIMER: return LboxTimer(*s, wParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        // The coordinates are signed: during a captured drag the mouse can be left of or above the
        // window, and 0xFFFB must arrive as -5, not 65531.
        return LboxMouseMessage(*s, message, wParam, static_cast<int16_t>(LOWORD(lParam)),
                                static_cast<int16_t>(HIWORD(lParam)));
    default: break;
    }
    bool handled = false;
    const LRESULT result = PrivateMessage(*s, message, wParam, lParam, handled);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Returns zero when registration fails, for instance because the module has already registered
// that name; the cursor module then stays as it was. A null name stands for "LBOX".
ATOM LboxRegister(HINSTANCE instance, const char* className) {
    WNDCLASSA wc{};
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all; CS_GLOBALCLASS lets other modules
    // of the process create grids.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LboxWndProc;
    wc.cbWndExtra = 8 + sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = className ? className : "LBOX";
    const ATOM atom = RegisterClassA(&wc);
    if (atom) g_cursorModule = instance;
    return atom;
}

}  // namespace lbox
