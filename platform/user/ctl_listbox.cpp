// The list box: single, multiple and extended selection, sorted lists,
// owner-drawn fixed and variable items, item data, searching, the keyboard
// and the mouse, with LBN_ notifications to the parent.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "control_state.h"
#include "platform/win_dialogs.h"
#include "platform/win_text.h"

namespace platform::user {
namespace {

struct Item {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
    int height = 0;
};

struct ListBox {
    std::vector<Item> items;
    int current = -1;  // single selection: the selected item
    int caret = 0;     // the focused item
    int anchor = 0;    // extended selection: where a shift range starts
    int top = 0;
    int itemHeight = 0;
    bool focused = false;
    HFONT font = nullptr;
    std::vector<int> tabStops;
};

DWORD Style(HWND w) { return StyleOf(w); }
bool Multi(HWND w) { return Style(w) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
bool OwnerDraw(HWND w) { return Style(w) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
bool HasStrings(HWND w) { return !OwnerDraw(w) || (Style(w) & LBS_HASSTRINGS); }
int Count(const ListBox& l) { return static_cast<int>(l.items.size()); }
bool Valid(const ListBox& l, int i) { return i >= 0 && i < Count(l); }
void Redraw(HWND w) { InvalidateRect(w, nullptr, TRUE); }

void Notify(HWND w, WORD code) {
    if (Style(w) & LBS_NOTIFY) NotifyParent(w, code);
}

int FontHeight(HWND w, const ListBox& l) {
    HDC dc = GetDC(w);
    HGDIOBJ old = l.font ? SelectObject(dc, l.font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    return tm.tmHeight;
}

int Measure(HWND w, ListBox& l, int index, ULONG_PTR data) {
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
    return Valid(l, i) && l.items[static_cast<size_t>(i)].height ? l.items[static_cast<size_t>(i)].height : l.itemHeight;
}

int SortedPosition(HWND w, const ListBox& l, const Item& item) {
    if (!HasStrings(w)) {
        COMPAREITEMSTRUCT c{};
        c.CtlType = ODT_LISTBOX;
        c.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
        c.hwndItem = w;
        int i = 0;
        for (; i < Count(l); ++i) {
            c.itemID1 = static_cast<UINT>(-1);
            c.itemData1 = item.data;
            c.itemID2 = static_cast<UINT>(i);
            c.itemData2 = l.items[static_cast<size_t>(i)].data;
            if (SendMessageA(ReportTarget(w), WM_COMPAREITEM, c.CtlID, reinterpret_cast<LPARAM>(&c)) < 0) break;
        }
        return i;
    }
    auto at = std::upper_bound(l.items.begin(), l.items.end(), item, [](const Item& a, const Item& b) {
        return lstrcmpiA(a.text.c_str(), b.text.c_str()) < 0;
    });
    return static_cast<int>(at - l.items.begin());
}

LRESULT Insert(HWND w, ListBox& l, int index, LPARAM lParam, bool sorted) {
    Item item;
    if (HasStrings(w)) item.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    else item.data = static_cast<ULONG_PTR>(lParam);
    if (index > Count(l)) return LB_ERR;
    if (sorted) index = SortedPosition(w, l, item);
    else if (index < 0) index = Count(l);
    if (Style(w) & LBS_OWNERDRAWVARIABLE) item.height = Measure(w, l, index, item.data);
    l.items.insert(l.items.begin() + index, item);
    if (l.current >= index) ++l.current;
    Redraw(w);
    return index;
}

void ClearSelection(ListBox& l) {
    for (Item& i : l.items) i.selected = false;
    l.current = -1;
}

bool IsSelected(HWND w, const ListBox& l, int i) {
    return Multi(w) ? l.items[static_cast<size_t>(i)].selected : l.current == i;
}

void EnsureVisible(HWND w, ListBox& l, int index) {
    RECT r;
    GetClientRect(w, &r);
    if (index < l.top) l.top = index;
    while (l.top < index) {
        int y = 0;
        for (int i = l.top; i <= index; ++i) y += HeightOf(l, i);
        if (y <= r.bottom) break;
        ++l.top;
    }
}

void SelectRange(ListBox& l, int from, int to, bool select) {
    if (from > to) std::swap(from, to);
    for (int i = std::max(from, 0); i <= to && i < Count(l); ++i) l.items[static_cast<size_t>(i)].selected = select;
}

int ItemAt(const ListBox& l, int y) {
    int top = 0;
    for (int i = l.top; i < Count(l); ++i) {
        int bottom = top + HeightOf(l, i);
        if (y >= top && y < bottom) return i;
        top = bottom;
    }
    return -1;
}

// A user's choice of item `i` (click or keyboard), by the selection style.
void Choose(HWND w, ListBox& l, int i, bool shift, bool control, bool toggle) {
    if (!Valid(l, i)) return;
    DWORD style = Style(w);
    l.caret = i;
    if (style & LBS_EXTENDEDSEL) {
        if (!control) ClearSelection(l);
        if (shift) SelectRange(l, l.anchor, i, true);
        else {
            l.items[static_cast<size_t>(i)].selected = control ? !l.items[static_cast<size_t>(i)].selected : true;
            l.anchor = i;
        }
    } else if (style & LBS_MULTIPLESEL) {
        if (toggle) l.items[static_cast<size_t>(i)].selected = !l.items[static_cast<size_t>(i)].selected;
    } else {
        l.current = i;
    }
    EnsureVisible(w, l, i);
    Redraw(w);
    Notify(w, LBN_SELCHANGE);
}

int PageSize(HWND w, const ListBox& l) {
    RECT r;
    GetClientRect(w, &r);
    return std::max(1, static_cast<int>(r.bottom / std::max(1, l.itemHeight)));
}

void KeyDown(HWND w, ListBox& l, WPARAM key) {
    if (l.items.empty()) return;
    int from = Multi(w) ? l.caret : std::max(l.current, 0);
    int to = from;
    switch (key) {
    case VK_UP: to = from - 1; break;
    case VK_DOWN: to = l.current < 0 && !Multi(w) ? 0 : from + 1; break;
    case VK_PRIOR: to = from - PageSize(w, l); break;
    case VK_NEXT: to = from + PageSize(w, l); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count(l) - 1; break;
    case VK_SPACE:
        if (Style(w) & LBS_MULTIPLESEL) Choose(w, l, l.caret, false, false, true);
        return;
    default: return;
    }
    to = std::clamp(to, 0, Count(l) - 1);
    if (Style(w) & LBS_MULTIPLESEL) {
        l.caret = to;
        EnsureVisible(w, l, to);
        Redraw(w);
        return;
    }
    Choose(w, l, to, GetKeyState(VK_SHIFT) < 0, false, false);
}

void Click(HWND w, ListBox& l, WPARAM keys, LPARAM lParam) {
    if (GetFocus() != w) SetFocus(w);
    int i = ItemAt(l, GET_Y_LPARAM(lParam));
    Choose(w, l, i, keys & MK_SHIFT, keys & MK_CONTROL, true);
}

void DrawItem(HWND w, ListBox& l, HDC dc, int i, RECT r) {
    const Item& item = l.items[static_cast<size_t>(i)];
    bool selected = IsSelected(w, l, i);
    bool focus = l.focused && i == (Multi(w) ? l.caret : l.current);
    if (OwnerDraw(w)) {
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
    text.left += 2;
    DrawTextA(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((Style(w) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    if (focus) DrawFocusRect(dc, &r);
}

void Paint(HWND w, ListBox& l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    FillRect(dc, &client, ControlBrush(w, dc, WM_CTLCOLORLISTBOX));
    HGDIOBJ oldFont = l.font ? SelectObject(dc, l.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    int y = 0;
    for (int i = l.top; i < Count(l) && y < client.bottom; ++i) {
        RECT r{0, y, client.right, y + HeightOf(l, i)};
        DrawItem(w, l, dc, i, r);
        y = r.bottom;
    }
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(w, &ps);
}

int Find(HWND w, const ListBox& l, int after, const char* text, bool exact) {
    int n = Count(l);
    if (!n || (HasStrings(w) && !text)) return LB_ERR;
    size_t length = HasStrings(w) ? std::strlen(text) : 0;
    for (int step = 1; step <= n; ++step) {
        int i = ((after < 0 || after >= n ? -1 : after) + step) % n;
        const Item& item = l.items[static_cast<size_t>(i)];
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
    l.current = Valid(l, index) ? index : -1;
    if (l.current >= 0) {
        l.caret = index;
        EnsureVisible(w, l, index);
    }
    Redraw(w);
    return l.current >= 0 || index == -1 ? l.current : LB_ERR;
}

LRESULT SetSel(HWND w, ListBox& l, bool select, int index) {
    if (!Multi(w)) return LB_ERR;
    if (index == -1) SelectRange(l, 0, Count(l) - 1, select);
    else if (Valid(l, index)) l.items[static_cast<size_t>(index)].selected = select;
    else return LB_ERR;
    if (index >= 0) l.caret = index;
    Redraw(w);
    return LB_OKAY;
}

LRESULT Delete(HWND w, ListBox& l, int index) {
    if (!Valid(l, index)) return LB_ERR;
    if (OwnerDraw(w)) {
        DELETEITEMSTRUCT d{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(w)), static_cast<UINT>(index), w,
                           l.items[static_cast<size_t>(index)].data};
        SendMessageA(ReportTarget(w), WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    }
    l.items.erase(l.items.begin() + index);
    if (l.current == index) l.current = -1;
    else if (l.current > index) --l.current;
    l.caret = std::clamp(l.caret, 0, std::max(0, Count(l) - 1));
    l.top = std::clamp(l.top, 0, std::max(0, Count(l) - 1));
    Redraw(w);
    return Count(l);
}

LRESULT GetSelItems(HWND w, const ListBox& l, int max, int* out) {
    if (!Multi(w)) return LB_ERR;
    int n = 0;
    for (int i = 0; i < Count(l) && n < max; ++i)
        if (l.items[static_cast<size_t>(i)].selected) out[n++] = i;
    return n;
}

LRESULT ItemRect(HWND w, const ListBox& l, int index, RECT* out) {
    if (!Valid(l, index) || !out) return LB_ERR;
    RECT client;
    GetClientRect(w, &client);
    int y = 0;
    if (index >= l.top) for (int i = l.top; i < index; ++i) y += HeightOf(l, i);
    else for (int i = index; i < l.top; ++i) y -= HeightOf(l, i);
    *out = RECT{0, y, client.right, y + HeightOf(l, index)};
    return LB_OKAY;
}

LRESULT Text(const ListBox& l, HWND w, int index, char* out) {
    if (!Valid(l, index) || !out) return LB_ERR;
    const Item& item = l.items[static_cast<size_t>(index)];
    if (!HasStrings(w)) {
        std::memcpy(out, &item.data, sizeof item.data);
        return sizeof item.data;
    }
    std::memcpy(out, item.text.c_str(), item.text.size() + 1);
    return static_cast<LRESULT>(item.text.size());
}

LRESULT ListMessage(HWND w, ListBox& l, UINT message, WPARAM wParam, LPARAM lParam) {
    int index = static_cast<int>(wParam);
    switch (message) {
    case LB_ADDSTRING: return Insert(w, l, -1, lParam, Style(w) & LBS_SORT);
    case LB_INSERTSTRING: return Insert(w, l, index, lParam, false);
    case LB_DELETESTRING: return Delete(w, l, index);
    case LB_RESETCONTENT:
        while (!l.items.empty()) Delete(w, l, Count(l) - 1);
        l.top = l.caret = l.anchor = 0;
        return 0;
    case LB_GETCOUNT: return Count(l);
    case LB_SETCURSEL: return SetCurSel(w, l, index);
    case LB_GETCURSEL: return Multi(w) ? (l.items.empty() ? LB_ERR : l.caret) : l.current;
    case LB_SETSEL: return SetSel(w, l, wParam != 0, static_cast<int>(lParam));
    case LB_GETSEL: return Valid(l, index) ? IsSelected(w, l, index) : LB_ERR;
    case LB_GETSELCOUNT:
        return Multi(w) ? std::count_if(l.items.begin(), l.items.end(), [](const Item& i) { return i.selected; }) : LB_ERR;
    case LB_GETSELITEMS: return GetSelItems(w, l, index, reinterpret_cast<int*>(lParam));
    case LB_SELITEMRANGE:
        if (!Multi(w)) return LB_ERR;
        SelectRange(l, LOWORD(lParam), HIWORD(lParam), wParam != 0);
        Redraw(w);
        return LB_OKAY;
    case LB_SELITEMRANGEEX:
        if (!Multi(w)) return LB_ERR;
        SelectRange(l, index, static_cast<int>(lParam), index <= static_cast<int>(lParam));
        Redraw(w);
        return LB_OKAY;
    case LB_GETTEXT: return Text(l, w, index, reinterpret_cast<char*>(lParam));
    case LB_GETTEXTLEN:
        return Valid(l, index) ? (HasStrings(w) ? static_cast<LRESULT>(l.items[static_cast<size_t>(index)].text.size()) : sizeof(ULONG_PTR)) : LB_ERR;
    case LB_GETITEMDATA: return Valid(l, index) ? static_cast<LRESULT>(l.items[static_cast<size_t>(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(l, index)) return LB_ERR;
        l.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    case LB_FINDSTRING: return Find(w, l, index, reinterpret_cast<const char*>(lParam), false);
    case LB_FINDSTRINGEXACT: return Find(w, l, index, reinterpret_cast<const char*>(lParam), true);
    case LB_SELECTSTRING: {
        int found = static_cast<int>(Find(w, l, index, reinterpret_cast<const char*>(lParam), false));
        if (found == LB_ERR) return LB_ERR;
        if (Multi(w)) SetSel(w, l, true, found);
        else SetCurSel(w, l, found);
        return found;
    }
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX:
        if (!Valid(l, index) && !(index == 0 && l.items.empty())) return LB_ERR;
        l.top = index;
        Redraw(w);
        return LB_OKAY;
    case LB_GETITEMHEIGHT: return (Style(w) & LBS_OWNERDRAWVARIABLE) && Valid(l, index) ? HeightOf(l, index) : l.itemHeight;
    case LB_SETITEMHEIGHT:
        if ((Style(w) & LBS_OWNERDRAWVARIABLE) && Valid(l, index)) l.items[static_cast<size_t>(index)].height = LOWORD(lParam);
        else l.itemHeight = LOWORD(lParam);
        Redraw(w);
        return LB_OKAY;
    case LB_GETITEMRECT: return ItemRect(w, l, index, reinterpret_cast<RECT*>(lParam));
    case LB_SETCARETINDEX:
        if (!Valid(l, index)) return LB_ERR;
        l.caret = index;
        EnsureVisible(w, l, index);
        Redraw(w);
        return LB_OKAY;
    case LB_GETCARETINDEX: return l.caret;
    case LB_SETANCHORINDEX: if (!Valid(l, index)) return LB_ERR; l.anchor = index; return LB_OKAY;
    case LB_GETANCHORINDEX: return l.anchor;
    case LB_ITEMFROMPOINT: {
        int i = ItemAt(l, GET_Y_LPARAM(lParam));
        return i < 0 ? MAKELRESULT(std::max(0, Count(l) - 1), 1) : MAKELRESULT(i, 0);
    }
    case LB_DIR: return ListDirectory(w, static_cast<UINT>(wParam), reinterpret_cast<const char*>(lParam));
    case LB_SETTABSTOPS:
        l.tabStops.assign(reinterpret_cast<const int*>(lParam), reinterpret_cast<const int*>(lParam) + (lParam ? index : 0));
        return TRUE;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    ListBox* l = TrackState<ListBox>(w, message);
    if (!l) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        l->itemHeight = FontHeight(w, *l);
        if (Style(w) & LBS_OWNERDRAWFIXED) l->itemHeight = Measure(w, *l, 0, 0);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: Click(w, *l, wParam, lParam); return 0;
    case WM_LBUTTONDBLCLK:
        Notify(w, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN: KeyDown(w, *l, wParam); return 0;
    case WM_SETFOCUS:
        l->focused = true;
        Redraw(w);
        Notify(w, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        l->focused = false;
        Redraw(w);
        Notify(w, LBN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        l->font = reinterpret_cast<HFONT>(wParam);
        if (!OwnerDraw(w)) l->itemHeight = FontHeight(w, *l);
        if (lParam) Redraw(w);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w, *l); return 0;
    default: return ListMessage(w, *l, message, wParam, lParam);
    }
}

}  // namespace platform::user
