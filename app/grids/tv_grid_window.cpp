// The window class "tvGrid": registration, creation and the message
// interface of the control.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "tv_grid.h"
#include "tv_grid_pane.h"

namespace tvgrid {
namespace {

// An inch has 1440 twips, so 96 dpi gives 15 and 120 dpi gives 12. Without a usable resolution the
// result is that of 96 dpi.
int ScreenTwipsPerPixel(HWND window) {
    HDC dc = GetDC(window);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(window, dc);
    return dpi > 0 ? std::max(1, 1440 / dpi) : 15;
}

// The low word holds the size in points, at least 1; in the high word bit 0 makes the font bold
// and bit 1 italic. The caller owns the font returned.
HFONT MakeFont(HWND window, LPARAM sizeAndStyle) {
    const int points = std::max(1, static_cast<int>(LOWORD(static_cast<DWORD>(sizeAndStyle))));
    const WORD bits = HIWORD(static_cast<DWORD>(sizeAndStyle));
    HDC dc = GetDC(window);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(window, dc);
    // A negative height asks for character height rather than cell height, and 36 rounds to the
    // nearest pixel: 8 points at 96 dpi give (768 + 36) / 72 = 11.
    return CreateFontA(-(points * dpi + 36) / 72, 0, 0, 0, (bits & 0x0001) ? FW_BOLD : FW_NORMAL, (bits & 0x0002) ? 1 : 0,
                       0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
}

void Redraw(Pane& p) { InvalidateRect(p.window, nullptr, TRUE); }

// A move by a message. An open editor stays with its cell: a parent
// moves away and back to write other cells of the row being typed in.
LRESULT MoveTo(Pane& p, int c, int r, bool quiet) {
    p.model.column = c;
    p.model.row = r;
    // A quiet move changes the model alone, so a parent can visit other cells without scrolling or
    // repainting.
    if (!quiet) {
        p.ScrollIntoView(c, r);
        Redraw(p);
    }
    return 1;
}

// Both a query and a move: -1 and -2 return the current index, or -1 if it is out of range. A
// valid index moves there and returns 1, quietly if lParam is 1; another index changes nothing and
// returns the current one.
LRESULT CurrentIndex(Pane& p, bool column, WPARAM wParam, LPARAM lParam) {
    const int index = static_cast<int>(wParam);
    const int current = column ? p.model.column : p.model.row;
    const int count = column ? p.model.Columns() : p.model.Rows();
    if (index == -1 || index == -2) return current >= 0 && current < count ? current : -1;
    if (index < 0 || index >= count) return current;
    return column ? MoveTo(p, index, p.model.row, lParam == 1) : MoveTo(p, p.model.column, index, lParam == 1);
}

LRESULT AddColumn(Pane& p, WPARAM wParam, const char* title) {
    int pixels = static_cast<int>(wParam & 0xFFFF);
    // 0xFFFF asks for the width left over. With a client width of 400, 15 twips per pixel, a row
    // header of 30 and one column of 1500 twips, w is 1470 or 98 pixels, leaving 400 - 98 - 30 -
    // 20 = 252.
    if (pixels == 0xFFFF) {
        RECT client{};
        GetClientRect(p.window, &client);
        int w = 0;
        for (int c = 0; c < p.model.Columns(); ++c) w += p.model.ColumnAt(c).widthTwips - 2 * p.twipsPerPixel;
        pixels = w == 0 ? client.right - 22 : client.right - w / p.twipsPerPixel - p.RowHeaderWidth() - 20;
        pixels = std::max(pixels, 0);
    }
    Column column;
    column.title = title ? title : "";
    column.widthTwips = pixels * p.twipsPerPixel;
    p.model.AddColumn(std::move(column));
    // The new column becomes current, so messages that act on the current column, such as those
    // for its text limit or read-only state, apply to it next.
    MoveTo(p, p.model.Columns() - 1, 0, true);
    Redraw(p);
    return 1;
}

// A negative position appends. A nonzero height, in pixels, replaces the height the pane keeps for
// its rows, not just that of the new one; zero leaves it alone.
LRESULT AddRow(Pane& p, WPARAM height, int at) {
    if (height) p.rowHeightTwips = static_cast<int>(height & 0xFFFF) * p.twipsPerPixel;
    const int row = p.model.InsertRow(at);
    p.model.row = row;
    // The open editor follows its row when one goes in at or above it: inserting at 2 moves an
    // editor from row 3 to row 4. An appended row shifts nothing.
    if (p.activeEditor && p.editRow >= row && at >= 0) ++p.editRow;
    Redraw(p);
    return 1;
}

// -1: every row of the selection; otherwise the current row.
LRESULT DeleteRows(Pane& p, WPARAM which) {
    if (!p.model.HasRow(p.model.row)) return 1;
    int first = p.model.row, last = p.model.row;
    // Read before DropSelection below, which would reduce the range to the current row.
    if (static_cast<int>(which) == -1) SelectedRows(p, &first, &last);
    DropSelection(p);
    CancelDrag(p);
    // An editor inside the range is closed while its row still exists; one outside it stays open.
    if (p.activeEditor && p.editRow >= first && p.editRow <= last) CloseEditor(p);
    // From the bottom up, so that the indices still to be deleted don't shift.
    for (int r = last; r >= first; --r) p.model.DeleteRow(r);
    // Deleting rows 2 to 4 moves an editor from row 6 to row 3.
    if (p.activeEditor && p.editRow > last) p.editRow -= last - first + 1;
    // The row that followed the deleted ones becomes current, or the last row if none did: of 5
    // rows, deleting 3 and 4 leaves row 2 current. An emptied grid gets 0.
    p.model.row = first;
    if (p.model.row >= p.model.Rows()) p.model.row = std::max(0, p.model.Rows() - 1);
    p.firstRow = std::min(p.firstRow, std::max(0, p.model.Rows() - 1));
    Redraw(p);
    return 1;
}

LRESULT Clear(Pane& p, bool columnsToo) {
    // The editor and the drag end first, while the cells they refer to are still there.
    CloseEditor(p);
    CancelDrag(p);
    DropSelection(p);
    p.tipColumn = p.tipRow = -1;
    p.model.ClearRows();
    if (columnsToo) {
        // The editor windows are hidden before ClearColumns, because the loop needs the handles
        // the columns hold.
        for (int c = 0; c < p.model.Columns(); ++c)
            if (HWND e = p.model.ColumnAt(c).editor) ShowWindow(e, SW_HIDE);
        p.model.ClearColumns();
    }
    p.model.column = p.model.row = 0;
    p.firstColumn = p.firstRow = 0;
    Redraw(p);
    return 1;
}

LRESULT SetCurrentText(Pane& p, const char* text) {
    if (!p.model.SetText(p.model.column, p.model.row, text)) return 0;
    if (p.activeEditor && p.editColumn == p.model.column && p.editRow == p.model.row && p.activeEditor == p.ownEdit) {
        // An edit control notifies its parent of new text before SetWindowTextA returns, so the
        // flag is up just for the call and marks the change as not typed by the user.
        p.fillingEditor = true;
        SetWindowTextA(p.ownEdit, text ? text : "");
        p.fillingEditor = false;
    }
    InvalidateCell(p, p.model.column, p.model.row);
    return 1;
}

// Size counts the terminator, so a longer text is cut: "Total" into 4 bytes gives "Tot" and still
// returns 1. The buffer is emptied first, so it holds a valid string even with no current cell.
LRESULT CopyCurrentText(Pane& p, WPARAM size, char* buffer) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!p.model.HasCurrent()) return 0;
    const std::string text = p.model.Text(p.model.column, p.model.row);
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 1;
}

// The column keeps a bare window handle, so IsWindow guards against a combo box that has since
// been destroyed.
bool IsCombo(const Column& c) { return c.editorKind == kComboEditor && c.editor && IsWindow(c.editor); }

// Setting a combo column's value shows the entry that carries it.
LRESULT SetCurrentValue(Pane& p, LPARAM value) {
    const int c = p.model.column, r = p.model.row;
    if (!p.model.SetValue(c, r, value)) return 0;
    const Column& col = p.model.ColumnAt(c);
    if (IsCombo(col)) {
        std::string text;
        const int n = static_cast<int>(SendMessageA(col.editor, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // The first entry whose item data equals the value wins. If none does, text stays
            // empty and the cell is shown blank while keeping the value.
            if (SendMessageA(col.editor, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) != value) continue;
            const LRESULT length = SendMessageA(col.editor, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            if (length < 0) break;
            text.assign(static_cast<size_t>(length) + 1, '\0');
            SendMessageA(col.editor, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
            // CB_GETLBTEXTLEN may report more than the real length, so the string is cut at its
            // terminator.
            text.resize(std::strlen(text.c_str()));
            break;
        }
        p.model.SetText(c, r, text.c_str());
        InvalidateCell(p, c, r);
    }
    return value;
}

// A combo column's value is the item data of the entry showing the cell's
// text; a cell whose text no entry shows keeps its stored value.
LRESULT CurrentChoiceData(Pane& p) {
    const int c = p.model.column, r = p.model.row;
    if (!p.model.HasCell(c, r)) return 0;
    const Column& col = p.model.ColumnAt(c);
    if (IsCombo(col)) {
        const std::string text = p.model.Text(c, r);
        // Starting at -1 searches the whole list. The match is on the full text but ignores case.
        const LRESULT index =
            SendMessageA(col.editor, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        if (index >= 0) return SendMessageA(col.editor, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    }
    return p.model.Value(c, r);
}

LRESULT GetCellText(Pane& p, WPARAM where, std::string* out) {
    // The column is in the low word and the row in the high word, so 0x00050002 means column 2,
    // row 5. The text goes into a std::string, which ties this message to callers in the same
    // program.
    const int c = LOWORD(static_cast<DWORD>(where)), r = HIWORD(static_cast<DWORD>(where));
    if (!out || !p.model.HasCell(c, r)) return 0;
    *out = p.model.Text(c, r);
    return 1;
}

void OnShow(Pane& p) {
    if (!p.model.Columns() || !p.model.Rows()) return;
    p.firstColumn = p.firstRow = 0;
    if (!(p.style & kTvgFitRows)) return;
    RECT client{};
    GetClientRect(p.window, &client);
    const int rowPixels = p.RowPixels();
    // The height is fitted to whole rows: a client height of 200 with rows and header of 20 gives
    // 10 * 20 + 20 - 3 = 217. The window's border, outer height less client height, is added in
    // the call below.
    const int height = ((client.bottom + 2) / rowPixels) * rowPixels + p.ColumnHeaderHeight() - 3;
    RECT outer{};
    GetWindowRect(p.window, &outer);
    SetWindowPos(p.window, nullptr, 0, 0, outer.right - outer.left, height + (outer.bottom - outer.top - client.bottom),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Handles one message for an existing pane. A case that returns keeps handled true; one that
// breaks, or clears it, passes the message on to DefWindowProcA.
LRESULT PaneInput(Pane& p, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    *handled = true;
    switch (message) {
    case kTvgAddColumn: return AddColumn(p, wParam, reinterpret_cast<const char*>(lParam));
    case kTvgAddRow: return AddRow(p, wParam, -1);
    case kTvgCount: return wParam == 0 ? p.model.Rows() : p.model.Columns();
    case kTvgFirstCell: return MoveTo(p, 0, 0, false);
    // Goes left to right, then to the first column of the next row; 0 at the last cell tells the
    // caller to stop.
    case kTvgNextCell:
        if (p.model.column + 1 < p.model.Columns()) return MoveTo(p, p.model.column + 1, p.model.row, false);
        if (p.model.row + 1 < p.model.Rows()) return MoveTo(p, 0, p.model.row + 1, false);
        return 0;
    case kTvgNextRow: return p.model.row + 1 < p.model.Rows() ? MoveTo(p, p.model.column, p.model.row + 1, false) : 0;
    case kTvgColumn: return CurrentIndex(p, true, wParam, lParam);
    case kTvgRow: return CurrentIndex(p, false, wParam, lParam);
    // The clamp makes the position nonnegative, which AddRow takes as an insertion rather than an
    // append.
    case kTvgInsertRow: return AddRow(p, wParam, std::clamp(p.model.row, 0, p.model.Rows()));
    case kTvgSelectedRows: {
        if (!p.model.HasRow(p.model.row)) return -1;
        int first = 0, last = 0;
        SelectedRows(p, &first, &last);
        // First row in the low word, last in the high word: rows 2 to 4 give 0x00040002. With no
        // current row the answer is -1.
        return MAKELONG(first, last);
    }
    case kTvgGetCellText: return GetCellText(p, wParam, reinterpret_cast<std::string*>(lParam));
    case kTvgSetText: return SetCurrentText(p, reinterpret_cast<const char*>(lParam));
    case kTvgCopyText: return CopyCurrentText(p, wParam, reinterpret_cast<char*>(lParam));
    case kTvgAttachEditor: AttachEditor(p, wParam, lParam); return 1;
    case kTvgEditor: {
        if (!p.model.HasColumn(p.model.column)) return 0;
        const Column& column = p.model.ColumnAt(p.model.column);
        // A column's menu takes precedence over its editor window.
        return column.menu ? reinterpret_cast<LRESULT>(column.menu) : reinterpret_cast<LRESULT>(column.editor);
    }
    case kTvgHeaderFont:
    case kTvgCellFont: {
        HFONT& slot = message == kTvgHeaderFont ? p.headerFont : p.cellFont;
        // The old font is deleted only once the new one exists, so a failed creation leaves the
        // slot usable.
        if (HFONT made = MakeFont(p.window, lParam)) {
            if (slot) DeleteObject(slot);
            slot = made;
            if (message == kTvgCellFont && p.ownEdit) SendMessageA(p.ownEdit, WM_SETFONT, reinterpret_cast<WPARAM>(made), 0);
        }
        Redraw(p);
        return 1;
    }
    case kTvgValue: return SetCurrentValue(p, lParam);
    case kTvgChoiceData: return CurrentChoiceData(p);
    case kTvgKey: return HandleChar(p, wParam, false);
    case kTvgKeyEditing: return HandleChar(p, wParam, p.activeEditor != nullptr);
    case kTvgProtect:
        if (!p.model.HasColumn(p.model.column)) return 0;
        // With this style lParam is a string and null lifts the protection. Without it lParam is
        // ignored and the column becomes read-only.
        if (p.style & kTvgProtectedText) {
            Column& col = p.model.ColumnAt(p.model.column);
            col.protectedFlag = lParam != 0;
            col.protectedText = lParam ? reinterpret_cast<const char*>(lParam) : "";
        } else {
            p.model.ColumnAt(p.model.column).readOnly = true;
        }
        return 1;
    case kTvgDeleteRows: return DeleteRows(p, wParam);
    case kTvgColumnToFirst:
        p.firstColumn = std::clamp(p.model.column, 0, std::max(0, p.model.Columns() - 1));
        PlaceEditor(p);
        Redraw(p);
        return 1;
    case kTvgPrint: return PrintGrid(p, reinterpret_cast<HDC>(wParam), reinterpret_cast<const char*>(lParam));
    case kTvgScrollRange: return 1;
    case kTvgSize: {
        RECT client{};
        GetClientRect(p.window, &client);
        return MAKELONG(client.right, client.bottom);
    }
    case kTvgClear: return Clear(p, wParam == 0);
    case kTvgShowCell:
        SyncEditor(p);
        if (!p.model.HasCurrent()) return 1;
        p.ScrollIntoView(p.model.column, p.model.row);
        if (p.activeEditor) PlaceEditor(p);
        Redraw(p);
        return 1;
    case kTvgTextLimit:
        if (p.model.HasColumn(p.model.column)) p.model.ColumnAt(p.model.column).textLimit = static_cast<uint16_t>(wParam);
        return 1;
    case kTvgVisibleRows: return p.VisibleRows();
    case kTvgColumnReadOnly:
        if (p.model.HasColumn(p.model.column)) p.model.ColumnAt(p.model.column).readOnly = true;
        return 1;
    case kTvgTextExtent: {
        const SIZE s = TextExtentTwips(p, wParam != 0, reinterpret_cast<const char*>(lParam));
        return MAKELONG(s.cx, s.cy);
    }
    case kTvgDropChained: return 1;
    case kTvgScrollTo: {
        const int c = LOWORD(static_cast<DWORD>(lParam)), r = HIWORD(static_cast<DWORD>(lParam));
        if (!p.model.HasCell(c, r)) return 0;
        p.firstColumn = c;
        p.firstRow = r;
        PlaceEditor(p);
        Redraw(p);
        return 1;
    }
    case kTvgTopLeft: return MAKELONG(p.firstColumn, p.firstRow);
    case kTvgRowReadOnly:
        if (p.model.HasRow(p.model.row)) p.model.RowAt(p.model.row).readOnly = true;
        return 1;
    case kTvgMayCloseEditor: return 1;
    // Makes a dialog leave arrows, Tab and characters to the grid instead of using them to move
    // between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    case WM_SHOWWINDOW:
        // A zero lParam means a direct ShowWindow call, not a parent being minimized or restored.
        // Default handling still follows.
        if (wParam && lParam == 0) OnShow(p);
        *handled = false;
        return 0;
    case WM_SIZE: PlaceEditor(p); Redraw(p); return 0;
    case WM_SETREDRAW:
        // Drawing turned back on shows what changed meanwhile.
        DefWindowProcA(p.window, message, wParam, lParam);
        if (wParam) Redraw(p);
        return 0;
    case WM_PAINT: Paint(p); return 0;
    // Claims the background as erased, so nothing is wiped before WM_PAINT and the grid doesn't
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
        if (LOWORD(static_cast<DWORD>(lParam)) == HTCLIENT && SetResizeCursor(p)) return TRUE;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateCell(p, p.model.column, p.model.row); return 0;
    case WM_LBUTTONDOWN: return OnButtonDown(p, lParam, wParam, false);
    case WM_LBUTTONDBLCLK: return OnButtonDown(p, lParam, wParam, true);
    case WM_MOUSEMOVE: return OnMouseMove(p, lParam);
    case WM_LBUTTONUP: return OnButtonUp(p, lParam);
    case WM_CAPTURECHANGED:
        // Capture lost to another window ends the drag, as no button release would arrive here.
        if (reinterpret_cast<HWND>(lParam) != p.window) CancelDrag(p);
        return 0;
    case WM_TIMER:
        if (wParam != kAutoScrollTimer) break;
        OnAutoScrollTimer(p);
        return 0;
    case WM_KEYDOWN:
        // Plain Tab belongs to the grid, so Ctrl+Tab is the way out to the dialog's next control,
        // or the previous one with Shift.
        if (TvGridIsCtrlTab(wParam)) {
            CloseEditor(p);
            HWND parent = GetParent(p.window);
            if (HWND next = GetNextDlgTabItem(parent, p.window, (GetKeyState(VK_SHIFT) & 0x8000) != 0)) SetFocus(next);
            return 0;
        }
        if (wParam == VK_TAB) return TabKeyDown(p, false);
        p.tabByKey = false;
        if (wParam == VK_ESCAPE) return 0;  // it comes as a character
        return HandleVirtualKey(p, wParam, false);
    case WM_CHAR:
        if (wParam == VK_ESCAPE && Dragging(p)) {
            CancelDrag(p);  // Escape ends the drag, not the dialog
            return 0;
        }
        return TabCharAfterKeyDown(p, wParam) ? 0 : HandleChar(p, wParam, false);
    case WM_COMMAND: OnEditorCommand(p, wParam, lParam); return 0;
    default: break;
    }
    *handled = false;
    return 0;
}

}  // namespace
}  // namespace tvgrid

using tvgrid::Pane;

int TvGridRegisterClass() {
    WNDCLASSA existing{};
    // Registering an existing class would fail, so a repeated call succeeds here.
    if (GetClassInfoA(nullptr, kTvGridClassName, &existing)) return 1;
    WNDCLASSA wc{};
    wc.style = CS_CLASSDC | CS_DBLCLKS;
    wc.lpfnWndProc = TvGridWndProc;
    // Room for the Pane pointer that TvGridWndProc stores at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kTvGridClassName;
    return RegisterClassA(&wc) ? 1 : 0;
}

HWND ViewCreateSampleWindow(HWND parent, const RECT* rect, DWORD style) {
    if (!rect || !TvGridRegisterClass()) return nullptr;
    return CreateWindowExA(0, kTvGridClassName, "", style, rect->left, rect->top, rect->right - rect->left,
                           rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
}

int TvGridIsCtrlTab(WPARAM key) { return key == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000) ? 1 : 0; }

// The pane lives from WM_CREATE to WM_DESTROY. Messages outside that span, such as WM_NCCREATE and
// WM_NCDESTROY, find no pane and get default handling.
LRESULT CALLBACK TvGridWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Pane* pane = tvgrid::PaneOf(window);
    if (!pane) {
        if (message != WM_CREATE) return DefWindowProcA(window, message, wParam, lParam);
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        pane = new (std::nothrow) Pane(window, create ? static_cast<DWORD>(create->style) : 0);
        // Returning -1 from WM_CREATE makes the window's creation fail.
        if (!pane) return -1;
        pane->twipsPerPixel = tvgrid::ScreenTwipsPerPixel(window);
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(pane));
        return 0;
    }
    if (message == WM_DESTROY) {
        // Cleared before the delete, so a message arriving meanwhile finds no pane rather than a
        // dying one.
        SetWindowLongPtrA(window, 0, 0);
        delete pane;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    bool handled = false;
    const LRESULT result = tvgrid::PaneInput(*pane, message, wParam, lParam, &handled);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}
