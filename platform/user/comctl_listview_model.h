// The list view's state and what its source files share: items and
// selection, geometry and scrolling, painting, input and label editing.
#pragma once

#include <string>
#include <vector>

#include "comctl_listview_internal.h"
#include "comctl_listview_ranges.h"
#include "control_state.h"

namespace platform::user::lv {

constexpr int kMaxText = 260;
constexpr UINT kCheckedState = INDEXTOSTATEIMAGEMASK(2);
constexpr UINT kUncheckedState = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT_PTR kEditTimer = 0x4C56;  // the slow second click on a label

struct Cell {
    std::string text;
    bool callback = false;
    int image = 0;
};

struct Item {
    std::vector<Cell> cells{Cell{}};  // [0]: the label, then sub-items
    LPARAM data = 0;
    UINT state = 0;
    int indent = 0;
};

struct Column {
    int format = LVCFMT_LEFT;
    int width = 60;
    std::string text;
    int subItem = 0;
    int image = 0;
};

struct ListView {
    std::vector<Item> items;  // empty for a virtual list (LVS_OWNERDATA)
    std::vector<Column> columns;
    HWND header = nullptr;
    HIMAGELIST images[3] = {};
    COLORREF background = 0, text = 0, textBackground = CLR_NONE;
    bool coloursSet = false;
    UINT callbackMask = 0;
    DWORD exStyle = 0;
    int top = 0;      // first visible row (report), column (list) or cell row (icons)
    int xOffset = 0;  // report view: pixels scrolled to the right
    int mark = -1;
    bool focused = false;
    HFONT font = nullptr;

    // Virtual lists keep only a count, the focus and the selected runs.
    bool ownerData = false;
    int virtualCount = 0;
    int focus = -1;
    RangeSet selected;

    int listWidth = 0;        // list view column width set by LVM_SETCOLUMNWIDTH
    int cachedCellWidth = -1;
    bool updatingBars = false;

    HWND edit = nullptr;      // the label being edited
    int editItem = -1;
    bool endingEdit = false;
    int editCandidate = -1;   // item a slow second click will edit

    std::string search;       // type-ahead
    DWORD searchTime = 0;
};

inline DWORD View(HWND w) { return StyleOf(w) & LVS_TYPEMASK; }
inline int Count(const ListView& l) { return l.ownerData ? l.virtualCount : static_cast<int>(l.items.size()); }
inline bool Valid(const ListView& l, int i) { return i >= 0 && i < Count(l); }
inline Item& At(ListView& l, int i) { return l.items[static_cast<size_t>(i)]; }
inline void Redraw(HWND w) { InvalidateRect(w, nullptr, TRUE); }
inline HFONT FontOf(const ListView& l) { return l.font ? l.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// ---- Items (comctl_listview.cpp) and states (comctl_listview_select.cpp) ----
std::string CellText(HWND w, ListView& l, int index, int sub);
int ImageOf(HWND w, ListView& l, int index);
UINT StateOf(HWND w, ListView& l, int index);
LPARAM DataOf(ListView& l, int index);
int IndentOf(ListView& l, int index);
LRESULT NotifyItem(HWND w, UINT code, int index, int sub, UINT newState, UINT oldState, UINT changed, LPARAM data);
bool ChangeState(HWND w, ListView& l, int index, UINT state, UINT mask);
bool SetState(HWND w, ListView& l, int index, UINT state, UINT mask);
// Deselects every item but `except` (-1: all).
void ClearSelection(HWND w, ListView& l, int except);
// Selects [from, to]; the rest are deselected unless `keep`.
void SelectRange(HWND w, ListView& l, int from, int to, bool keep);
int Focused(ListView& l);
// LVM_SETITEMSTATE for item -1, LVM_GETSELECTEDCOUNT, LVM_GETNEXTITEM.
LRESULT SetStateOfAll(HWND w, ListView& l, UINT state, UINT mask);
LRESULT SelectedCount(ListView& l);
LRESULT NextItem(HWND w, ListView& l, int start, UINT flags);
LRESULT FindItem(HWND w, ListView& l, int start, const LVFINDINFOA* find);
void SetLabelText(HWND w, ListView& l, int index, const char* text);
void CopyText(const std::string& text, LPSTR out, int max);

// ---- Columns (comctl_listview_columns.cpp) ----
LRESULT ColumnMessage(HWND w, ListView& l, UINT message, WPARAM wParam, LPARAM lParam);
// WM_NOTIFY from the header: clicks and width changes.
LRESULT HeaderNotice(HWND w, ListView& l, const NMHDR* n);

// ---- Geometry and scrolling (comctl_listview_layout.cpp) ----
SIZE ImageSize(const ListView& l, int which);
SIZE TextSize(HWND w, const ListView& l, const std::string& text);
int HeaderHeight(const ListView& l);
int CellWidth(HWND w, ListView& l);
int CellHeight(HWND w, const ListView& l);
int ReportWidth(const ListView& l);
int PerLine(HWND w, ListView& l);
int VisibleLines(HWND w, ListView& l);
RECT Bounds(HWND w, ListView& l, int index);
void Parts(HWND w, ListView& l, int index, RECT* state, RECT* icon, RECT* label);
RECT SubItemBounds(HWND w, ListView& l, int index, int column);
// The first and last items that may show in the client area (last < first when none).
void VisibleRange(HWND w, ListView& l, int& first, int& last);
int TopIndex(HWND w, ListView& l);
int CountPerPage(HWND w, ListView& l);
bool EnsureVisible(HWND w, ListView& l, int index, bool partialOk);
BOOL ScrollBy(HWND w, ListView& l, int dx, int dy);
void OnScrollBar(HWND w, ListView& l, int bar, WORD code);
void OnWheel(HWND w, ListView& l, int delta);
void LayoutHeader(HWND w, ListView& l);
void UpdateScrollBars(HWND w, ListView& l);
// After a change of items, columns, sizes or fonts; `labelsChanged` when
// the widest label may have changed.
void Relayout(HWND w, ListView& l, bool labelsChanged = true);
// Widens the list view's cells, if need be, for a newly inserted item.
void GrowCellWidth(HWND w, ListView& l, int index);
LRESULT HitTest(HWND w, ListView& l, LVHITTESTINFO* info, bool sub);
LRESULT ItemRect(HWND w, ListView& l, int index, RECT* r);

// ---- Painting (comctl_listview_paint.cpp) ----
COLORREF Background(const ListView& l);
void Paint(HWND w, ListView& l);

// ---- Input (comctl_listview_input.cpp) ----
void Choose(HWND w, ListView& l, int index, bool shift, bool control, bool toggle);
void Click(HWND w, ListView& l, WPARAM keys, LPARAM point, bool right, bool twice);
void KeyDown(HWND w, ListView& l, WPARAM key);
void TypeAhead(HWND w, ListView& l, char c);

// ---- Label editing (comctl_listview_edit.cpp) ----
HWND BeginEdit(HWND w, ListView& l, int index);
void EndEdit(HWND w, ListView& l, bool cancel);

}  // namespace platform::user::lv
