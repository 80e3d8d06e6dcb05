// Editing in the grid control's cells: the grid's own edit line, editors
// attached to columns (a combo box or another window), the editor window
// procedure and the keyboard protocol between editor, grid and dialog.
#include <algorithm>
#include <string>

#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_menus.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "tv_grid.h"
#include "tv_grid_pane.h"

namespace tvgrid {
namespace {

LPCSTR OldProcName() { return app::PropName(app::kAtomGridEditorProc); }

// Puts TvGridEditProc in front of the editor's own procedure, which is kept in a window property
// for TvGridEditProc to pass messages on to. An editor already taken over is left alone: a second
// round would store TvGridEditProc as its own predecessor, and passing a message on would never
// end.
void Subclass(HWND editor) {
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(editor, GWLP_WNDPROC));
    if (current == TvGridEditProc) return;
    SetPropA(editor, OldProcName(), reinterpret_cast<HANDLE>(current));
    SetWindowLongPtrA(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TvGridEditProc));
}

// One edit line serves every cell without an editor of its own. It is made hidden at first need,
// with a size that lasts only until PlaceEditor, and made again if its window is gone; null when
// that fails.
HWND OwnEdit(Pane& p) {
    if (p.ownEdit && IsWindow(p.ownEdit)) return p.ownEdit;
    p.ownEdit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 10, 10, p.window, nullptr, nullptr, nullptr);
    if (!p.ownEdit) return nullptr;
    if (p.cellFont) SendMessageA(p.ownEdit, WM_SETFONT, reinterpret_cast<WPARAM>(p.cellFont), 0);
    Subclass(p.ownEdit);
    return p.ownEdit;
}

bool IsComboColumn(const Column& c) { return c.editorKind == kComboEditor && c.editor && IsWindow(c.editor); }

bool IsMenuColumn(const Column& c) { return c.editorKind == kMenuEditor && c.menu && IsMenu(c.menu); }

// A menu column's editor: its pop-up menu below the cell. A choice comes
// back to the grid as the menu's command, which writes the item's text.
bool TrackCellMenu(Pane& p, const Column& column, int c, int r) {
    if (p.activeEditor) CloseEditor(p);
    const RECT cell = p.CellRect(c, r);
    if (cell.right <= cell.left) return false;
    POINT below{cell.left, cell.bottom};
    ClientToScreen(p.window, &below);
    p.editColumn = c;
    p.editRow = r;
    // The cell and this flag must be set before the menu opens, because MenuChoice finds the cell
    // to write through them.
    p.menuEditing = true;
    HMENU menu = column.menu;
    // With TPM_RETURNCMD the call answers the chosen id instead of posting a command, and 0 when
    // the menu is dismissed. The command is then sent by hand, so it is handled while the flag and
    // the cell still stand.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, below.x, below.y, 0, p.window, nullptr));
    if (chosen) SendMessageA(p.window, WM_COMMAND, chosen, reinterpret_cast<LPARAM>(menu));
    p.menuEditing = false;
    p.editColumn = p.editRow = -1;
    return true;
}

// The command of an open menu column's menu: the item's text becomes the
// cell's, the menu closes and the parent hears the command (id | 0x10000,
// the menu). False for any other command.
bool MenuChoice(Pane& p, WPARAM wParam, LPARAM lParam) {
    if (!p.menuEditing || !p.model.HasCell(p.editColumn, p.editRow)) return false;
    const Column& column = p.model.ColumnAt(p.editColumn);
    if (!IsMenuColumn(column)) return false;
    char text[80] = {};
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    // An item's text longer than 79 characters is cut to fit the buffer; an id without text in
    // this menu is no choice.
    if (GetMenuStringA(column.menu, id, text, sizeof text, MF_BYCOMMAND) <= 0) return false;
    p.model.SetText(p.editColumn, p.editRow, text);
    InvalidateCell(p, p.editColumn, p.editRow);
    p.menuEditing = false;
    // The 1 in the high word marks the command: item 105 reaches the parent as 0x10069.
    SendMessageA(GetParent(p.window), WM_COMMAND, id | 0x10000, lParam);
    return true;
}

// Tab and Shift+Tab: the next or previous cell, over the ends of rows; at
// either end of the table the dialog's next or previous control.
void TabMove(Pane& p, bool shift) {
    // With 3 columns, Tab from column 2 of row 0 goes to column 0 of row 1, and Shift+Tab from
    // there goes back.
    const int c = p.model.column, r = p.model.row, columns = p.model.Columns(), rows = p.model.Rows();
    HWND dialog = GetParent(p.window);
    int tc = c, tr = r;
    if (shift) {
        if (c <= 0 && r <= 0) {
            SendMessageA(dialog, WM_NEXTDLGCTL, 1, 0);
            return;
        }
        if (c <= 0) tc = columns - 1, tr = r - 1;
        else tc = c - 1;
    } else {
        if (c >= columns - 1 && r >= rows - 1) {
            SendMessageA(dialog, WM_NEXTDLGCTL, 0, 0);
            return;
        }
        if (c >= columns - 1) tc = 0, tr = r + 1;
        else tc = c + 1;
    }
    // The parent can veto the move or choose another cell while it is told of it, so the editor
    // opens only when the target really is current. A menu column has no editor window, so tabbing
    // into it does not pop up its menu.
    if (UserMove(p, tc, tr) && p.model.column == tc && p.model.row == tr && p.model.ColumnAt(tc).editor) OpenEditor(p, 0);
}

}  // namespace

LRESULT NotifyParent(Pane& p, UINT note, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(GetParent(p.window), note, wParam, lParam);
}

// Closes an editor whose cell is no longer the current one, as happens when the parent changes the
// cell while it answers a notification.
void SyncEditor(Pane& p) {
    if (p.activeEditor && (p.editColumn != p.model.column || p.editRow != p.model.row)) CloseEditor(p);
}

bool HasOwnEditor(const Column& c) { return c.editor || c.menu; }

void AttachEditor(Pane& p, WPARAM kind, LPARAM handle) {
    if (!p.model.HasColumn(p.model.column)) return;
    Column& column = p.model.ColumnAt(p.model.column);
    if (kind == 2) {
        HMENU menu = reinterpret_cast<HMENU>(handle);
        if (!menu || !IsMenu(menu)) return;
        column.menu = menu;
        column.editor = nullptr;
        column.editorKind = kMenuEditor;
        return;
    }
    HWND editor = reinterpret_cast<HWND>(handle);
    if (!editor || !IsWindow(editor)) return;
    column.menu = nullptr;
    column.editor = editor;
    if (kind != 3) SetParent(editor, p.window);
    // The message's kinds are not the EditorKind values: kind 2 was stored above as kMenuEditor
    // (3), and kind 3 ends here as kWindowEditor (4).
    column.editorKind = kind == 1 ? kComboEditor : kWindowEditor;
    ShowWindow(editor, SW_HIDE);
    Subclass(editor);
}

void PlaceEditor(Pane& p) {
    if (!p.activeEditor) return;
    const RECT cell = p.CellRect(p.editColumn, p.editRow);
    if (cell.right <= cell.left) {
        ShowWindow(p.activeEditor, SW_HIDE);
        return;
    }
    // The grid's edit line takes the cell's height, but an attached window is never made lower
    // than it is: in an 18 pixel row a 24 pixel combo box stays 24, while a 12 pixel window grows
    // to 18.
    int height = cell.bottom - cell.top;
    if (p.activeEditor != p.ownEdit) {
        RECT own{};
        GetWindowRect(p.activeEditor, &own);
        height = std::max<int>(height, own.bottom - own.top);
    }
    MoveWindow(p.activeEditor, cell.left, cell.top, cell.right - cell.left, height, TRUE);
}

// Opens the current cell's editor: the column's menu, its attached window or else the grid's edit
// line. `typed` is the character that started the editing, 0 when a key such as F2, a click or Tab
// did. False when the cell may not be edited or no editor can be had.
bool OpenEditor(Pane& p, WPARAM typed) {
    const int c = p.model.column, r = p.model.row;
    if (!p.model.Editable(c, r)) return false;
    if (p.activeEditor && (p.editColumn != c || p.editRow != r)) CloseEditor(p);
    const Column& column = p.model.ColumnAt(c);
    if (IsMenuColumn(column)) return TrackCellMenu(p, column, c, r);
    const std::string text = p.model.Text(c, r);
    HWND editor = column.editor && IsWindow(column.editor) ? column.editor : OwnEdit(p);
    if (!editor) return false;
    p.activeEditor = editor;
    p.editColumn = c;
    p.editRow = r;
    // Setting the text makes the edit line send EN_CHANGE; under this flag OnEditorCommand ignores
    // it, so the parent does not hear of a change the user did not make.
    p.fillingEditor = true;
    if (editor == p.ownEdit) {
        // A limit of 0, a column's default, gives the edit control its largest length.
        SendMessageA(editor, EM_LIMITTEXT, column.textLimit, 0);
        SetWindowTextA(editor, text.c_str());
    } else if (IsComboColumn(column)) {
        // A text that is not in the list gives -1, and selecting -1 leaves the combo box without a
        // selection.
        const LRESULT index =
            SendMessageA(editor, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(editor, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    p.fillingEditor = false;
    PlaceEditor(p);
    ShowWindow(editor, SW_SHOW);
    SetFocus(editor);
    if (editor == p.ownEdit) {
        if (typed) {
            // The typed character replaces the whole text: 7 typed on a cell with 12 leaves 7. It
            // is sent after fillingEditor is cleared, so its EN_CHANGE stores the new text in the
            // cell.
            SendMessageA(editor, EM_SETSEL, 0, -1);
            SendMessageA(editor, WM_CHAR, typed, 0);
        } else {
            SendMessageA(editor, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
        }
    }
    InvalidateCell(p, c, r);
    return true;
}

// Hides the editor without saving anything: OnEditorCommand has already stored the edit line's
// text at each change.
void CloseEditor(Pane& p) {
    HWND editor = p.activeEditor;
    if (!editor) return;
    const int c = p.editColumn, r = p.editRow;
    HWND focus = GetFocus();
    // The focus may be in a child of the editor, such as the edit field inside a combo box. It has
    // to be read before the window is hidden.
    const bool hadFocus = focus && (focus == editor || IsChild(editor, focus));
    // Cleared before the window is hidden and the focus moves, since both send messages that can
    // lead back here; a nested call then finds no editor and returns.
    p.activeEditor = nullptr;
    p.editColumn = p.editRow = -1;
    ShowWindow(editor, SW_HIDE);
    if (hadFocus) SetFocus(p.window);
    InvalidateCell(p, c, r);
}

// Moves first and asks afterwards, so the parent already sees the new cell as current when it
// answers. A cell outside the table is refused at once, which is what stops the arrow keys at the
// edges.
bool UserMove(Pane& p, int c, int r) {
    if (!p.model.HasCell(c, r)) return false;
    const int oldColumn = p.model.column, oldRow = p.model.row;
    if (p.activeEditor && (p.editColumn != c || p.editRow != r)) CloseEditor(p);
    InvalidateCell(p, oldColumn, oldRow);
    p.model.column = c;
    p.model.row = r;
    p.ScrollIntoView(c, r);
    InvalidateRect(p.window, nullptr, FALSE);
    // Column 2 and row 5 travel as 0x00050002.
    const LRESULT answer = NotifyParent(p, kTvgNoteCellChanged, reinterpret_cast<WPARAM>(p.window), MAKELONG(c, r));
    // A veto puts the old cell back only if the new one is still current; a cell the parent chose
    // meanwhile stays.
    if (answer == 0 && p.model.column == c && p.model.row == r) {
        p.model.column = oldColumn;
        p.model.row = oldRow;
        p.ScrollIntoView(oldColumn, oldRow);
        InvalidateRect(p.window, nullptr, FALSE);
    }
    SyncEditor(p);
    // A move the user made leaves the selection behind.
    if (answer != 0) DropSelection(p);
    return answer != 0;
}

// Characters from the grid or from an editor; 1 when one was acted on. Tab is first offered to the
// parent, whose zero answer keeps the grid from moving.
LRESULT HandleChar(Pane& p, WPARAM key, bool fromEditor) {
    if (key == VK_TAB) {
        const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (!p.model.HasCurrent()) return 0;
        if (!NotifyParent(p, kTvgNoteTab, shift ? 0x10 : 0, MAKELONG(p.model.column, p.model.row))) {
            SyncEditor(p);  // the parent may have moved the cell itself
            return 0;
        }
        TabMove(p, shift);
        return 1;
    }
    if (key == VK_ESCAPE) {
        CloseEditor(p);
        PostMessageA(GetParent(p.window), kTvgNoteEscape, reinterpret_cast<WPARAM>(p.window), 0);
        return 1;
    }
    if (key == VK_RETURN) {
        // Return closes the editor but still answers 0, as a key the grid did not use.
        if (fromEditor) CloseEditor(p);
        return 0;
    }
    // Control characters such as Backspace (8) do not start editing, and an editor's own
    // characters are not handled here.
    if (fromEditor || key < 0x20 || !p.model.HasCurrent()) return 0;
    return OpenEditor(p, key) ? 1 : 0;
}

// Dialogs take Tab's character for themselves, so the grid moves on the
// key itself; a character that follows the key is not a second Tab.
LRESULT TabKeyDown(Pane& p, bool fromEditor) {
    p.tabByKey = true;
    return HandleChar(p, VK_TAB, fromEditor);
}

// Reads the flag and clears it, whatever the character. So the Tab character that follows its key
// is dropped once, while one that comes without a key still moves.
bool TabCharAfterKeyDown(Pane& p, WPARAM key) {
    const bool after = key == VK_TAB && p.tabByKey;
    p.tabByKey = false;
    return after;
}

LRESULT HandleVirtualKey(Pane& p, WPARAM key, bool fromEditor) {
    const int c = p.model.column, r = p.model.row;
    // GetKeyState sets the top bit of its 16-bit result while the key is down, which makes it
    // negative.
    if (GetKeyState(VK_SHIFT) < 0) {
        // Shift extends the selection; in the edit line Left and Right
        // stay the line's own.
        switch (key) {
        case VK_UP: return ExtendSelection(p, 0, -1);
        case VK_DOWN: return ExtendSelection(p, 0, 1);
        case VK_LEFT: return fromEditor ? 0 : ExtendSelection(p, -1, 0);
        case VK_RIGHT: return fromEditor ? 0 : ExtendSelection(p, 1, 0);
        default: break;
        }
    }
    switch (key) {
    case VK_UP: return UserMove(p, c, r - 1);
    case VK_DOWN: return UserMove(p, c, r + 1);
    case VK_LEFT: return fromEditor ? 0 : UserMove(p, c - 1, r);
    case VK_RIGHT: return fromEditor ? 0 : UserMove(p, c + 1, r);
    case VK_F2: return OpenEditor(p, 0);
    default: return 0;
    }
}

void OnEditorCommand(Pane& p, WPARAM wParam, LPARAM lParam) {
    // Menu choices go first, because their lParam is a menu and not a window as below.
    if (MenuChoice(p, wParam, lParam)) return;
    const HWND from = reinterpret_cast<HWND>(lParam);
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    HWND parent = GetParent(p.window);
    // Code 1 is a combo box's changed selection. It goes to the parent with the control's id in
    // the low word, and the cell's text is not touched here.
    if (code == 1 && from != p.ownEdit) {
        SendMessageA(parent, WM_COMMAND, (wParam & 0xFFFF) | 0x10000, lParam);
        return;
    }
    if (code == EN_CHANGE) {
        if (p.fillingEditor) return;
        if (from == p.ownEdit && p.model.HasCell(p.editColumn, p.editRow)) {
            const int length = GetWindowTextLengthA(from);
            // One character more than the text for the closing null, cut off again below: for abc
            // the buffer holds 4 and the string ends with 3.
            std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
            GetWindowTextA(from, text.data(), length + 1);
            text.resize(std::char_traits<char>::length(text.c_str()));
            p.model.SetText(p.editColumn, p.editRow, text.c_str());
        }
        NotifyParent(p, kTvgNoteEditChange, reinterpret_cast<WPARAM>(p.window), 0);
    } else if (code == EN_KILLFOCUS) {
        NotifyParent(p, kTvgNoteEditDone, reinterpret_cast<WPARAM>(p.window), 0);
    }
}

}  // namespace tvgrid

LRESULT CALLBACK TvGridEditProc(HWND editor, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND grid = GetParent(editor);
    tvgrid::Pane* pane = tvgrid::PaneOf(grid);
    const auto previous = reinterpret_cast<WNDPROC>(GetPropA(editor, tvgrid::OldProcName()));
    // Without this answer the dialog would use Tab and the arrows to change controls before the
    // editor saw them.
    if (message == WM_GETDLGCODE) return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    if (pane && message == WM_KEYDOWN && wParam == VK_TAB && !TvGridIsCtrlTab(wParam)) {
        tvgrid::TabKeyDown(*pane, true);
        return 0;
    }
    if (pane && message == WM_CHAR && (wParam == VK_TAB || wParam == VK_ESCAPE)) {
        // Tab was already handled on its key, so its character is swallowed; Escape passes through
        // to HandleChar.
        if (!tvgrid::TabCharAfterKeyDown(*pane, wParam)) tvgrid::HandleChar(*pane, wParam, true);
        return 0;
    }
    // Only the grid's edit line gives up Up and Down; an attached combo box needs them for its
    // list.
    if (pane && message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && editor == pane->ownEdit) {
        tvgrid::HandleVirtualKey(*pane, wParam, true);
        return 0;
    }
    // Tab with Control down is not a cell move and goes to the grid's window instead.
    if (pane && message == WM_KEYDOWN && TvGridIsCtrlTab(wParam)) return SendMessageA(grid, message, wParam, lParam);
    return previous ? CallWindowProcA(previous, editor, message, wParam, lParam) : 0;
}
