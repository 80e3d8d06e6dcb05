/*
 * Edits a menu set in a modal dialog with two grids: one lists the menus of the set, the other the
 * items of the current menu. Each edit changes the lists at once, and the matching grid row is
 * updated alongside, so list index and grid row have to stay equal. Grid notifications and
 * commands arrive in one handler, which finds the editing state through a static pointer set
 * around the modal call. Whenever the current menu changes or is replaced, the items grid and its
 * list pointer are set up again. OK checks and stores the name.
 */
#include "menu_editor.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "dialog_kit.h"
#include "menu_services.h"
#include "menu_set_rules.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "tv_grid.h"

namespace app {

namespace {

constexpr int kKindsWidthControl = 140;
constexpr int kCommandsWidthControl = 141;
constexpr int kItemsPlace = 26662;
constexpr int kMenusPlace = 26663;
constexpr int kStringMenusColumn = 9670;
constexpr int kStringMenuNameColumn = 9671;
constexpr int kStringCommandsColumn = 9672;
constexpr int kStringItemNameColumn = 9673;
constexpr int kNameLimit = 32;
constexpr size_t kCellText = 65;

// The list pointers are borrowed from the caller or from the set. In particular, items points at
// the list inside the current submenu and is null when that menu is of a fixed kind, so it must be
// renewed whenever the submenu is deleted or replaced.
struct EditorState {
    MenuMap* sets = nullptr;
    AMenuList* set = nullptr;
    const AMenuList* stored = nullptr;
    int mode = kMenuEditNew;
    AMenuList* items = nullptr;
    int menuRow = -1;
    int itemRow = -1;
    int activeGrid = kMenuEditorMenusGrid;
    std::string fixedName;
    std::vector<std::string> viewNames;
    // The rows a drag carries (first and count) and the row they land
    // before (-1 until the grid asks whether they may land).
    int dragFirst = -1;
    int dragCount = 0;
    int dragTarget = -1;
};

EditorState*& Current() {
    static EditorState* state = nullptr;
    return state;
}

HWND Grid(HWND dialog, int id) { return GetDlgItem(dialog, id); }
LRESULT Send(HWND grid, UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessageA(grid, message, w, l); }
int RowHeight() { return GetSystemMetrics(SM_CYHSCROLL) + 4; }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

// Fills a combo from a kind or command table; false when it could not be read.
bool FillFromTable(HWND combo, int id) {
    std::vector<MenuTableEntry> entries;
    const int status = MenuLoadTable(id, &entries);
    // Entries that were read are added even when the status reports a failure; the message follows
    // afterwards.
    for (const MenuTableEntry& e : entries) {
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
        if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), e.id);
    }
    if (status != 0) ShowMessageId(kMsgMenuTableMissing, MB_ICONHAND, {});
    return status == 0;
}

void AddComboEntry(HWND combo, const std::string& text, uint32_t data) {
    const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
}

void FillCombos(HWND dialog, EditorState& s) {
    HWND commands = GetDlgItem(dialog, kMenuEditorCommands);
    if (FillFromTable(commands, kMenuResCommands)) {
        DocumentRecord* document = MenuDocument();
        const std::vector<MenuServices::ViewEntry> views = Menus().DocumentViews(document);
        for (size_t n = 0; n < views.size(); ++n) {
            // Hidden views are recorded as well, so that position n keeps belonging to command
            // kCmdFirstView + n. If view 2 of four is hidden, the combo gets views 0, 1 and 3, and
            // the last still carries kCmdFirstView + 3.
            s.viewNames.push_back(views[n].name);
            if (!views[n].hidden) AddComboEntry(commands, views[n].name, kCmdFirstView + static_cast<uint32_t>(n));
        }
        const std::vector<MenuServices::MacroEntry> macros = Menus().DocumentMacros(document);
        // Hidden macros use up their number too, and the bound stops the ids from running past the
        // range kept for macros.
        for (size_t m = 0; m < macros.size() && m + kCmdFirstMacro <= kCmdLastMacro; ++m)
            if (!macros[m].hidden) AddComboEntry(commands, macros[m].name, kCmdFirstMacro + static_cast<uint32_t>(m));
    }
    FillFromTable(GetDlgItem(dialog, kMenuEditorKinds), kMenuResKinds);
}

RECT PlaceOf(HWND dialog, int id) {
    HWND place = GetDlgItem(dialog, id);
    RECT area{};
    GetWindowRect(place, &area);
    // A RECT is passed as two points, which turns the screen coordinates into the dialog's, as
    // needed to place a child window there. The placeholder is then hidden and disabled, since the
    // grid takes its spot.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    ShowWindow(place, SW_HIDE);
    EnableWindow(place, FALSE);
    return area;
}

int WidthOf(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    return r.right - r.left;
}

HWND MakeGrid(HWND dialog, int place, int id, DWORD gridStyle, int widthControl, int combo, int caption0,
              int caption1) {
    const RECT area = PlaceOf(dialog, place);
    HWND grid = ViewCreateSampleWindow(dialog, &area, WS_CHILD | WS_BORDER | gridStyle);
    if (!grid) return nullptr;
    // The window is created without the id, and later code depends on it: GetDlgItem finds the
    // grid by it, and GetDlgCtrlID tells the two grids apart.
    SetWindowLongPtrA(grid, GWL_ID, id);
    const std::string title0 = UtilLoadText(caption0), title1 = UtilLoadText(caption1);
    const int width0 = WidthOf(dialog, widthControl);
    Send(grid, kTvgAddColumn, static_cast<WPARAM>(width0), reinterpret_cast<LPARAM>(title0.c_str()));
    Send(grid, kTvgAttachEditor, 1, reinterpret_cast<LPARAM>(GetDlgItem(dialog, combo)));
    const int gridWidth = area.right - area.left;
    // The second column takes what the first leaves, less 22 pixels: a grid 400 wide with a first
    // column of 150 gives 228.
    Send(grid, kTvgAddColumn, static_cast<WPARAM>(gridWidth - width0 - 22), reinterpret_cast<LPARAM>(title1.c_str()));
    Send(grid, kTvgTextLimit, kNameLimit);
    Send(grid, kTvgAddRow, static_cast<WPARAM>(RowHeight()));
    return grid;
}

// Shows one row per item: the item's value and its name.
int FillGrid(HWND grid, const AMenuList* list, const std::string& fixedName) {
    BeginWaitCursor();
    Send(grid, WM_SETREDRAW, FALSE);
    // Existing rows are reused and the surplus is deleted at the end: with 5 rows and 3 items,
    // remaining falls to 2 and two rows go. Rows are added here only when the grid started empty;
    // otherwise the walk relies on kTvgNextCell to move on.
    int remaining = static_cast<int>(Send(grid, kTvgCount));
    const bool hadRows = remaining > 0;
    if (hadRows) {
        Send(grid, kTvgKey);
        Send(grid, kTvgFirstCell, 0, 1);
    }
    for (int i = 0; list && i < list->Count(); ++i) {
        const AMenuItem* item = list->At(i);
        if (!hadRows) Send(grid, kTvgAddRow, static_cast<WPARAM>(RowHeight()));
        Send(grid, kTvgValue, 0, static_cast<LPARAM>(item->GetValue()));
        Send(grid, kTvgNextCell, 0, 1);
        // A submenu of the selection kind shows the common fixed name, whatever name the item
        // itself holds.
        const std::string& text = item->GetValue() == kSubMenuSelection ? fixedName : item->Name();
        Send(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(text.c_str()));
        Send(grid, kTvgNextCell, 0, 1);
        if (remaining > 0) --remaining;
    }
    for (; remaining > 0; --remaining) Send(grid, kTvgDeleteRows);
    const int rows = static_cast<int>(Send(grid, kTvgCount));
    if (rows > 0) {
        Send(grid, kTvgFirstCell, 0, 1);
        Send(grid, kTvgShowCell, 0, 0);
    }
    Send(grid, WM_SETREDRAW, TRUE);
    // Turning WM_SETREDRAW back on does not repaint what changed meanwhile, so the whole grid is
    // invalidated.
    InvalidateRect(grid, nullptr, TRUE);
    EndWaitCursor();
    return rows;
}

void ScrollIntoView(HWND grid) {
    const int first = HIWORD(Send(grid, kTvgTopLeft));
    const int visible = LOWORD(Send(grid, kTvgVisibleRows));
    const int current = LOWORD(Send(grid, kTvgRow, static_cast<WPARAM>(-1), 1));
    // With top row 0, 8 visible rows and current row 7, 8 >= 8 holds and the grid scrolls to row 7
    // - 8 + 2 = 1, which leaves one row of space below. The row goes in the high word.
    if (current + 1 >= visible + first)
        Send(grid, kTvgScrollTo, 0, static_cast<LPARAM>((current - visible + 2) << 16));
}

void AddItem(HWND dialog, EditorState& s) {
    if (!s.items) return;
    HWND grid = Grid(dialog, kMenuEditorItemsGrid);
    // This is read before the insertion: Delete stays off when the new item is the sole one, so a
    // menu keeps at least one row.
    const bool had = s.items->Count() > 0;
    if (had) s.items->AddTail(new AMenuSeparator);
    else s.items->AddHead(new AMenuSeparator);
    Enable(dialog, kMenuEditorDeleteItem, had);
    Send(grid, kTvgAddRow, static_cast<WPARAM>(RowHeight()));
    // The value message names no row, so it has to follow the message that adds the row.
    Send(grid, kTvgValue, 0, kCmdSeparator);
    EnableWindow(grid, TRUE);
    ScrollIntoView(grid);
    InvalidateRect(grid, nullptr, TRUE);
}

void ShowItems(HWND dialog, EditorState& s, AMenuItem* menu) {
    // The cast gives null for a null menu as well as for an item that is no submenu; both then
    // take the branch that empties the grid.
    auto* sub = dynamic_cast<ASubMenu*>(menu);
    HWND grid = Grid(dialog, kMenuEditorItemsGrid);
    int rows = 0;
    if (!sub || MenuIsFixedKind(sub->GetValue())) {
        // With a null list, adding, deleting, renaming and choosing a command do nothing in the
        // items grid.
        s.items = nullptr;
        Send(grid, WM_SETREDRAW, FALSE);
        // The count is taken once at the start, and each message removes one row.
        for (int n = static_cast<int>(Send(grid, kTvgCount)); n > 0; --n) Send(grid, kTvgDeleteRows);
        Send(grid, WM_SETREDRAW, TRUE);
        InvalidateRect(grid, nullptr, TRUE);
        Enable(dialog, kMenuEditorAddItem, false);
    } else {
        s.items = sub->List();
        rows = FillGrid(grid, s.items, s.fixedName);
        Enable(dialog, kMenuEditorAddItem, true);
        // An empty menu gets a separator, so there is a row whose command the user can change.
        // Delete stays off because rows is then 1.
        if (s.items->Count() == 0) {
            AddItem(dialog, s);
            rows = 1;
        }
        s.itemRow = 0;
    }
    Enable(dialog, kMenuEditorDeleteItem, rows > 1);
    EnableWindow(grid, TRUE);
}

void OnInit(HWND dialog, EditorState& s) {
    FillCombos(dialog, s);
    HWND items = MakeGrid(dialog, kItemsPlace, kMenuEditorItemsGrid, 0x226, kCommandsWidthControl,
                          kMenuEditorCommands, kStringCommandsColumn, kStringItemNameColumn);
    HWND menus = MakeGrid(dialog, kMenusPlace, kMenuEditorMenusGrid, 0x2226, kKindsWidthControl, kMenuEditorKinds,
                          kStringMenusColumn, kStringMenuNameColumn);
    // Without both grids the rest of the setup has nothing to work on, and the dialog stays open
    // unfilled.
    if (!items || !menus) return;
    ShowWindow(GetDlgItem(dialog, kMenuEditorKinds), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kMenuEditorCommands), SW_HIDE);
    Send(items, kTvgHeaderFont, 0, 0x2200008);
    Send(menus, kTvgHeaderFont, 0, 0x2200008);
    Send(items, kTvgCellFont, 0, 0x2100008);
    ShowWindow(items, SW_SHOW);
    Send(menus, kTvgCellFont, 0, 0x2100008);
    ShowWindow(menus, SW_SHOW);
    EnableWindow(menus, TRUE);
    // The text must be loaded before the protect message and before FillGrid, which both use it.
    // It is not assigned again during the run, so the pointer handed to the grid stays valid.
    s.fixedName = UtilLoadText(kStringFixedMenuName);
    Send(menus, kTvgColumn, 1, 1);
    Send(menus, kTvgProtect, 0, reinterpret_cast<LPARAM>(s.fixedName.c_str()));
    SetDlgItemTextA(dialog, kMenuEditorName, s.set->Name().c_str());
    SendDlgItemMessageA(dialog, kMenuEditorName, EM_LIMITTEXT, kMenuSetNameMax, 0);
    const int rows = FillGrid(menus, s.set, s.fixedName);
    s.menuRow = 0;
    // ShowItems sets the items list and row 0 for the first menu; an empty set leaves items null.
    if (s.set->Count() > 0) ShowItems(dialog, s, s.set->At(0));
    Enable(dialog, kMenuEditorDeleteMenu, rows > 1);
}

void AddMenu(HWND dialog, EditorState& s) {
    HWND grid = Grid(dialog, kMenuEditorMenusGrid);
    ASubMenu* menu = MenuEditCreateSubMenu(kSubMenuNew);
    // The set takes the new menu over; it is deleted again when its row is deleted or its kind is
    // changed.
    s.set->AddTail(menu);
    Send(grid, kTvgAddRow, static_cast<WPARAM>(RowHeight()));
    Send(grid, kTvgValue, 0, kSubMenuNew);
    Send(grid, kTvgNextCell, 0, 1);
    Send(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(menu->Name().c_str()));
    ScrollIntoView(grid);
    // The new row's number is asked from the grid, and it must match the menu's index in the set,
    // since later edits look the menu up by it.
    s.menuRow = LOWORD(Send(grid, kTvgRow, static_cast<WPARAM>(-1), 1));
    Send(grid, kTvgColumn, 0, 0);
    InvalidateRect(grid, nullptr, TRUE);
    ShowItems(dialog, s, menu);
    // ShowItems may just have set this to 0. With -1, deleting an item does nothing until the
    // items grid reports a row.
    s.itemRow = -1;
    Enable(dialog, kMenuEditorDeleteMenu, true);
}

// Deletes the current row of a grid and its item from the list; the row
// that becomes current.
int DeleteRow(HWND dialog, AMenuList* list, int row, int grid, int button) {
    if (!list || row < 0) return row;
    // RemoveAt hands the item back to the caller, who has to delete it. The grid row must go in
    // the same step, or later rows would name the wrong items.
    delete list->RemoveAt(row);
    HWND g = Grid(dialog, grid);
    Send(g, kTvgDeleteRows);
    const int count = static_cast<int>(Send(g, kTvgCount));
    // The last remaining row may not be deleted, so its button goes off as soon as one is left.
    if (count == 1) Enable(dialog, button, false);
    return MenuRowAfterDelete(row, count);
}

void OnKindChosen(HWND dialog, EditorState& s, HWND sender) {
    HWND grid = Grid(dialog, kMenuEditorMenusGrid);
    // A command that comes without a window handle falls back on the cell editor the grid has
    // open.
    HWND combo = sender ? sender : reinterpret_cast<HWND>(Send(grid, kTvgEditor));
    const LRESULT at = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : -1;
    if (at < 0 || !s.set->At(s.menuRow)) return;
    const auto kind = static_cast<uint32_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    ASubMenu* menu = MenuEditCreateSubMenu(kind);
    // The old menu goes together with its items, so s.items may point into freed memory until
    // ShowItems at the end renews it. The new menu takes the same index, which keeps the grid rows
    // in step.
    delete s.set->RemoveAt(s.menuRow);
    s.set->InsertAt(s.menuRow, menu);
    // The row shows the chosen kind (the combo only tells of the choice).
    Send(grid, kTvgColumn, 0, 1);
    Send(grid, kTvgValue, 0, static_cast<LPARAM>(kind));
    Send(grid, kTvgColumn, 1, 1);
    // The new menu starts with its own default name, so the name cell is overwritten too before
    // the cursor returns to the kind column.
    Send(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(menu->Name().c_str()));
    Send(grid, kTvgColumn, 0, 1);
    ShowItems(dialog, s, menu);
}

void OnCommandChosen(HWND dialog, EditorState& s, HWND sender) {
    HWND grid = Grid(dialog, kMenuEditorItemsGrid);
    HWND combo = sender ? sender : reinterpret_cast<HWND>(Send(grid, kTvgEditor));
    const LRESULT at = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : -1;
    if (at < 0 || !s.items || !s.items->At(s.itemRow)) return;
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
    std::string name;
    if (length >= 0) {
        // One extra byte holds the terminator that CB_GETLBTEXT writes. The reported length may
        // exceed the real one, so the string is then cut at the terminator.
        name.assign(static_cast<size_t>(length) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name.data()));
        name.resize(std::char_traits<char>::length(name.c_str()));
    }
    const auto data = static_cast<uint32_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    Send(grid, kTvgColumn, 0, 1);
    Send(grid, kTvgValue, 0, static_cast<LPARAM>(data));
    Send(grid, kTvgNextCell, 0, 1);
    Send(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(name.c_str()));
    Send(grid, kTvgColumn, 0, 1);
    // The combo's data is first turned into an item value, then an item of the fitting type is
    // made. The combo text becomes its name, the same text the grid row has just been given.
    AMenuItem* item = MenuEditCreateItem(MenuEditItemValue(data), s.viewNames);
    item->SetName(name);
    // Removing and inserting at one index leaves the number of items and the positions of the
    // others unchanged.
    delete s.items->RemoveAt(s.itemRow);
    s.items->InsertAt(s.itemRow, item);
}

void OnCellEdited(EditorState& s, HWND grid) {
    char text[kCellText] = {};
    Send(grid, kTvgCopyText, kCellText, reinterpret_cast<LPARAM>(text));
    const bool menus = GetDlgCtrlID(grid) == kMenuEditorMenusGrid;
    // The edited grid decides the list: the menus grid renames a menu of the set, the items grid
    // an item of the current menu. A row without an item is ignored.
    AMenuItem* item = menus ? s.set->At(s.menuRow) : (s.items ? s.items->At(s.itemRow) : nullptr);
    if (item) item->SetName(text);
}

LRESULT OnRowMoved(HWND dialog, EditorState& s, HWND grid, int row) {
    // Moving within the items grid needs no refill, just the new row and the note that this grid
    // is active.
    if (GetDlgCtrlID(grid) == kMenuEditorItemsGrid) {
        s.activeGrid = kMenuEditorItemsGrid;
        s.itemRow = row;
        return 1;
    }
    if (row == s.menuRow) return 0;
    s.menuRow = row;
    const bool wasActive = s.activeGrid == kMenuEditorMenusGrid;
    // Coming back from the items grid, the menus grid is kept from painting until the items are
    // refilled and the current cell is shown, then it is redrawn once.
    if (!wasActive) Send(grid, WM_SETREDRAW, FALSE);
    if (AMenuItem* item = s.set->At(row); dynamic_cast<ASubMenu*>(item)) ShowItems(dialog, s, item);
    if (!wasActive) {
        Send(grid, kTvgShowCell, 1, 0);
        Send(grid, WM_SETREDRAW, TRUE);
        InvalidateRect(grid, nullptr, TRUE);
        s.activeGrid = kMenuEditorMenusGrid;
    }
    return 1;
}

// A drag starts: the grid gives the axis (0 rows) and the run's first and
// last row.
void OnDragStart(EditorState& s, LPARAM run) {
    // The words are axis, first row and last row: 0, 2, 4 means rows 2 to 4, so dragFirst is 2 and
    // dragCount 3. A run of columns or a reversed run leaves dragFirst at -1, and the drop then
    // moves nothing.
    uint16_t words[3] = {};
    if (run) std::memcpy(words, reinterpret_cast<const void*>(run), sizeof words);
    const bool rows = run && words[0] == 0 && words[2] >= words[1];
    s.dragFirst = rows ? words[1] : -1;
    s.dragCount = rows ? words[2] - words[1] + 1 : 0;
    s.dragTarget = -1;
}

// The grid moved the dragged rows: their items move the same way in the
// grid's list, and the grid's current row becomes the editor's.
void OnRowsDropped(HWND dialog, EditorState& s, HWND grid) {
    const bool menus = GetDlgCtrlID(grid) == kMenuEditorMenusGrid;
    AMenuList* list = menus ? s.set : s.items;
    // Both numbers must have been set, so a drop without a valid start or without a landing row
    // leaves the list as it is.
    if (s.dragFirst >= 0 && s.dragTarget >= 0 && list)
        MenuEditMoveRows(list, s.dragFirst, s.dragTarget, s.dragCount);
    // Clearing the drag here stops a later notification from moving the same rows again.
    s.dragFirst = s.dragTarget = -1;
    s.dragCount = 0;
    const int row = LOWORD(Send(grid, kTvgRow, static_cast<WPARAM>(-1), 1));
    if (!menus) {
        s.itemRow = row;
        return;
    }
    s.menuRow = row;
    // The current row may hold another menu after the move, so the items grid is filled for it
    // anew.
    if (AMenuItem* item = s.set->At(row)) ShowItems(dialog, s, item);
}

void OnOk(HWND dialog, EditorState& s) {
    char text[kMenuSetNameMax + 2] = {};
    GetDlgItemTextA(dialog, kMenuEditorName, text, sizeof text);
    std::string name;
    const int status = MenuEditCheckName(s.sets, text, s.mode, s.stored, &name);
    if (status != 0) {
        ShowMessageId(status, MB_ICONHAND, {});
        if (status == kMsgMenuSetNameEmpty) SetFocus(GetDlgItem(dialog, kMenuEditorName));
        // A refused name leaves the dialog open with the edits intact.
        return;
    }
    // Menus and items were changed in the set as the user worked; the name alone waits for OK.
    // Cancel therefore does not undo those edits, and the caller has to decide what becomes of the
    // set.
    s.set->SetName(name);
    EndDialog(dialog, IDOK);
}

LRESULT EditorHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    EditorState* s = Current();
    if (!s) return DlgDefDialogProc(dialog, message, wParam, lParam);
    // Grid notifications carry the sending grid in wParam; for other messages this value is no
    // window and is not used.
    auto grid = reinterpret_cast<HWND>(wParam);
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog, *s); return TRUE;
    case kTvgNoteCellChanged: return OnRowMoved(dialog, *s, grid, HIWORD(lParam));
    case kTvgNoteEditChange: return 0;
    case kTvgNoteEditDone: OnCellEdited(*s, grid); return 0;
    // Posting the cancel lets the grid finish its key handling before the dialog closes.
    case kTvgNoteEscape: PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); return 0;
    case kTvgNoteSelection: OnDragStart(*s, lParam); return 0;
    // The landing row is noted while the grid asks, and 1 allows the drop; OnRowsDropped uses the
    // row afterwards.
    case kTvgNoteRemoval: s->dragTarget = HIWORD(lParam); return 1;
    case kTvgNoteEditState: OnRowsDropped(dialog, *s, grid); return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kMenuEditorAddItem: AddItem(dialog, *s); return TRUE;
        case kMenuEditorDeleteItem:
            s->itemRow = DeleteRow(dialog, s->items, s->itemRow, kMenuEditorItemsGrid, kMenuEditorDeleteItem);
            return TRUE;
        case kMenuEditorAddMenu: AddMenu(dialog, *s); return TRUE;
        case kMenuEditorDeleteMenu:
            if (s->menuRow < 0) return TRUE;
            s->menuRow = DeleteRow(dialog, s->set, s->menuRow, kMenuEditorMenusGrid, kMenuEditorDeleteMenu);
            // The deleted menu owned the list that s.items pointed to, so the items grid must be
            // set up for the menu that is now current.
            ShowItems(dialog, *s, s->set->At(s->menuRow));
            return TRUE;
        case kMenuEditorKinds:
            if (HIWORD(wParam) == CBN_SELCHANGE) OnKindChosen(dialog, *s, reinterpret_cast<HWND>(lParam));
            return TRUE;
        case kMenuEditorCommands:
            if (HIWORD(wParam) == CBN_SELCHANGE) OnCommandChosen(dialog, *s, reinterpret_cast<HWND>(lParam));
            return TRUE;
        case IDOK: OnOk(dialog, *s); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return DlgDefDialogProc(dialog, message, wParam, lParam);
        }
    case DLGM_GETHELPCONTEXT: return kMenuEditorDialog;
    default: return DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(EditorHandler, dialog, message, wParam, lParam);
}

}  // namespace

int MenuEditorRun(MenuMap* sets, AMenuList* set, const std::string& name, int mode, const AMenuList* stored) {
    if (!set) return 0;
    if (!name.empty()) set->SetName(name);
    // The state lives on this stack frame and the modal call returns before it ends. The earlier
    // pointer is put back afterwards, so an editor opened inside another does not lose the outer
    // state.
    EditorState state;
    state.sets = sets;
    state.set = set;
    state.stored = stored;
    state.mode = mode;
    EditorState* outer = Current();
    Current() = &state;
    const INT_PTR result =
        Neighbour().dialogs->DlgBoxParam(App().resources, kMenuEditorDialog, AppGetOwnerWindow(), EditorProc, 0);
    Current() = outer;
    // Cancel and a dialog that could not be created both come back as 0.
    return result == IDOK ? IDOK : 0;
}

}  // namespace app
