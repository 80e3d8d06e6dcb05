// The list view: items with sub-item texts, images, states and data, shown
// as a report (with a header), a list, small icons or icons; selection,
// the keyboard and the mouse, sorting, and LVN_ notifications.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comctl_listview_internal.h"
#include "control_state.h"
#include "platform/win_dialogs.h"
#include "platform/win_text.h"

namespace platform::user {
namespace {

constexpr int kMaxText = 260;
constexpr UINT kCheckedState = INDEXTOSTATEIMAGEMASK(2);
constexpr UINT kUncheckedState = INDEXTOSTATEIMAGEMASK(1);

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
    std::vector<Item> items;
    std::vector<Column> columns;
    HWND header = nullptr;
    HIMAGELIST images[3] = {};
    COLORREF background = 0, text = 0, textBackground = CLR_NONE;
    bool coloursSet = false;
    UINT callbackMask = 0;
    DWORD exStyle = 0;
    int top = 0;  // first visible row (report), column (list) or cell row (icons)
    int mark = -1;
    bool focused = false;
    HFONT font = nullptr;
};

DWORD View(HWND w) { return StyleOf(w) & LVS_TYPEMASK; }
int Count(const ListView& l) { return static_cast<int>(l.items.size()); }
bool Valid(const ListView& l, int i) { return i >= 0 && i < Count(l); }
Item& At(ListView& l, int i) { return l.items[static_cast<size_t>(i)]; }
void Redraw(HWND w) { InvalidateRect(w, nullptr, TRUE); }
HFONT FontOf(const ListView& l) { return l.font ? l.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

SIZE ImageSize(const ListView& l, int which) {
    SIZE s{0, 0};
    int cx = 0, cy = 0;
    if (l.images[which] && ImageList_GetIconSize(l.images[which], &cx, &cy)) s = SIZE{cx, cy};
    return s;
}

SIZE TextSize(HWND w, const ListView& l, const std::string& text) {
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, FontOf(l));
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text.empty() ? " " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()), &s);
    if (text.empty()) s.cx = 0;
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return s;
}

int RowHeight(HWND w, const ListView& l) {
    int h = static_cast<int>(TextSize(w, l, "Ag").cy) + 2;
    h = std::max(h, static_cast<int>(ImageSize(l, LVSIL_SMALL).cy) + 1);
    return std::max(h, static_cast<int>(ImageSize(l, LVSIL_STATE).cy) + 1);
}

int HeaderHeight(const ListView& l) {
    if (!l.header || !IsWindowVisible(l.header)) return 0;
    RECT r;
    GetWindowRect(l.header, &r);
    return r.bottom - r.top;
}

// Texts asked of the parent for cells set to LPSTR_TEXTCALLBACK.
std::string CellText(HWND w, ListView& l, int index, int sub) {
    Item& item = At(l, index);
    if (sub < 0 || sub >= static_cast<int>(item.cells.size())) return "";
    Cell& cell = item.cells[static_cast<size_t>(sub)];
    if (!cell.callback) return cell.text;
    char buffer[kMaxText] = {};
    NMLVDISPINFOA info{};
    info.item.mask = LVIF_TEXT;
    info.item.iItem = index;
    info.item.iSubItem = sub;
    info.item.pszText = buffer;
    info.item.cchTextMax = kMaxText;
    info.item.lParam = item.data;
    SendNotify(w, LVN_GETDISPINFOA, &info.hdr);
    std::string text = info.item.pszText && info.item.pszText != LPSTR_TEXTCALLBACKA ? info.item.pszText : "";
    if (info.item.mask & LVIF_DI_SETITEM) {
        cell.text = text;
        cell.callback = false;
    }
    return text;
}

int ImageOf(HWND w, ListView& l, int index) {
    Item& item = At(l, index);
    if (item.cells[0].image != I_IMAGECALLBACK) return item.cells[0].image;
    NMLVDISPINFOA info{};
    info.item.mask = LVIF_IMAGE;
    info.item.iItem = index;
    info.item.lParam = item.data;
    SendNotify(w, LVN_GETDISPINFOA, &info.hdr);
    if (info.item.mask & LVIF_DI_SETITEM) item.cells[0].image = info.item.iImage;
    return info.item.iImage;
}

int CellWidth(HWND w, ListView& l) {
    if (View(w) == LVS_ICON) return std::max(75, static_cast<int>(ImageSize(l, LVSIL_NORMAL).cx) + 20);
    int widest = 40;
    for (int i = 0; i < Count(l); ++i) widest = std::max(widest, static_cast<int>(TextSize(w, l, CellText(w, l, i, 0)).cx));
    return widest + static_cast<int>(ImageSize(l, LVSIL_SMALL).cx + ImageSize(l, LVSIL_STATE).cx) + 12;
}

int CellHeight(HWND w, const ListView& l) {
    if (View(w) == LVS_ICON) return static_cast<int>(ImageSize(l, LVSIL_NORMAL).cy) + RowHeight(w, l) + 10;
    return RowHeight(w, l);
}

int ReportWidth(const ListView& l) {
    int x = 0;
    for (const Column& c : l.columns) x += c.width;
    return x;
}

// Rows a list-view column holds, or cells an icon row holds.
int PerLine(HWND w, ListView& l) {
    RECT client;
    GetClientRect(w, &client);
    if (View(w) == LVS_LIST) return std::max(1, static_cast<int>(client.bottom / CellHeight(w, l)));
    return std::max(1, static_cast<int>(client.right / CellWidth(w, l)));
}

RECT Bounds(HWND w, ListView& l, int index) {
    int h = CellHeight(w, l);
    switch (View(w)) {
    case LVS_REPORT: {
        int y = HeaderHeight(l) + (index - l.top) * h;
        return RECT{0, y, ReportWidth(l), y + h};
    }
    case LVS_LIST: {
        int rows = PerLine(w, l), cw = CellWidth(w, l);
        int x = (index / rows - l.top) * cw, y = (index % rows) * h;
        return RECT{x, y, x + cw, y + h};
    }
    default: {
        int across = PerLine(w, l), cw = CellWidth(w, l);
        int x = (index % across) * cw, y = (index / across - l.top) * h;
        return RECT{x, y, x + cw, y + h};
    }
    }
}

// The state image, icon and label parts of an item's bounds.
void Parts(HWND w, ListView& l, int index, RECT* state, RECT* icon, RECT* label) {
    RECT b = Bounds(w, l, index);
    if (View(w) == LVS_ICON) {
        SIZE s = ImageSize(l, LVSIL_NORMAL);
        int x = (b.left + b.right - s.cx) / 2;
        if (state) *state = RECT{x, b.top + 2, x, b.top + 2};
        if (icon) *icon = RECT{x, b.top + 2, x + s.cx, b.top + 2 + s.cy};
        if (label) *label = RECT{b.left, b.top + 4 + s.cy, b.right, b.bottom};
        return;
    }
    int x = b.left + 2 + At(l, index).indent * static_cast<int>(ImageSize(l, LVSIL_SMALL).cx);
    SIZE st = (l.exStyle & LVS_EX_CHECKBOXES) || (At(l, index).state & LVIS_STATEIMAGEMASK) ? ImageSize(l, LVSIL_STATE) : SIZE{0, 0};
    if (state) *state = RECT{x, b.top, x + st.cx, b.bottom};
    x += st.cx;
    SIZE sm = ImageSize(l, LVSIL_SMALL);
    if (icon) *icon = RECT{x, b.top, x + sm.cx, b.bottom};
    x += sm.cx;
    int right = View(w) == LVS_REPORT && !l.columns.empty() ? b.left + l.columns[0].width : b.right;
    if (label) *label = RECT{x, b.top, std::max(x, right), b.bottom};
}

RECT SubItemBounds(HWND w, ListView& l, int index, int sub) {
    RECT b = Bounds(w, l, index);
    int x = 0;
    for (int c = 0; c < static_cast<int>(l.columns.size()); ++c) {
        if (c == sub) return RECT{x, b.top, x + l.columns[static_cast<size_t>(c)].width, b.bottom};
        x += l.columns[static_cast<size_t>(c)].width;
    }
    return b;
}

int VisibleLines(HWND w, ListView& l) {
    RECT client;
    GetClientRect(w, &client);
    if (View(w) == LVS_LIST) return std::max(1, static_cast<int>(client.right / CellWidth(w, l)));
    return std::max(1, static_cast<int>((client.bottom - HeaderHeight(l)) / CellHeight(w, l)));
}

int LineOf(HWND w, ListView& l, int index) {
    if (View(w) == LVS_REPORT) return index;
    return View(w) == LVS_LIST ? index / PerLine(w, l) : index / PerLine(w, l);
}

bool EnsureVisible(HWND w, ListView& l, int index) {
    if (!Valid(l, index)) return false;
    int line = LineOf(w, l, index), page = VisibleLines(w, l);
    int top = l.top;
    if (line < top) top = line;
    else if (line >= top + page) top = line - page + 1;
    if (top != l.top) {
        l.top = top;
        Redraw(w);
    }
    return true;
}

LRESULT NotifyItem(HWND w, UINT code, int index, int sub, UINT newState, UINT oldState, UINT changed, LPARAM data) {
    NMLISTVIEW n{};
    n.iItem = index;
    n.iSubItem = sub;
    n.uNewState = newState;
    n.uOldState = oldState;
    n.uChanged = changed;
    n.lParam = data;
    return SendNotify(w, code, &n.hdr);
}

bool SetState(HWND w, ListView& l, int index, UINT state, UINT mask);

// The parent may refuse with TRUE to LVN_ITEMCHANGING.
bool ChangeState(HWND w, ListView& l, int index, UINT state, UINT mask) {
    Item& item = At(l, index);
    UINT next = (item.state & ~mask) | (state & mask);
    if (next == item.state) return true;
    UINT old = item.state;
    if (NotifyItem(w, LVN_ITEMCHANGING, index, 0, next, old, LVIF_STATE, item.data)) return false;
    At(l, index).state = next;
    NotifyItem(w, LVN_ITEMCHANGED, index, 0, next, old, LVIF_STATE, At(l, index).data);
    Redraw(w);
    return true;
}

bool SetState(HWND w, ListView& l, int index, UINT state, UINT mask) {
    if ((mask & state & LVIS_SELECTED) && (StyleOf(w) & LVS_SINGLESEL))
        for (int i = 0; i < Count(l); ++i)
            if (i != index && (At(l, i).state & LVIS_SELECTED)) ChangeState(w, l, i, 0, LVIS_SELECTED);
    if (mask & state & LVIS_FOCUSED)
        for (int i = 0; i < Count(l); ++i)
            if (i != index && (At(l, i).state & LVIS_FOCUSED)) ChangeState(w, l, i, 0, LVIS_FOCUSED);
    if ((mask & state & LVIS_SELECTED) && l.mark < 0) l.mark = index;
    return ChangeState(w, l, index, state, mask);
}

int Compare(HWND w, ListView& l, const std::string& text, int index) {
    int c = lstrcmpiA(text.c_str(), CellText(w, l, index, 0).c_str());
    return (StyleOf(w) & LVS_SORTDESCENDING) ? -c : c;
}

void ApplyItem(ListView& l, Item& item, const LVITEMA& in, int sub) {
    if (sub >= static_cast<int>(item.cells.size())) item.cells.resize(static_cast<size_t>(sub) + 1);
    Cell& cell = item.cells[static_cast<size_t>(sub)];
    if (in.mask & LVIF_TEXT) {
        cell.callback = in.pszText == LPSTR_TEXTCALLBACKA;
        cell.text = cell.callback || !in.pszText ? "" : in.pszText;
    }
    if (in.mask & LVIF_IMAGE) cell.image = in.iImage;
    if (sub) return;
    if (in.mask & LVIF_PARAM) item.data = in.lParam;
    if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
    (void)l;
}

LRESULT Insert(HWND w, ListView& l, const LVITEMA* in) {
    if (!in || in->iSubItem != 0 || in->iItem < 0) return -1;
    Item item;
    ApplyItem(l, item, *in, 0);
    if (in->mask & LVIF_STATE) item.state = in->state & in->stateMask & ~(LVIS_SELECTED | LVIS_FOCUSED);
    if (l.exStyle & LVS_EX_CHECKBOXES && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= kUncheckedState;
    int index = std::min(in->iItem, Count(l));
    if (StyleOf(w) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        index = 0;
        while (index < Count(l) && Compare(w, l, item.cells[0].text, index) >= 0) ++index;
    }
    l.items.insert(l.items.begin() + index, item);
    if (l.mark >= index) ++l.mark;
    NotifyItem(w, LVN_INSERTITEM, index, 0, 0, 0, 0, item.data);
    if ((in->mask & LVIF_STATE) && (in->state & in->stateMask & (LVIS_SELECTED | LVIS_FOCUSED)))
        SetState(w, l, index, in->state, in->stateMask & (LVIS_SELECTED | LVIS_FOCUSED));
    Redraw(w);
    return index;
}

LRESULT Delete(HWND w, ListView& l, int index, bool notify = true) {
    if (!Valid(l, index)) return FALSE;
    if (notify) NotifyItem(w, LVN_DELETEITEM, index, 0, 0, 0, 0, At(l, index).data);
    l.items.erase(l.items.begin() + index);
    if (l.mark == index) l.mark = -1;
    else if (l.mark > index) --l.mark;
    l.top = std::clamp(l.top, 0, std::max(0, LineOf(w, l, Count(l) - 1)));
    Redraw(w);
    return TRUE;
}

LRESULT DeleteAll(HWND w, ListView& l) {
    bool quiet = NotifyItem(w, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
    while (!l.items.empty()) Delete(w, l, Count(l) - 1, !quiet);
    l.top = 0;
    l.mark = -1;
    return TRUE;
}

void CopyText(const std::string& text, LPSTR out, int max) {
    if (!out || max <= 0) return;
    size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

LRESULT GetItem(HWND w, ListView& l, LVITEMA* out) {
    if (!out || !Valid(l, out->iItem) || out->iSubItem < 0) return FALSE;
    Item& item = At(l, out->iItem);
    if (out->mask & LVIF_TEXT) CopyText(CellText(w, l, out->iItem, out->iSubItem), out->pszText, out->cchTextMax);
    if (out->mask & LVIF_IMAGE)
        out->iImage = out->iSubItem == 0 ? ImageOf(w, l, out->iItem)
                      : out->iSubItem < static_cast<int>(item.cells.size()) ? item.cells[static_cast<size_t>(out->iSubItem)].image : 0;
    if (out->mask & LVIF_PARAM) out->lParam = item.data;
    if (out->mask & LVIF_INDENT) out->iIndent = item.indent;
    if (out->mask & LVIF_STATE) out->state = item.state & out->stateMask;
    return TRUE;
}

LRESULT SetItem(HWND w, ListView& l, const LVITEMA* in) {
    if (!in || !Valid(l, in->iItem) || in->iSubItem < 0) return FALSE;
    Item& item = At(l, in->iItem);
    ApplyItem(l, item, *in, in->iSubItem);
    if ((in->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM)) && in->iSubItem == 0)
        NotifyItem(w, LVN_ITEMCHANGED, in->iItem, 0, item.state, item.state, in->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM), item.data);
    if ((in->mask & LVIF_STATE) && in->iSubItem == 0) SetState(w, l, in->iItem, in->state, in->stateMask);
    Redraw(w);
    return TRUE;
}

bool Matches(UINT state, UINT flags) {
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) return false;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) return false;
    if ((flags & LVNI_CUT) && !(state & LVIS_CUT)) return false;
    if ((flags & LVNI_DROPHILITED) && !(state & LVIS_DROPHILITED)) return false;
    return true;
}

// The neighbour of `from` in a direction of the current view; -1 at an edge.
int Neighbour(HWND w, ListView& l, int from, UINT direction) {
    int step = 1;
    bool back = false;
    DWORD view = View(w);
    int line = PerLine(w, l);
    switch (direction) {
    case LVNI_ABOVE: back = true; step = view == LVS_REPORT || view == LVS_LIST ? 1 : line; break;
    case LVNI_BELOW: step = view == LVS_REPORT || view == LVS_LIST ? 1 : line; break;
    case LVNI_TOLEFT: back = true; step = view == LVS_REPORT ? 0 : view == LVS_LIST ? line : 1; break;
    case LVNI_TORIGHT: step = view == LVS_REPORT ? 0 : view == LVS_LIST ? line : 1; break;
    default: break;
    }
    if (!step) return -1;
    int to = back ? from - step : from + step;
    return Valid(l, to) ? to : -1;
}

LRESULT NextItem(HWND w, ListView& l, int start, UINT flags) {
    UINT direction = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
    if (direction) {
        for (int i = Neighbour(w, l, start, direction); i >= 0; i = Neighbour(w, l, i, direction))
            if (Matches(At(l, i).state, flags)) return i;
        return -1;
    }
    for (int i = std::max(start + 1, 0); i < Count(l); ++i)
        if (Matches(At(l, i).state, flags)) return i;
    return -1;
}

LRESULT Find(HWND w, ListView& l, int start, const LVFINDINFOA* find) {
    if (!find || Count(l) == 0) return -1;
    int n = Count(l);
    int first = start < 0 ? 0 : start + 1;
    int tries = (find->flags & LVFI_WRAP) ? n : n - first;
    for (int k = 0; k < tries; ++k) {
        int i = (first + k) % n;
        if (find->flags & LVFI_PARAM) {
            if (At(l, i).data == find->lParam) return i;
            continue;
        }
        if (!find->psz) return -1;
        std::string text = CellText(w, l, i, 0);
        if (find->flags & LVFI_PARTIAL) text = text.substr(0, std::strlen(find->psz));
        if (lstrcmpiA(text.c_str(), find->psz) == 0) return i;
    }
    return -1;
}

LRESULT HitTest(HWND w, ListView& l, LVHITTESTINFO* info, bool sub) {
    if (!info) return -1;
    RECT client;
    GetClientRect(w, &client);
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = 0;
    POINT p = info->pt;
    if (p.y < 0) info->flags |= LVHT_ABOVE;
    if (p.y >= client.bottom) info->flags |= LVHT_BELOW;
    if (p.x < 0) info->flags |= LVHT_TOLEFT;
    if (p.x >= client.right) info->flags |= LVHT_TORIGHT;
    if (info->flags) return -1;
    for (int i = 0; i < Count(l); ++i) {
        RECT b = Bounds(w, l, i);
        if (!PtInRect(&b, p)) continue;
        RECT state, icon, label;
        Parts(w, l, i, &state, &icon, &label);
        info->flags = PtInRect(&state, p) ? LVHT_ONITEMSTATEICON : PtInRect(&icon, p) ? LVHT_ONITEMICON
                      : PtInRect(&label, p) || View(w) == LVS_REPORT ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
        if (info->flags == LVHT_NOWHERE) return -1;
        info->iItem = i;
        if (sub && View(w) == LVS_REPORT)
            for (int c = 0; c < static_cast<int>(l.columns.size()); ++c) {
                RECT s = SubItemBounds(w, l, i, c);
                if (p.x >= s.left && p.x < s.right) info->iSubItem = c;
            }
        return i;
    }
    info->flags = LVHT_NOWHERE;
    return -1;
}

LRESULT ItemRect(HWND w, ListView& l, int index, RECT* r) {
    if (!Valid(l, index) || !r) return FALSE;
    RECT state, icon, label, bounds = Bounds(w, l, index);
    Parts(w, l, index, &state, &icon, &label);
    switch (r->left) {
    case LVIR_ICON: *r = icon; break;
    case LVIR_LABEL: *r = label; break;
    case LVIR_SELECTBOUNDS: {
        RECT u;
        UnionRect(&u, &icon, &label);
        *r = (l.exStyle & LVS_EX_FULLROWSELECT) ? bounds : u;
        break;
    }
    default: *r = bounds; break;
    }
    return TRUE;
}

// ---- Columns (report view) -----------------------------------------------

void SyncHeader(ListView& l) {
    if (!l.header) return;
    while (SendMessageA(l.header, HDM_GETITEMCOUNT, 0, 0) > 0) SendMessageA(l.header, HDM_DELETEITEM, 0, 0);
    for (size_t c = 0; c < l.columns.size(); ++c) {
        const Column& col = l.columns[c];
        HDITEMA h{};
        h.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
        h.cxy = col.width;
        h.pszText = const_cast<LPSTR>(col.text.c_str());
        h.fmt = HDF_STRING | (col.format & LVCFMT_JUSTIFYMASK);
        h.lParam = static_cast<LPARAM>(c);
        SendMessageA(l.header, HDM_INSERTITEMA, c, reinterpret_cast<LPARAM>(&h));
    }
}

void LayoutHeader(HWND w, ListView& l) {
    if (!l.header) return;
    bool show = View(w) == LVS_REPORT && !(StyleOf(w) & LVS_NOCOLUMNHEADER);
    RECT client;
    GetClientRect(w, &client);
    WINDOWPOS pos{};
    HDLAYOUT layout{&client, &pos};
    SendMessageA(l.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    SetWindowPos(l.header, nullptr, pos.x, pos.y, pos.cx, pos.cy, SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void ApplyColumn(Column& c, const LVCOLUMNA& in) {
    if (in.mask & LVCF_FMT) c.format = in.fmt;
    if (in.mask & LVCF_WIDTH) c.width = std::max(0, in.cx);
    if (in.mask & LVCF_TEXT) c.text = in.pszText ? in.pszText : "";
    if (in.mask & LVCF_SUBITEM) c.subItem = in.iSubItem;
    if (in.mask & LVCF_IMAGE) c.image = in.iImage;
}

int AutoWidth(HWND w, ListView& l, int column, bool useHeader) {
    int widest = useHeader ? static_cast<int>(TextSize(w, l, l.columns[static_cast<size_t>(column)].text).cx) + 12 : 0;
    for (int i = 0; i < Count(l); ++i) {
        int extra = column == 0 ? static_cast<int>(ImageSize(l, LVSIL_SMALL).cx + ImageSize(l, LVSIL_STATE).cx) : 0;
        widest = std::max(widest, static_cast<int>(TextSize(w, l, CellText(w, l, i, column)).cx) + extra + 12);
    }
    return widest;
}

LRESULT SetColumnWidth(HWND w, ListView& l, int column, int width) {
    if (View(w) == LVS_LIST) {
        return FALSE;  // the list view sizes its columns to the widest label
    }
    if (column < 0 || column >= static_cast<int>(l.columns.size())) return FALSE;
    if (width == LVSCW_AUTOSIZE) width = AutoWidth(w, l, column, false);
    else if (width == LVSCW_AUTOSIZE_USEHEADER) width = AutoWidth(w, l, column, true);
    l.columns[static_cast<size_t>(column)].width = std::max(0, width);
    SyncHeader(l);
    Redraw(w);
    return TRUE;
}

LRESULT ColumnMessage(HWND w, ListView& l, UINT message, WPARAM wParam, LPARAM lParam) {
    int column = static_cast<int>(wParam);
    bool valid = column >= 0 && column < static_cast<int>(l.columns.size());
    switch (message) {
    case LVM_INSERTCOLUMNA: {
        auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!in || column < 0) return -1;
        column = std::min(column, static_cast<int>(l.columns.size()));
        Column c;
        c.subItem = column;
        ApplyColumn(c, *in);
        l.columns.insert(l.columns.begin() + column, c);
        SyncHeader(l);
        Redraw(w);
        return column;
    }
    case LVM_DELETECOLUMN:
        if (!valid) return FALSE;
        l.columns.erase(l.columns.begin() + column);
        SyncHeader(l);
        Redraw(w);
        return TRUE;
    case LVM_GETCOLUMNA: {
        auto* out = reinterpret_cast<LVCOLUMNA*>(lParam);
        if (!valid || !out) return FALSE;
        const Column& c = l.columns[static_cast<size_t>(column)];
        if (out->mask & LVCF_FMT) out->fmt = c.format;
        if (out->mask & LVCF_WIDTH) out->cx = c.width;
        if (out->mask & LVCF_TEXT) CopyText(c.text, out->pszText, out->cchTextMax);
        if (out->mask & LVCF_SUBITEM) out->iSubItem = c.subItem;
        if (out->mask & LVCF_IMAGE) out->iImage = c.image;
        if (out->mask & LVCF_ORDER) out->iOrder = column;
        return TRUE;
    }
    case LVM_SETCOLUMNA: {
        auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!valid || !in) return FALSE;
        ApplyColumn(l.columns[static_cast<size_t>(column)], *in);
        SyncHeader(l);
        Redraw(w);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
        if (View(w) == LVS_LIST) return CellWidth(w, l);
        return valid ? l.columns[static_cast<size_t>(column)].width : 0;
    case LVM_SETCOLUMNWIDTH: return SetColumnWidth(w, l, column, static_cast<int>(static_cast<short>(LOWORD(lParam))));
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

// ---- Input ----------------------------------------------------------------

int Focused(const ListView& l) {
    for (int i = 0; i < Count(l); ++i)
        if (l.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) return i;
    return -1;
}

void SelectOnly(HWND w, ListView& l, int index) {
    for (int i = 0; i < Count(l); ++i)
        if (i != index && (At(l, i).state & LVIS_SELECTED)) ChangeState(w, l, i, 0, LVIS_SELECTED);
    SetState(w, l, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    l.mark = index;
}

// A user's choice of `index` by click or key, with Shift and Ctrl.
void Choose(HWND w, ListView& l, int index, bool shift, bool control, bool toggle) {
    if (!Valid(l, index)) return;
    bool single = StyleOf(w) & LVS_SINGLESEL;
    if (!single && shift && Valid(l, l.mark)) {
        int from = std::min(l.mark, index), to = std::max(l.mark, index);
        for (int i = 0; i < Count(l); ++i) {
            bool in = i >= from && i <= to;
            if (((At(l, i).state & LVIS_SELECTED) != 0) != in && !(control && !in)) ChangeState(w, l, i, in ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        SetState(w, l, index, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (!single && control) {
        UINT state = toggle ? (At(l, index).state & LVIS_SELECTED) ^ LVIS_SELECTED : At(l, index).state & LVIS_SELECTED;
        SetState(w, l, index, state | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        l.mark = index;
    } else {
        SelectOnly(w, l, index);
    }
    EnsureVisible(w, l, index);
}

void ToggleCheck(HWND w, ListView& l, int index) {
    UINT state = At(l, index).state & LVIS_STATEIMAGEMASK;
    SetState(w, l, index, state == kCheckedState ? kUncheckedState : kCheckedState, LVIS_STATEIMAGEMASK);
}

void Click(HWND w, ListView& l, WPARAM keys, LPARAM lParam, bool right, bool twice) {
    if (GetFocus() != w) SetFocus(w);
    LVHITTESTINFO hit{};
    hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HitTest(w, l, &hit, true);
    if (hit.iItem >= 0) {
        if ((hit.flags & LVHT_ONITEMSTATEICON) && (l.exStyle & LVS_EX_CHECKBOXES) && !right) ToggleCheck(w, l, hit.iItem);
        else if (!twice) Choose(w, l, hit.iItem, keys & MK_SHIFT, keys & MK_CONTROL, true);
    } else if (!(keys & (MK_SHIFT | MK_CONTROL)) && !twice) {
        for (int i = 0; i < Count(l); ++i)
            if (At(l, i).state & LVIS_SELECTED) ChangeState(w, l, i, 0, LVIS_SELECTED);
    }
    NMITEMACTIVATE n{};
    n.iItem = hit.iItem;
    n.iSubItem = hit.iSubItem;
    n.ptAction = hit.pt;
    n.uKeyFlags = static_cast<UINT>(keys & (MK_SHIFT | MK_CONTROL));
    if (n.iItem >= 0) n.lParam = At(l, n.iItem).data;
    SendNotify(w, right ? (twice ? NM_RDBLCLK : NM_RCLICK) : (twice ? NM_DBLCLK : NM_CLICK), &n.hdr);
    if (twice && !right && hit.iItem >= 0) SendNotify(w, LVN_ITEMACTIVATE, &n.hdr);
}

void KeyDown(HWND w, ListView& l, WPARAM key) {
    NMLVKEYDOWN k{};
    k.wVKey = static_cast<WORD>(key);
    SendNotify(w, LVN_KEYDOWN, &k.hdr);
    if (l.items.empty()) return;
    int from = Focused(l);
    if (from < 0) from = 0;
    int to = from;
    DWORD view = View(w);
    int page = VisibleLines(w, l) * (view == LVS_LIST ? PerLine(w, l) : view == LVS_REPORT ? 1 : PerLine(w, l));
    switch (key) {
    case VK_UP: to = Neighbour(w, l, from, LVNI_ABOVE); break;
    case VK_DOWN: to = Focused(l) < 0 ? 0 : Neighbour(w, l, from, LVNI_BELOW); break;
    case VK_LEFT: to = Neighbour(w, l, from, LVNI_TOLEFT); break;
    case VK_RIGHT: to = Neighbour(w, l, from, LVNI_TORIGHT); break;
    case VK_PRIOR: to = std::max(0, from - page); break;
    case VK_NEXT: to = std::min(Count(l) - 1, from + page); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count(l) - 1; break;
    case VK_SPACE:
        if (l.exStyle & LVS_EX_CHECKBOXES) ToggleCheck(w, l, from);
        else Choose(w, l, from, false, GetKeyState(VK_CONTROL) < 0, true);
        return;
    case VK_RETURN: {
        NMHDR n{};
        SendNotify(w, NM_RETURN, &n);
        NMITEMACTIVATE a{};
        a.iItem = from;
        SendNotify(w, LVN_ITEMACTIVATE, &a.hdr);
        return;
    }
    default: return;
    }
    if (to < 0) return;
    bool control = GetKeyState(VK_CONTROL) < 0;
    if (control && !(GetKeyState(VK_SHIFT) < 0)) {
        SetState(w, l, to, LVIS_FOCUSED, LVIS_FOCUSED);
        EnsureVisible(w, l, to);
        return;
    }
    Choose(w, l, to, GetKeyState(VK_SHIFT) < 0, false, false);
}

// ---- Painting -------------------------------------------------------------

COLORREF Background(const ListView& l) { return l.coloursSet ? l.background : GetSysColor(COLOR_WINDOW); }

void DrawText(HDC dc, const std::string& text, RECT r, int format) {
    UINT align = (format & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? DT_RIGHT : (format & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    InflateRect(&r, -2, 0);
    DrawTextA(dc, text.c_str(), -1, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void PaintItem(HWND w, ListView& l, HDC dc, int i) {
    Item& item = At(l, i);
    RECT bounds = Bounds(w, l, i), state, icon, label;
    Parts(w, l, i, &state, &icon, &label);
    bool selected = (item.state & LVIS_SELECTED) && (l.focused || (StyleOf(w) & LVS_SHOWSELALWAYS));
    if ((StyleOf(w) & LVS_OWNERDRAWFIXED) && View(w) == LVS_REPORT) {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_LISTVIEW;
        d.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
        d.itemID = static_cast<UINT>(i);
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = ((item.state & LVIS_SELECTED) ? ODS_SELECTED : 0) | ((item.state & LVIS_FOCUSED) && l.focused ? ODS_FOCUS : 0);
        d.hwndItem = w;
        d.hDC = dc;
        d.rcItem = bounds;
        d.itemData = static_cast<ULONG_PTR>(item.data);
        SendMessageA(GetParent(w), WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
        return;
    }
    UINT stateImage = (item.state & LVIS_STATEIMAGEMASK) >> 12;
    if (stateImage && l.images[LVSIL_STATE])
        ImageList_Draw(l.images[LVSIL_STATE], static_cast<int>(stateImage) - 1, dc, state.left,
                       (state.top + state.bottom - ImageSize(l, LVSIL_STATE).cy) / 2, ILD_TRANSPARENT);
    HIMAGELIST images = l.images[View(w) == LVS_ICON ? LVSIL_NORMAL : LVSIL_SMALL];
    if (images) {
        UINT style = ILD_TRANSPARENT | (item.state & LVIS_OVERLAYMASK) | (selected ? ILD_BLEND50 : 0);
        int y = View(w) == LVS_ICON ? icon.top : (icon.top + icon.bottom - ImageSize(l, LVSIL_SMALL).cy) / 2;
        ImageList_Draw(images, ImageOf(w, l, i), dc, icon.left, y, style);
    }
    RECT highlight = label;
    if ((l.exStyle & LVS_EX_FULLROWSELECT) && View(w) == LVS_REPORT) highlight = RECT{label.left, bounds.top, bounds.right, bounds.bottom};
    if (selected) FillRect(dc, &highlight, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : l.coloursSet ? l.text : GetSysColor(COLOR_WINDOWTEXT));
    int format = View(w) == LVS_ICON ? LVCFMT_CENTER : LVCFMT_LEFT;
    DrawText(dc, CellText(w, l, i, 0), label, format);
    if (View(w) == LVS_REPORT) {
        if (!(l.exStyle & LVS_EX_FULLROWSELECT)) SetTextColor(dc, l.coloursSet ? l.text : GetSysColor(COLOR_WINDOWTEXT));
        for (int c = 1; c < static_cast<int>(l.columns.size()); ++c)
            DrawText(dc, CellText(w, l, i, l.columns[static_cast<size_t>(c)].subItem), SubItemBounds(w, l, i, c),
                     l.columns[static_cast<size_t>(c)].format);
    }
    if ((item.state & LVIS_FOCUSED) && l.focused) DrawFocusRect(dc, &highlight);
}

void Paint(HWND w, ListView& l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    HBRUSH back = CreateSolidBrush(Background(l));
    FillRect(dc, &client, back);
    DeleteObject(back);
    HGDIOBJ old = SelectObject(dc, FontOf(l));
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < Count(l); ++i) {
        RECT b = Bounds(w, l, i), overlap;
        if (IntersectRect(&overlap, &b, &client)) PaintItem(w, l, dc, i);
    }
    if ((l.exStyle & LVS_EX_GRIDLINES) && View(w) == LVS_REPORT) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        int h = CellHeight(w, l);
        for (int y = HeaderHeight(l) + h - 1; y < client.bottom; y += h) {
            MoveToEx(dc, 0, y, nullptr);
            LineTo(dc, client.right, y);
        }
        int x = 0;
        for (const Column& c : l.columns) {
            x += c.width;
            MoveToEx(dc, x - 1, HeaderHeight(l), nullptr);
            LineTo(dc, x - 1, client.bottom);
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

// ---- Messages -------------------------------------------------------------

struct SortContext {
    PFNLVCOMPARE compare;
    LPARAM extra;
};

LRESULT HeaderNotice(HWND w, ListView& l, const NMHDR* n) {
    if (!n || n->hwndFrom != l.header) return 0;
    auto* h = reinterpret_cast<const NMHEADERA*>(n);
    switch (n->code) {
    case HDN_ITEMCLICKA:
        if (!(StyleOf(w) & LVS_NOSORTHEADER)) NotifyItem(w, LVN_COLUMNCLICK, -1, h->iItem, 0, 0, 0, 0);
        return 0;
    case HDN_ITEMCHANGEDA:
        if (h->pitem && (h->pitem->mask & HDI_WIDTH) && h->iItem >= 0 && h->iItem < static_cast<int>(l.columns.size())) {
            l.columns[static_cast<size_t>(h->iItem)].width = h->pitem->cxy;
            Redraw(w);
        }
        return 0;
    case HDN_DIVIDERDBLCLICKA: SetColumnWidth(w, l, h->iItem, LVSCW_AUTOSIZE); return 0;
    default: return 0;
    }
}

LRESULT ItemMessage(HWND w, ListView& l, UINT message, WPARAM wParam, LPARAM lParam) {
    int index = static_cast<int>(wParam);
    switch (message) {
    case LVM_GETITEMCOUNT: return Count(l);
    case LVM_SETITEMCOUNT: l.items.reserve(static_cast<size_t>(index > 0 ? index : 0)); return TRUE;
    case LVM_INSERTITEMA: return Insert(w, l, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_DELETEITEM: return Delete(w, l, index);
    case LVM_DELETEALLITEMS: return DeleteAll(w, l);
    case LVM_GETITEMA: return GetItem(w, l, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_SETITEMA: return SetItem(w, l, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMTEXTA: {
        auto* out = reinterpret_cast<LVITEMA*>(lParam);
        if (!out || !Valid(l, index)) return 0;
        std::string text = CellText(w, l, index, out->iSubItem);
        CopyText(text, out->pszText, out->cchTextMax);
        return out->pszText && out->cchTextMax > 0 ? static_cast<LRESULT>(std::strlen(out->pszText)) : 0;
    }
    case LVM_SETITEMTEXTA: {
        auto* in = reinterpret_cast<const LVITEMA*>(lParam);
        if (!in || !Valid(l, index)) return FALSE;
        LVITEMA copy = *in;
        copy.iItem = index;
        copy.mask = LVIF_TEXT;
        return SetItem(w, l, &copy);
    }
    case LVM_SETITEMSTATE: {
        auto* in = reinterpret_cast<const LVITEMA*>(lParam);
        if (!in) return FALSE;
        if (index == -1) {
            for (int i = 0; i < Count(l); ++i) ChangeState(w, l, i, in->state, in->stateMask);
            return TRUE;
        }
        return Valid(l, index) && SetState(w, l, index, in->state, in->stateMask);
    }
    case LVM_GETITEMSTATE: return Valid(l, index) ? static_cast<LRESULT>(At(l, index).state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETNEXTITEM: return NextItem(w, l, index, static_cast<UINT>(LOWORD(lParam)));
    case LVM_FINDITEMA: return Find(w, l, index, reinterpret_cast<const LVFINDINFOA*>(lParam));
    case LVM_GETITEMRECT: return ItemRect(w, l, index, reinterpret_cast<RECT*>(lParam));
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!Valid(l, index) || !r) return FALSE;
        if (r->top == 0) return ItemRect(w, l, index, r);
        if (r->top < 0 || r->top >= static_cast<int>(l.columns.size())) return FALSE;
        *r = SubItemBounds(w, l, index, r->top);
        return TRUE;
    }
    case LVM_HITTEST: return HitTest(w, l, reinterpret_cast<LVHITTESTINFO*>(lParam), false);
    case LVM_SUBITEMHITTEST: return HitTest(w, l, reinterpret_cast<LVHITTESTINFO*>(lParam), true);
    case LVM_ENSUREVISIBLE: return EnsureVisible(w, l, index);
    case LVM_GETTOPINDEX:
        return View(w) == LVS_REPORT || View(w) == LVS_LIST ? std::min(Count(l), l.top * (View(w) == LVS_LIST ? PerLine(w, l) : 1)) : 0;
    case LVM_GETCOUNTPERPAGE:
        return View(w) == LVS_REPORT ? VisibleLines(w, l) : View(w) == LVS_LIST ? VisibleLines(w, l) * PerLine(w, l) : Count(l);
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(l.items.begin(), l.items.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK: return l.mark;
    case LVM_SETSELECTIONMARK: {
        int old = l.mark;
        l.mark = static_cast<int>(lParam);
        return old;
    }
    case LVM_SORTITEMS: {
        auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!compare) return FALSE;
        std::stable_sort(l.items.begin(), l.items.end(), [&](const Item& a, const Item& b) {
            return compare(a.data, b.data, static_cast<LPARAM>(wParam)) < 0;
        });
        l.mark = -1;
        Redraw(w);
        return TRUE;
    }
    case LVM_GETSTRINGWIDTHA:
        return lParam ? TextSize(w, l, reinterpret_cast<const char*>(lParam)).cx : 0;
    case LVM_UPDATE:
    case LVM_REDRAWITEMS: Redraw(w); return TRUE;
    default: return ColumnMessage(w, l, message, wParam, lParam);
    }
}

LRESULT ListMessage(HWND w, ListView& l, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case LVM_GETIMAGELIST: return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(l.images[wParam]) : 0;
    case LVM_SETIMAGELIST: {
        if (wParam > LVSIL_STATE) return 0;
        HIMAGELIST old = l.images[wParam];
        l.images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        Redraw(w);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETBKCOLOR: return static_cast<LRESULT>(Background(l));
    case LVM_SETBKCOLOR:
        if (!l.coloursSet) l.text = GetSysColor(COLOR_WINDOWTEXT);
        l.background = static_cast<COLORREF>(lParam);
        l.coloursSet = true;
        Redraw(w);
        return TRUE;
    case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(l.coloursSet ? l.text : GetSysColor(COLOR_WINDOWTEXT));
    case LVM_SETTEXTCOLOR:
        if (!l.coloursSet) l.background = GetSysColor(COLOR_WINDOW);
        l.text = static_cast<COLORREF>(lParam);
        l.coloursSet = true;
        Redraw(w);
        return TRUE;
    case LVM_GETTEXTBKCOLOR: return static_cast<LRESULT>(l.textBackground);
    case LVM_SETTEXTBKCOLOR: l.textBackground = static_cast<COLORREF>(lParam); Redraw(w); return TRUE;
    case LVM_GETCALLBACKMASK: return l.callbackMask;
    case LVM_SETCALLBACKMASK: l.callbackMask = static_cast<UINT>(wParam); return TRUE;
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return l.exStyle;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = l.exStyle;
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
        l.exStyle = (l.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        if ((l.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (Item& i : l.items)
                if (!(i.state & LVIS_STATEIMAGEMASK)) i.state |= kUncheckedState;
        Redraw(w);
        return old;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(l.header);
    default: return ItemMessage(w, l, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK ListViewProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) platform::RegisterListViewClasses();
    ListView* l = TrackState<ListView>(w, message);
    if (!l) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        l->header = CreateWindowExA(0, WC_HEADERA, "", WS_CHILD | HDS_HORZ | ((StyleOf(w) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS),
                                    0, 0, 0, 0, w, nullptr, nullptr, nullptr);
        LayoutHeader(w, *l);
        return 0;
    case WM_SIZE:
    case WM_STYLECHANGED:
        LayoutHeader(w, *l);
        Redraw(w);
        return 0;
    case WM_NOTIFY: return HeaderNotice(w, *l, reinterpret_cast<const NMHDR*>(lParam));
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: Click(w, *l, wParam, lParam, false, false); return 0;
    case WM_LBUTTONDBLCLK: Click(w, *l, wParam, lParam, false, true); return 0;
    case WM_RBUTTONDOWN: Click(w, *l, wParam, lParam, true, false); return 0;
    case WM_RBUTTONDBLCLK: Click(w, *l, wParam, lParam, true, true); return 0;
    case WM_KEYDOWN: KeyDown(w, *l, wParam); return 0;
    case WM_SETFOCUS: {
        l->focused = true;
        Redraw(w);
        NMHDR n{};
        SendNotify(w, NM_SETFOCUS, &n);
        return 0;
    }
    case WM_KILLFOCUS: {
        l->focused = false;
        Redraw(w);
        NMHDR n{};
        SendNotify(w, NM_KILLFOCUS, &n);
        return 0;
    }
    case WM_SETFONT:
        l->font = reinterpret_cast<HFONT>(wParam);
        if (l->header) SendMessageA(l->header, WM_SETFONT, wParam, lParam);
        LayoutHeader(w, *l);
        if (lParam) Redraw(w);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
    case WM_DESTROY:
        if (!(StyleOf(w) & LVS_SHAREIMAGELISTS))
            for (HIMAGELIST& i : l->images) {
                ImageList_Destroy(i);
                i = nullptr;
            }
        DeleteAll(w, *l);
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w, *l); return 0;
    default: return ListMessage(w, *l, message, wParam, lParam);
    }
}

}  // namespace platform::user

namespace platform {

PLATFORM_API bool RegisterListViewClasses() {
    struct Entry {
        const char* name;
        WNDPROC proc;
    } entries[] = {{WC_HEADERA, user::HeaderProc}, {WC_LISTVIEWA, user::ListViewProc}};
    bool ok = true;
    for (const Entry& e : entries) {
        WNDCLASSA existing{};
        if (GetClassInfoA(nullptr, e.name, &existing)) continue;
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = user::kControlExtraBytes;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = e.name;
        ok = RegisterClassA(&wc) != 0 && ok;
    }
    return ok;
}

}  // namespace platform
