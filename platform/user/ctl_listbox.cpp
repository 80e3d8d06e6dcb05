// The list box: single, multiple and extended selection, sorted lists,
// owner-drawn fixed and variable items, item data, searching, type-ahead,
// the keyboard, the mouse and the wheel, several columns, tab stops and
// scroll bars, with LBN_ notifications to the parent.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control_state.h"
#include "platform/win_dialogs.h"
#include "platform/win_text.h"
#include "text_layout.h"
#include "window.h"

namespace platform::user {
namespace {

// Where there are no strings, `text` stays empty and `data` holds the value given on insertion.
// `selected` counts just in lists with multiple or extended selection; a single-selection list
// goes by `ListBox::current` instead.
struct ListBoxItem {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
    // Zero means the item has no height of its own, and `HeightOf` then uses the list's
    // `itemHeight`.
    int height = 0;
};

// State of one list box window, fetched by window handle. The indices here are plain numbers into
// `items`, so code that inserts or removes items has to adjust them itself.
struct ListBox {
    std::vector<ListBoxItem> items;
    int current = -1;  // single selection: the selected item
    int caret = 0;     // the focused item
    int anchor = 0;    // extended selection: where a shift range starts
    // Index of the first item in view. With several columns `SetTop` rounds it down to the start
    // of a column.
    int top = 0;
    int itemHeight = 0;
    bool focused = false;
    HFONT font = nullptr;
    std::vector<int> tabStops;  // dialog units; empty: the default stops
    int columnWidth = 0;        // several columns: pixels per column
    int extent = 0;             // horizontal extent for the scroll bar
    int xOffset = 0;            // pixels scrolled to the left
    std::string typed;          // type-ahead prefix
    uint64_t typedAt = 0;
    bool vscroll = false, hscroll = false;  // created with scroll bars
    // Set while `UpdateListBars` runs. Showing or hiding a bar resizes the client, which sends
    // WM_SIZE and would enter that method again.
    bool updatingBars = false;
};

constexpr int kDefaultColumnChars = 15;
constexpr uint64_t kListTypeAheadMs = 1000;   // a pause longer than this starts a new prefix
constexpr int kWheelLines = 3;

DWORD ListBoxStyle(HWND w) { return StyleOf(w); }
bool Multi(HWND w) { return ListBoxStyle(w) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
bool OwnerDrawList(HWND w) { return ListBoxStyle(w) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
// An owner-drawn list without LBS_HASSTRINGS stores a bare value per item. Inserting, sorting,
// searching and reading text all branch on this test.
bool HasStrings(HWND w) { return !OwnerDrawList(w) || (ListBoxStyle(w) & LBS_HASSTRINGS); }
bool Columns(HWND w) { return ListBoxStyle(w) & LBS_MULTICOLUMN; }
int ItemCount(const ListBox& l) { return static_cast<int>(l.items.size()); }
bool ValidItem(const ListBox& l, int i) { return i >= 0 && i < ItemCount(l); }
void UpdateListBars(HWND w, ListBox& l);
// Repaints and also refreshes the scroll bars, so code that changes the items, `top` or the sizes
// calls this instead of invalidating the window directly.
void RedrawList(HWND w) {
    InvalidateRect(w, nullptr, TRUE);
    if (ListBox* l = ControlState<ListBox>(w)) UpdateListBars(w, *l);
}

void NotifyList(HWND w, WORD code) {
    if (ListBoxStyle(w) & LBS_NOTIFY) NotifyParent(w, code);
}

// Measures in the control's own font, or in the DC's default font when none is set. The old font
// goes back into the DC before it is released.
int FontHeight(HWND w, const ListBox& l) {
    HDC dc = GetDC(w);
    HGDIOBJ old = l.font ? SelectObject(dc, l.font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    return tm.tmHeight;
}

int AverageCharWidth(HWND w, const ListBox& l) {
    HDC dc = GetDC(w);
    HGDIOBJ old = l.font ? SelectObject(dc, l.font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    // The floor of 1 keeps the default column width above zero; `VisibleColumns` and `ListItemAt`
    // divide by it.
    return std::max(1, static_cast<int>(tm.tmAveCharWidth));
}

// Asks the owner for a height through WM_MEASUREITEM. The structure goes out filled with the
// current `itemHeight`, so an owner that leaves the field alone gets the default.
int MeasureListItem(HWND w, ListBox& l, int index, ULONG_PTR data) {
    MEASUREITEMSTRUCT m{};
    m.CtlType = ODT_LISTBOX;
    m.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
    m.itemID = static_cast<UINT>(index);
    m.itemHeight = static_cast<UINT>(l.itemHeight);
    m.itemData = data;
    SendMessageA(ReportTarget(w), WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
    return static_cast<int>(m.itemHeight);
}

int HeightOf(const ListBox& l, int i) {
    return ValidItem(l, i) && l.items[static_cast<size_t>(i)].height ? l.items[static_cast<size_t>(i)].height : l.itemHeight;
}

// Finds where a new item belongs, after any equal ones. Strings compare without regard to case:
// "bob" added to "apple", "Bob", "cat" gets index 2. Without strings the owner compares values,
// one message per item until one sorts after the new item.
int SortedPosition(HWND w, const ListBox& l, const ListBoxItem& item) {
    if (!HasStrings(w)) {
        COMPAREITEMSTRUCT c{};
        c.CtlType = ODT_LISTBOX;
        c.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
        c.hwndItem = w;
        int i = 0;
        for (; i < ItemCount(l); ++i) {
            // The new item is not in the list yet, so it has no index and is passed as -1; the
            // owner must go by its data.
            c.itemID1 = static_cast<UINT>(-1);
            c.itemData1 = item.data;
            c.itemID2 = static_cast<UINT>(i);
            c.itemData2 = l.items[static_cast<size_t>(i)].data;
            if (SendMessageA(ReportTarget(w), WM_COMPAREITEM, c.CtlID, reinterpret_cast<LPARAM>(&c)) < 0) break;
        }
        return i;
    }
    // The binary search needs the items to be in this order already. LB_INSERTSTRING places items
    // by index without sorting.
    auto at = std::upper_bound(l.items.begin(), l.items.end(), item, [](const ListBoxItem& a, const ListBoxItem& b) {
        return lstrcmpiA(a.text.c_str(), b.text.c_str()) < 0;
    });
    return static_cast<int>(at - l.items.begin());
}

LRESULT InsertItem(HWND w, ListBox& l, int index, LPARAM lParam, bool sorted) {
    ListBoxItem item;
    if (HasStrings(w)) item.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    else item.data = static_cast<ULONG_PTR>(lParam);
    // A negative index passes this check on purpose: it means append, or a place found by sorting.
    if (index > ItemCount(l)) return LB_ERR;
    if (sorted) index = SortedPosition(w, l, item);
    else if (index < 0) index = ItemCount(l);
    // The owner is asked before the item goes in, so at this moment the index names the place the
    // item is about to take.
    if (ListBoxStyle(w) & LBS_OWNERDRAWVARIABLE) item.height = MeasureListItem(w, l, index, item.data);
    l.items.insert(l.items.begin() + index, item);
    // Keeps the same item selected when one is inserted at or before it: with `current` 2, an
    // insertion at 1 makes it 3. A `current` of -1 is below any index and stays.
    if (l.current >= index) ++l.current;
    RedrawList(w);
    return index;
}

void ClearSelection(ListBox& l) {
    for (ListBoxItem& i : l.items) i.selected = false;
    l.current = -1;
}

// In a list with multiple or extended selection `i` must be a valid index, since it is used to
// reach the item without a check.
bool IsSelected(HWND w, const ListBox& l, int i) {
    return Multi(w) ? l.items[static_cast<size_t>(i)].selected : l.current == i;
}

RECT ListBoxClient(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return r;
}

// Several columns: whole rows per column, columns in view.
int Rows(HWND w, const ListBox& l) { return std::max(1, static_cast<int>(ListBoxClient(w).bottom / std::max(1, l.itemHeight))); }
int ColumnWidth(HWND w, const ListBox& l) {
    return l.columnWidth > 0 ? l.columnWidth : kDefaultColumnChars * AverageCharWidth(w, l);
}
// Counts whole columns: a client 250 pixels wide with columns of 100 gives 2. At least one is
// reported, even when the client is narrower than a column.
int VisibleColumns(HWND w, const ListBox& l) { return std::max(1, static_cast<int>(ListBoxClient(w).right / ColumnWidth(w, l))); }
// Rounds down where plain division rounds toward zero. With 5 rows, the item just before `top` has
// offset -1: `-1 / 5` would put it in column 0, but this gives -1, the column to the left. `b`
// must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The highest top index that still fills the view.
int MaxTop(HWND w, const ListBox& l) {
    if (l.items.empty()) return 0;
    // Example with 23 items, 5 rows and 2 visible columns: the last item is in column 4, so the
    // view may start at column 3, which is index 15.
    if (Columns(w)) {
        int rows = Rows(w, l);
        return std::max(0, (ItemCount(l) - 1) / rows - VisibleColumns(w, l) + 1) * rows;
    }
    // Heights can differ, so this adds them up from the last item backwards until one no longer
    // fits. With 10 items of 20 pixels and room for 90, four fit, the fifth makes 100, and the
    // result is 6.
    int room = ListBoxClient(w).bottom, used = 0, i = ItemCount(l) - 1;
    for (; i >= 0; --i) {
        used += HeightOf(l, i);
        if (used > room) break;
    }
    // If even the last item is taller than the view, `i + 1` equals the item count; the clamp
    // brings it back to the last item.
    return std::clamp(i + 1, 0, ItemCount(l) - 1);
}

// Limits `top` to what the view can use and reports whether it moved. An unchanged position causes
// no repaint. With 5 rows per column, a request for 13 becomes 10.
bool SetTop(HWND w, ListBox& l, int top) {
    top = std::clamp(top, 0, MaxTop(w, l));
    if (Columns(w)) top = top / Rows(w, l) * Rows(w, l);
    if (top == l.top) return false;
    l.top = top;
    RedrawList(w);
    return true;
}

// Changes `top` without repainting; the callers follow it with `RedrawList`. The index must be
// valid.
void EnsureVisible(HWND w, ListBox& l, int index) {
    if (Columns(w)) {
        // Moves by whole columns and no further than needed. With 5 rows, 2 visible columns and
        // `top` 0, item 13 is in column 2, so `top` becomes 5 and columns 1 and 2 are shown.
        int rows = Rows(w, l), column = FloorDiv(index - l.top, rows), visible = VisibleColumns(w, l);
        if (column < 0) l.top = index / rows * rows;
        else if (column >= visible) l.top = (index / rows - visible + 1) * rows;
        return;
    }
    RECT r = ListBoxClient(w);
    if (index < l.top) l.top = index;
    // Drops one item at a time from the top until everything from `top` through `index` fits. An
    // item taller than the client ends the loop by becoming the top item itself.
    while (l.top < index) {
        int y = 0;
        for (int i = l.top; i <= index; ++i) y += HeightOf(l, i);
        if (y <= r.bottom) break;
        ++l.top;
    }
}

// Accepts the ends in either order and ignores the part outside the list. It touches the item
// flags alone, so it has no effect on a single selection.
void SelectRange(ListBox& l, int from, int to, bool select) {
    if (from > to) std::swap(from, to);
    for (int i = std::max(from, 0); i <= to && i < ItemCount(l); ++i) l.items[static_cast<size_t>(i)].selected = select;
}

int ListItemAt(HWND w, const ListBox& l, int x, int y) {
    if (Columns(w)) {
        int rows = Rows(w, l), row = y / std::max(1, l.itemHeight), column = x / ColumnWidth(w, l);
        // Negative coordinates need their own test because division rounds them toward zero, into
        // row or column 0. The strip below the last whole row belongs to no item.
        if (x < 0 || y < 0 || row >= rows) return -1;
        int i = l.top + column * rows + row;
        return ValidItem(l, i) ? i : -1;
    }
    // Adds up heights from the top item, since they may differ. `x` plays no part: an item takes
    // the full width.
    int top = 0;
    for (int i = l.top; i < ItemCount(l); ++i) {
        int bottom = top + HeightOf(l, i);
        if (y >= top && y < bottom) return i;
        top = bottom;
    }
    return -1;
}

// A user's choice of item `i` (click or keyboard), by the selection style.
void ChooseItem(HWND w, ListBox& l, int i, bool shift, bool control, bool toggle) {
    // A click on empty space arrives as -1 and ends here, leaving the selection alone and sending
    // no notification.
    if (!ValidItem(l, i)) return;
    DWORD style = ListBoxStyle(w);
    l.caret = i;
    // Without Control the old selection goes first. Shift then selects from the anchor and leaves
    // the anchor where it is, so later Shift choices start from the same item: anchor 3, Shift on
    // 7 gives 3 to 7, then Shift on 5 gives 3 to 5.
    if (style & LBS_EXTENDEDSEL) {
        if (!control) ClearSelection(l);
        if (shift) SelectRange(l, l.anchor, i, true);
        else {
            // Control flips this one item and keeps the others; a plain choice leaves it as the
            // sole selected item.
            l.items[static_cast<size_t>(i)].selected = control ? !l.items[static_cast<size_t>(i)].selected : true;
            l.anchor = i;
        }
    } else if (style & LBS_MULTIPLESEL) {
        if (toggle) l.items[static_cast<size_t>(i)].selected = !l.items[static_cast<size_t>(i)].selected;
    } else {
        l.current = i;
    }
    EnsureVisible(w, l, i);
    RedrawList(w);
    // Sent last, so a parent that queries the list from its handler sees the new selection. It
    // goes out even if the same item was chosen again.
    NotifyList(w, LBN_SELCHANGE);
}

// Number of items a page key or page scroll moves by. A one-column list divides by the default
// height, so with items of varying height this is an estimate.
int PageSize(HWND w, const ListBox& l) {
    if (Columns(w)) return Rows(w, l) * VisibleColumns(w, l);
    return std::max(1, static_cast<int>(ListBoxClient(w).bottom / std::max(1, l.itemHeight)));
}

// Moves to item `to` as the keyboard does for the selection style.
void KeyTo(HWND w, ListBox& l, int to) {
    // The list must not be empty, or the clamp's upper limit would be -1, below its lower one.
    // Callers check this before they get here.
    to = std::clamp(to, 0, ItemCount(l) - 1);
    // With multiple selection the keyboard moves the focus alone. Nothing is selected and the
    // parent is not notified; the space bar does the selecting.
    if (ListBoxStyle(w) & LBS_MULTIPLESEL) {
        l.caret = to;
        EnsureVisible(w, l, to);
        RedrawList(w);
        return;
    }
    // Control is passed as false, so an arrow key in an extended list replaces the selection, or
    // stretches it from the anchor while Shift is down.
    ChooseItem(w, l, to, GetKeyState(VK_SHIFT) < 0, false, false);
}

void ListKeyDown(HWND w, ListBox& l, WPARAM key) {
    if (l.items.empty()) return;
    // Lists with multiple or extended selection move from the focused item, the others from the
    // selected one. The targets worked out below may run past either end, as `KeyTo` clamps them.
    int from = Multi(w) ? l.caret : std::max(l.current, 0);
    bool columns = Columns(w);
    int to = from;
    switch (key) {
    // Items fill a column from top to bottom, so the neighbour to the left is a full column of
    // rows back: with 5 rows, item 12 goes to 7.
    case VK_LEFT: to = columns ? from - Rows(w, l) : from - 1; break;
    case VK_RIGHT: to = columns ? from + Rows(w, l) : from + 1; break;
    case VK_UP: to = from - 1; break;
    // With nothing selected, Down picks the first item; `from` is already 0 then, and adding one
    // would skip it.
    case VK_DOWN: to = l.current < 0 && !Multi(w) ? 0 : from + 1; break;
    case VK_PRIOR: to = from - PageSize(w, l); break;
    case VK_NEXT: to = from + PageSize(w, l); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = ItemCount(l) - 1; break;
    case VK_SPACE:
        if (ListBoxStyle(w) & LBS_MULTIPLESEL) ChooseItem(w, l, l.caret, false, false, true);
        return;
    default: return;
    }
    KeyTo(w, l, to);
}

// LBS_WANTKEYBOARDINPUT: the owner sees keys first (WM_VKEYTOITEM, and
// WM_CHARTOITEM for lists without strings). -2 means it handled the key,
// -1 asks for the usual action, an index moves there.
bool OwnerTakesKey(HWND w, ListBox& l, UINT message, WPARAM key) {
    if (!(ListBoxStyle(w) & LBS_WANTKEYBOARDINPUT)) return false;
    WPARAM wp = MAKEWPARAM(static_cast<WORD>(key), static_cast<WORD>(l.caret));
    auto answer = static_cast<int>(SendMessageA(ReportTarget(w), message, wp, reinterpret_cast<LPARAM>(w)));
    if (answer == -1) return false;
    // An index past the last item moves nowhere, but the key still counts as taken, as it does for
    // negative answers other than -1.
    if (answer >= 0 && ValidItem(l, answer)) KeyTo(w, l, answer);
    return true;
}

int FindListItem(HWND w, const ListBox& l, int after, const char* text, bool exact);

// Typed characters build a prefix (until a pause) and move to the next item
// it starts; a prefix nothing matches starts over with the last character.
void ListTypeAhead(HWND w, ListBox& l, char c) {
    if (!HasStrings(w) || l.items.empty()) return;
    uint64_t now = Now();
    if (now - l.typedAt > kListTypeAheadMs) l.typed.clear();
    l.typedAt = now;
    l.typed += c;
    int from = Multi(w) ? l.caret : l.current;
    // A first letter searches from the item after the current one, so typing it again after a
    // pause steps on. A longer prefix starts one earlier so that the current item may keep
    // matching. In "Bar", "Bat", "Box" with "Bar" selected, "b" goes to "Bat", and "bo" tries
    // "Bat" again before reaching "Box".
    int found = FindListItem(w, l, l.typed.size() == 1 ? from : from - 1, l.typed.c_str(), false);
    if (found == LB_ERR && l.typed.size() > 1) {
        // This also makes quick repeats of one letter work: "bb" matches nothing in such a list,
        // so the search restarts with "b" after the current item.
        l.typed.assign(1, c);
        found = FindListItem(w, l, from, l.typed.c_str(), false);
    }
    if (found != LB_ERR) KeyTo(w, l, found);
}

void Character(HWND w, ListBox& l, WPARAM c) {
    if (!HasStrings(w) && OwnerTakesKey(w, l, WM_CHARTOITEM, c)) return;
    // Control characters such as Enter and Backspace do not join the prefix. In a
    // multiple-selection list the space has already toggled an item on key-down, so it must not
    // start a search as well.
    if (c < 0x20 || c > 0xFF || (c == ' ' && (ListBoxStyle(w) & LBS_MULTIPLESEL))) return;
    ListTypeAhead(w, l, static_cast<char>(c));
}

// Focus is taken before the item is chosen, so the parent hears LBN_SETFOCUS ahead of
// LBN_SELCHANGE.
void ClickListItem(HWND w, ListBox& l, WPARAM keys, LPARAM lParam) {
    // A combo's dropped list leaves the keyboard with the combo.
    if (GetFocus() != w && !(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) SetFocus(w);
    int i = ListItemAt(w, l, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    ChooseItem(w, l, i, keys & MK_SHIFT, keys & MK_CONTROL, true);
}

void DrawListItem(HWND w, ListBox& l, HDC dc, int i, RECT r) {
    const ListBoxItem& item = l.items[static_cast<size_t>(i)];
    bool selected = IsSelected(w, l, i);
    // The focus mark follows the caret in lists with multiple or extended selection, and the
    // selected item otherwise. A single-selection list with nothing selected shows none.
    bool focus = l.focused && i == (Multi(w) ? l.caret : l.current);
    // The owner draws the whole item, including highlight and focus mark, so nothing below runs
    // for it. It gets the DC with the list's font and transparent background mode already set.
    if (OwnerDrawList(w)) {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_LISTBOX;
        d.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
        d.itemID = static_cast<UINT>(i);
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (IsWindowEnabled(w) ? 0 : ODS_DISABLED);
        d.hwndItem = w;
        d.hDC = dc;
        d.rcItem = r;
        d.itemData = item.data;
        SendMessageA(ReportTarget(w), WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
        return;
    }
    if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(!IsWindowEnabled(w) ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = r;
    // Scrolling sideways shifts the text alone; the highlight and focus rectangle use `r` and keep
    // the full width. The 2 pixels are a left margin.
    text.left += 2 - l.xOffset;
    if (ListBoxStyle(w) & LBS_USETABSTOPS) {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        // `DrawRun` is given a y position, so centring is worked out here: a 16-pixel font in a
        // 20-pixel row starts 2 pixels down. The other branch leaves that to DT_VCENTER.
        int y = text.top + (text.bottom - text.top - tm.tmHeight) / 2;
        DrawRun(dc, text.left, y, item.text, 0, item.text.size(), 0, TabStopsFor(dc, l.tabStops));
    } else {
        // DT_NOPREFIX shows an ampersand in an item as it is instead of underlining the next
        // letter.
        DrawTextA(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (focus) DrawFocusRect(dc, &r);
}

// Where item `index` sits in the client area (above or left of it when
// scrolled out of view).
RECT ItemBox(HWND w, const ListBox& l, int index) {
    RECT client = ListBoxClient(w);
    if (Columns(w)) {
        int rows = Rows(w, l), width = ColumnWidth(w, l);
        // Rounding down keeps `row` within the column for items left of the view. With `top` 5 and
        // 5 rows, item 3 has offset -2, which gives column -1 and row 3.
        int column = FloorDiv(index - l.top, rows), row = index - l.top - column * rows;
        return RECT{column * width, row * l.itemHeight, (column + 1) * width, (row + 1) * l.itemHeight};
    }
    // Sums the heights between `top` and the item, downward or upward, so an item above the view
    // gets a negative y.
    int y = 0;
    if (index >= l.top) for (int i = l.top; i < index; ++i) y += HeightOf(l, i);
    else for (int i = index; i < l.top; ++i) y -= HeightOf(l, i);
    return RECT{0, y, client.right, y + HeightOf(l, index)};
}

void PaintListBox(HWND w, ListBox& l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client = ListBoxClient(w);
    FillRect(dc, &client, ControlBrush(w, dc, WM_CTLCOLORLISTBOX));
    HGDIOBJ oldFont = l.font ? SelectObject(dc, l.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    for (int i = l.top; i < ItemCount(l); ++i) {
        RECT r = ItemBox(w, l, i);
        // In one column the first item below the client ends the painting. With several columns
        // the next item may start a new column at the top, so only passing the right edge ends it.
        if (r.left >= client.right || (!Columns(w) && r.top >= client.bottom)) break;
        if (r.bottom <= client.bottom || !Columns(w)) DrawListItem(w, l, dc, i, r);
    }
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(w, &ps);
}

// LBS_DISABLENOSCROLL keeps a bar with nothing to scroll, disabled.
void SetListBoxBar(HWND w, int bar, int max, int page, int pos) {
    UINT mask = SIF_RANGE | SIF_PAGE | SIF_POS | ((ListBoxStyle(w) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    // The range includes both ends, so callers pass a count less one as `max`. With `max` 0 and a
    // page of 1 or more there is nothing to scroll, and Windows hides the bar unless asked to
    // disable it.
    SCROLLINFO si{sizeof si, mask, 0, max, static_cast<UINT>(std::max(page, 0)), pos, 0};
    SetScrollInfo(w, bar, &si, TRUE);
}

// Scroll bars appear when there is more than the view shows; a bar coming
// or going resizes the client, so the other one is looked at again.
void UpdateListBars(HWND w, ListBox& l) {
    if (l.updatingBars || (!l.vscroll && !l.hscroll)) return;
    l.updatingBars = true;
    // Two passes at most, so bars that affect each other's need cannot keep the loop going. If the
    // client size did not change, the first pass is enough.
    for (int pass = 0; pass < 2; ++pass) {
        RECT before = ListBoxClient(w);
        if (Columns(w)) {
            // Rounds the column count up: 11 items in 5 rows need 3 columns. The bar then counts
            // in columns, not items.
            int rows = Rows(w, l), columns = (ItemCount(l) + rows - 1) / rows, visible = VisibleColumns(w, l);
            if (l.hscroll) SetListBoxBar(w, SB_HORZ, columns > visible ? columns - 1 : 0, visible, l.top / rows);
        } else {
            int page = PageSize(w, l);
            // The horizontal bar counts pixels, while the vertical one counts items. `MaxTop`
            // decides whether the vertical bar is needed because it adds up the real heights.
            if (l.hscroll) SetListBoxBar(w, SB_HORZ, l.extent > before.right ? l.extent - 1 : 0, before.right, l.xOffset);
            if (l.vscroll) SetListBoxBar(w, SB_VERT, MaxTop(w, l) > 0 ? ItemCount(l) - 1 : 0, page, l.top);
        }
        RECT after = ListBoxClient(w);
        if (EqualRect(&before, &after)) break;
    }
    l.updatingBars = false;
}

// Works in whatever unit the caller uses: items, columns or pixels. The result may be out of range
// and the caller must clamp it. Codes not listed, such as the end of a scroll, leave the position
// alone.
int ScrollTarget(int code, int now, int line, int page, int last, int thumb) {
    switch (code) {
    case SB_LINEUP: return now - line;
    case SB_LINEDOWN: return now + line;
    case SB_PAGEUP: return now - page;
    case SB_PAGEDOWN: return now + page;
    case SB_TOP: return 0;
    case SB_BOTTOM: return last;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: return thumb;
    default: return now;
    }
}

void VScroll(HWND w, ListBox& l, int code, int thumb) {
    if (Columns(w)) return;
    // The item count passed as `last` lies beyond any usable top index; `SetTop` pulls it back to
    // the highest one.
    SetTop(w, l, ScrollTarget(code, l.top, 1, PageSize(w, l), ItemCount(l), thumb));
}

void HScroll(HWND w, ListBox& l, int code, int thumb) {
    if (Columns(w)) {
        int rows = Rows(w, l);
        // Converts the top index to a column, scrolls in columns and converts back. With 5 rows
        // and `top` 10, one line to the right goes from column 2 to 3, so `top` becomes 15.
        SetTop(w, l, ScrollTarget(code, l.top / rows, 1, VisibleColumns(w, l), ItemCount(l), thumb) * rows);
        return;
    }
    int width = ListBoxClient(w).right;
    int to = ScrollTarget(code, l.xOffset, AverageCharWidth(w, l), width, l.extent, thumb);
    // An extent of 300 in a client of 200 allows offsets from 0 to 100. When the extent fits, the
    // inner `max` leaves 0 as the sole position.
    to = std::clamp(to, 0, std::max(0, l.extent - width));
    if (to == l.xOffset) return;
    l.xOffset = to;
    RedrawList(w);
}

void Wheel(HWND w, ListBox& l, WPARAM wParam) {
    // Rolling away from the user gives a positive delta and moves toward the start: a delta of 240
    // is two notches, or 6 items up. With several columns a notch moves one column.
    int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    SetTop(w, l, l.top - notches * (Columns(w) ? Rows(w, l) : kWheelLines));
}

// Searches from the item after `after`, wraps round and tries `after` itself last: with 5 items
// and `after` 3 the order is 4, 0, 1, 2, 3. An `after` outside the list starts at item 0. Case is
// ignored.
int FindListItem(HWND w, const ListBox& l, int after, const char* text, bool exact) {
    int n = ItemCount(l);
    if (!n || (HasStrings(w) && !text)) return LB_ERR;
    // Without strings `text` is the item value to look for, not a pointer to characters, so it
    // must not be read.
    size_t length = HasStrings(w) ? std::strlen(text) : 0;
    for (int step = 1; step <= n; ++step) {
        int i = ((after < 0 || after >= n ? -1 : after) + step) % n;
        const ListBoxItem& item = l.items[static_cast<size_t>(i)];
        if (!HasStrings(w)) {
            if (item.data == reinterpret_cast<ULONG_PTR>(text)) return i;
            continue;
        }
        std::string head = exact ? item.text : item.text.substr(0, length);
        if (lstrcmpiA(head.c_str(), text) == 0) return i;
    }
    return LB_ERR;
}

LRESULT SetCurSel(HWND w, ListBox& l, int index) {
    if (Multi(w)) return LB_ERR;
    // An index outside the list clears the selection too, not just -1. No notification is sent
    // from here.
    l.current = ValidItem(l, index) ? index : -1;
    if (l.current >= 0) {
        l.caret = index;
        EnsureVisible(w, l, index);
    }
    RedrawList(w);
    return l.current >= 0 || index == -1 ? l.current : LB_ERR;
}

LRESULT SetSel(HWND w, ListBox& l, bool select, int index) {
    if (!Multi(w)) return LB_ERR;
    // An index of -1 applies to the whole list and leaves the caret alone. In an empty list the
    // range 0 to -1 is swapped to -1 to 0, and the item count check in `SelectRange` stops it.
    if (index == -1) SelectRange(l, 0, ItemCount(l) - 1, select);
    else if (ValidItem(l, index)) l.items[static_cast<size_t>(index)].selected = select;
    else return LB_ERR;
    if (index >= 0) l.caret = index;
    RedrawList(w);
    return LB_OKAY;
}

LRESULT DeleteItem(HWND w, ListBox& l, int index) {
    if (!ValidItem(l, index)) return LB_ERR;
    // The owner is told while the item is still in the list, so its data can be passed along and
    // released.
    if (OwnerDrawList(w)) {
        DELETEITEMSTRUCT d{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(w)), static_cast<UINT>(index), w,
                           l.items[static_cast<size_t>(index)].data};
        SendMessageA(ReportTarget(w), WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    }
    l.items.erase(l.items.begin() + index);
    // Deleting the selected item leaves nothing selected; deleting an earlier one moves the index
    // down so it keeps naming the same item. With `current` 4, deleting 2 makes it 3.
    if (l.current == index) l.current = -1;
    else if (l.current > index) --l.current;
    // The inner `max` keeps the upper limit at 0 once the last item is gone, so caret and top end
    // at 0 in an empty list.
    l.caret = std::clamp(l.caret, 0, std::max(0, ItemCount(l) - 1));
    l.top = std::clamp(l.top, 0, std::max(0, ItemCount(l) - 1));
    RedrawList(w);
    return ItemCount(l);
}

// Writes indices in ascending order, at most `max` of them, and returns how many were written. The
// caller's array must have room for `max` integers.
LRESULT GetSelItems(HWND w, const ListBox& l, int max, int* out) {
    if (!Multi(w)) return LB_ERR;
    int n = 0;
    for (int i = 0; i < ItemCount(l) && n < max; ++i)
        if (l.items[static_cast<size_t>(i)].selected) out[n++] = i;
    return n;
}

LRESULT ListItemRect(HWND w, const ListBox& l, int index, RECT* out) {
    if (!ValidItem(l, index) || !out) return LB_ERR;
    *out = ItemBox(w, l, index);
    return LB_OKAY;
}

// No buffer size is passed, so the caller must provide room for the text and its terminating null,
// or for one pointer-sized value in a list without strings. LB_GETTEXTLEN gives the length without
// the null, as does the return value here.
LRESULT ListItemText(const ListBox& l, HWND w, int index, char* out) {
    if (!ValidItem(l, index) || !out) return LB_ERR;
    const ListBoxItem& item = l.items[static_cast<size_t>(index)];
    if (!HasStrings(w)) {
        std::memcpy(out, &item.data, sizeof item.data);
        return sizeof item.data;
    }
    std::memcpy(out, item.text.c_str(), item.text.size() + 1);
    return static_cast<LRESULT>(item.text.size());
}

LRESULT ListBoxMessage(HWND w, ListBox& l, UINT message, WPARAM wParam, LPARAM lParam) {
    // Many messages carry an item index in `wParam`, and the cast turns an all-ones value into -1.
    // LB_SETSEL is different: its flag is in `wParam` and its index in `lParam`.
    int index = static_cast<int>(wParam);
    switch (message) {
    case LB_ADDSTRING: return InsertItem(w, l, -1, lParam, ListBoxStyle(w) & LBS_SORT);
    case LB_INSERTSTRING: return InsertItem(w, l, index, lParam, false);
    case LB_DELETESTRING: return DeleteItem(w, l, index);
    // Items go one by one so that an owner-drawn list reports each deletion. Working from the end
    // avoids shifting the remaining items, and `DeleteItem` clears the single selection on the
    // way.
    case LB_RESETCONTENT:
        while (!l.items.empty()) DeleteItem(w, l, ItemCount(l) - 1);
        l.top = l.caret = l.anchor = 0;
        return 0;
    case LB_GETCOUNT: return ItemCount(l);
    case LB_SETCURSEL: return SetCurSel(w, l, index);
    // In lists with multiple or extended selection this is the focused item, whether or not it is
    // selected.
    case LB_GETCURSEL: return Multi(w) ? (l.items.empty() ? LB_ERR : l.caret) : l.current;
    case LB_SETSEL: return SetSel(w, l, wParam != 0, static_cast<int>(lParam));
    case LB_GETSEL: return ValidItem(l, index) ? IsSelected(w, l, index) : LB_ERR;
    case LB_GETSELCOUNT:
        return Multi(w) ? std::count_if(l.items.begin(), l.items.end(), [](const ListBoxItem& i) { return i.selected; }) : LB_ERR;
    case LB_GETSELITEMS: return GetSelItems(w, l, index, reinterpret_cast<int*>(lParam));
    case LB_SELITEMRANGE:
        if (!Multi(w)) return LB_ERR;
        // Both ends are packed into 16 bits each, so indices above 65535 need LB_SELITEMRANGEEX.
        SelectRange(l, LOWORD(lParam), HIWORD(lParam), wParam != 0);
        RedrawList(w);
        return LB_OKAY;
    case LB_SELITEMRANGEEX:
        if (!Multi(w)) return LB_ERR;
        // The order of the ends decides the action: 2 and 5 select items 2 to 5, while 5 and 2
        // deselect the same items, since `SelectRange` swaps them.
        SelectRange(l, index, static_cast<int>(lParam), index <= static_cast<int>(lParam));
        RedrawList(w);
        return LB_OKAY;
    case LB_GETTEXT: return ListItemText(l, w, index, reinterpret_cast<char*>(lParam));
    case LB_GETTEXTLEN:
        return ValidItem(l, index) ? (HasStrings(w) ? static_cast<LRESULT>(l.items[static_cast<size_t>(index)].text.size()) : sizeof(ULONG_PTR)) : LB_ERR;
    case LB_GETITEMDATA: return ValidItem(l, index) ? static_cast<LRESULT>(l.items[static_cast<size_t>(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!ValidItem(l, index)) return LB_ERR;
        l.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    case LB_FINDSTRING: return FindListItem(w, l, index, reinterpret_cast<const char*>(lParam), false);
    case LB_FINDSTRINGEXACT: return FindListItem(w, l, index, reinterpret_cast<const char*>(lParam), true);
    case LB_SELECTSTRING: {
        int found = static_cast<int>(FindListItem(w, l, index, reinterpret_cast<const char*>(lParam), false));
        if (found == LB_ERR) return LB_ERR;
        // In these lists the found item is added to the selection and the others stay selected.
        if (Multi(w)) SetSel(w, l, true, found);
        else SetCurSel(w, l, found);
        return found;
    }
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX:
        // Index 0 is accepted in an empty list. LB_OKAY does not promise that the item ends up on
        // top, as `SetTop` may stop at an earlier one.
        if (!ValidItem(l, index) && !(index == 0 && l.items.empty())) return LB_ERR;
        SetTop(w, l, index);
        return LB_OKAY;
    case LB_GETITEMHEIGHT: return (ListBoxStyle(w) & LBS_OWNERDRAWVARIABLE) && ValidItem(l, index) ? HeightOf(l, index) : l.itemHeight;
    case LB_SETITEMHEIGHT:
        // In a variable-height list a valid index changes that item alone. Otherwise the default
        // height changes, which items without their own height use.
        if ((ListBoxStyle(w) & LBS_OWNERDRAWVARIABLE) && ValidItem(l, index)) l.items[static_cast<size_t>(index)].height = LOWORD(lParam);
        else l.itemHeight = LOWORD(lParam);
        RedrawList(w);
        return LB_OKAY;
    case LB_GETITEMRECT: return ListItemRect(w, l, index, reinterpret_cast<RECT*>(lParam));
    case LB_SETCARETINDEX:
        if (!ValidItem(l, index)) return LB_ERR;
        l.caret = index;
        EnsureVisible(w, l, index);
        RedrawList(w);
        return LB_OKAY;
    case LB_GETCARETINDEX: return l.caret;
    case LB_SETANCHORINDEX: if (!ValidItem(l, index)) return LB_ERR; l.anchor = index; return LB_OKAY;
    case LB_GETANCHORINDEX: return l.anchor;
    case LB_ITEMFROMPOINT: {
        int i = ListItemAt(w, l, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // The high word tells whether the point hit an item: 0 with its index, or 1 with the index
        // of the last item when it hit none.
        return i < 0 ? MAKELRESULT(std::max(0, ItemCount(l) - 1), 1) : MAKELRESULT(i, 0);
    }
    case LB_DIR: return ListDirectory(w, static_cast<UINT>(wParam), reinterpret_cast<const char*>(lParam));
    case LB_SETTABSTOPS:
        // A null pointer makes the range empty whatever count was passed, which brings back the
        // default stops.
        l.tabStops.assign(reinterpret_cast<const int*>(lParam), reinterpret_cast<const int*>(lParam) + (lParam ? index : 0));
        RedrawList(w);
        return TRUE;
    case LB_SETCOLUMNWIDTH:
        // Zero or a negative width brings back the default worked out from the font.
        l.columnWidth = index;
        RedrawList(w);
        return LB_OKAY;
    case LB_SETHORIZONTALEXTENT:
        l.extent = index;
        // A smaller extent may leave the old offset out of range: scrolled to 100 with a client of
        // 200, an extent of 250 pulls it back to 50.
        l.xOffset = std::clamp(l.xOffset, 0, std::max(0, l.extent - ListBoxClient(w).right));
        RedrawList(w);
        return 0;
    case LB_GETHORIZONTALEXTENT: return l.extent;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace

// Entry point for the window's messages. Input, painting and lifetime are handled here, and the
// rest goes to `ListBoxMessage`, which passes on what it does not know. Without state for the
// window, the default procedure answers.
LRESULT CALLBACK ListBoxProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    ListBox* l = TrackState<ListBox>(w, message);
    if (!l) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // The font height must come first: it is the default offered to the owner on the next
        // line, and the scroll bar sizes depend on it.
        l->itemHeight = FontHeight(w, *l);
        // Fixed-height lists ask the owner once, before any item exists, so index and data are 0.
        // Variable-height lists ask on each insertion.
        if (ListBoxStyle(w) & LBS_OWNERDRAWFIXED) l->itemHeight = MeasureListItem(w, *l, 0, 0);
        // Remembered at creation because Windows clears these style bits when it hides a bar, and
        // the style could then no longer tell that the list wants one.
        l->vscroll = ListBoxStyle(w) & WS_VSCROLL;
        l->hscroll = ListBoxStyle(w) & WS_HSCROLL;
        UpdateListBars(w, *l);
        return 0;
    case WM_SIZE: UpdateListBars(w, *l); return 0;
    case WM_VSCROLL: VScroll(w, *l, LOWORD(wParam), static_cast<short>(HIWORD(wParam))); return 0;
    case WM_HSCROLL: HScroll(w, *l, LOWORD(wParam), static_cast<short>(HIWORD(wParam))); return 0;
    case WM_MOUSEWHEEL: Wheel(w, *l, wParam); return 0;
    case WM_CHAR: Character(w, *l, wParam); return 0;
    // Keeps a dialog from using the arrow keys to move between controls and from treating typed
    // letters as mnemonics.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: ClickListItem(w, *l, wParam, lParam); return 0;
    // The first press of the double-click has already chosen the item through WM_LBUTTONDOWN, so
    // only the notification is left. Choosing again would undo the toggle in a multiple-selection
    // list.
    case WM_LBUTTONDBLCLK:
        NotifyList(w, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN:
        if (!OwnerTakesKey(w, *l, WM_VKEYTOITEM, wParam)) ListKeyDown(w, *l, wParam);
        return 0;
    case WM_DESTROY:
        // The owner frees what it keeps per item, as on a delete.
        if (OwnerDrawList(w))
            while (!l->items.empty()) DeleteItem(w, *l, ItemCount(*l) - 1);
        return 0;
    case WM_SETFOCUS:
        l->focused = true;
        RedrawList(w);
        NotifyList(w, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        l->focused = false;
        RedrawList(w);
        NotifyList(w, LBN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        l->font = reinterpret_cast<HFONT>(wParam);
        // An owner-drawn list keeps its height, since that came from the owner and not from the
        // font.
        if (!OwnerDrawList(w)) l->itemHeight = FontHeight(w, *l);
        if (lParam) RedrawList(w);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
    // Reports the background as erased without drawing. `PaintListBox` fills the whole client
    // itself, which avoids flicker from painting it twice.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintListBox(w, *l); return 0;
    default: return ListBoxMessage(w, *l, message, wParam, lParam);
    }
}

}  // namespace platform::user
