// The header control: a row of column captions, each with a width, text,
// alignment, image and data, clickable as buttons and resized by dragging
// the divider on its right.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comctl_listview_internal.h"
#include "control_state.h"

namespace platform::user {
namespace {

// Keeps the columns of a header window, paints them and turns mouse input into notifications and
// width changes. HeaderProc fetches the window's Header, handles input and painting, and hands the
// rest to HeaderMessage. Columns live in items by index, while order says where each is shown, so
// painting, hit testing and rectangles walk order and add up widths. A press sets tracking or
// pressed and takes the capture; the release or a lost capture clears them. Width changes from
// dragging and HDM_SETITEM both go through Change, where the parent can refuse.
constexpr int kDividerSlack = 4;

// These defaults stay in force for fields that the mask of an inserted item leaves out.
struct Column {
    int width = 0;
    std::string text;
    int format = HDF_LEFT | HDF_STRING;
    LPARAM data = 0;
    int image = 0;
    HBITMAP bitmap = nullptr;
};

// Invariant: order holds each index of items exactly once, so both vectors have the same length.
// Code that adds, removes or reorders columns must keep this, since order entries are used as
// subscripts into items without a check. In tracking and pressed, -1 means none.
struct Header {
    std::vector<Column> items;
    std::vector<int> order;  // display position -> item index
    HIMAGELIST images = nullptr;
    HFONT font = nullptr;
    int tracking = -1;  // item whose divider is being dragged
    int pressed = -1;
};

int ColumnCount(const Header& h) { return static_cast<int>(h.items.size()); }
bool ValidColumn(const Header& h, int i) { return i >= 0 && i < ColumnCount(h); }

HFONT FontOf(const Header& h) { return h.font ? h.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The font must be selected before it is measured, and the old one put back before the DC is
// released. A text height of 13 gives a bar of 19.
int HeaderBarHeight(HWND w, const Header& h) {
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, FontOf(h));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return static_cast<int>(tm.tmHeight) + 6;
}

// Adds up the widths of the columns shown before this one. With widths 50 and 80 and order {1, 0},
// item 0 spans 80 to 130. An index not in order gives an empty rectangle.
RECT ColumnRect(HWND w, const Header& h, int index) {
    RECT client;
    GetClientRect(w, &client);
    int x = 0;
    for (int item : h.order) {
        const Column& c = h.items[static_cast<size_t>(item)];
        if (item == index) return RECT{x, 0, x + c.width, client.bottom};
        x += c.width;
    }
    return RECT{};
}

// The caller's mask picks the fields to write; the others stay untouched.
void FillItem(HDITEMA& out, const Column& c, int order) {
    if (out.mask & HDI_WIDTH) out.cxy = c.width;
    if ((out.mask & HDI_TEXT) && out.pszText && out.cchTextMax > 0) {
        // Leaves room for the terminator: with cchTextMax 5, "Column" comes back as "Colu".
        size_t n = std::min(c.text.size(), static_cast<size_t>(out.cchTextMax - 1));
        std::memcpy(out.pszText, c.text.data(), n);
        out.pszText[n] = 0;
    }
    if (out.mask & HDI_FORMAT) out.fmt = c.format;
    if (out.mask & HDI_LPARAM) out.lParam = c.data;
    if (out.mask & HDI_IMAGE) out.iImage = c.image;
    if (out.mask & HDI_BITMAP) out.hbm = c.bitmap;
    if (out.mask & HDI_ORDER) out.iOrder = order;
}

// Copies just the masked fields, holding widths at zero or more and reading null text as empty.
// HDI_ORDER is left to the callers, because the position belongs to the header and not to the
// column.
void ApplyHeaderItem(Column& c, const HDITEMA& in) {
    if (in.mask & HDI_WIDTH) c.width = std::max(0, in.cxy);
    if (in.mask & HDI_TEXT) c.text = in.pszText ? in.pszText : "";
    if (in.mask & HDI_FORMAT) c.format = in.fmt;
    if (in.mask & HDI_LPARAM) c.data = in.lParam;
    if (in.mask & HDI_IMAGE) c.image = in.iImage;
    if (in.mask & HDI_BITMAP) c.bitmap = in.hbm;
}

int OrderOf(const Header& h, int index) {
    auto at = std::find(h.order.begin(), h.order.end(), index);
    return at == h.order.end() ? -1 : static_cast<int>(at - h.order.begin());
}

// The position counts places after the column has been taken out. Moving item 0 of {0, 1, 2} to
// position 2 leaves {1, 2}, then gives {1, 2, 0}. Clamping after the removal keeps the insertion
// point inside the vector.
void SetOrder(Header& h, int index, int position) {
    h.order.erase(std::remove(h.order.begin(), h.order.end(), index), h.order.end());
    position = std::clamp(position, 0, static_cast<int>(h.order.size()));
    h.order.insert(h.order.begin() + position, index);
}

LRESULT NotifyHeader(HWND w, UINT code, int item, int button, HDITEMA* pitem) {
    NMHEADERA n{};
    n.iItem = item;
    n.iButton = button;
    n.pitem = pitem;
    return SendNotify(w, code, &n.hdr);
}

LRESULT InsertColumn(HWND w, Header& h, int index, const HDITEMA* in) {
    if (!in || index < 0) return -1;
    index = std::min(index, ColumnCount(h));
    Column c;
    ApplyHeaderItem(c, *in);
    h.items.insert(h.items.begin() + index, c);
    // Columns at or after the new index moved up by one, so their entries must follow before the
    // new index is added. Inserting at 0 turns {1, 0} into {2, 1}, which leaves 0 free.
    for (int& o : h.order)
        if (o >= index) ++o;
    SetOrder(h, index, (in->mask & HDI_ORDER) ? in->iOrder : static_cast<int>(h.order.size()));
    InvalidateRect(w, nullptr, TRUE);
    return index;
}

LRESULT DeleteColumn(HWND w, Header& h, int index) {
    if (!ValidColumn(h, index)) return FALSE;
    h.items.erase(h.items.begin() + index);
    h.order.erase(std::remove(h.order.begin(), h.order.end(), index), h.order.end());
    // Closes the gap in the numbering: deleting item 0 from {2, 0, 1} leaves {2, 1}, which becomes
    // {1, 0}.
    for (int& o : h.order)
        if (o > index) --o;
    InvalidateRect(w, nullptr, TRUE);
    return TRUE;
}

// Changes an item, asking the parent first; false when it refuses.
bool Change(HWND w, Header& h, int index, const HDITEMA& in) {
    // The parent works on a copy, so what it writes there does not alter the values applied below.
    HDITEMA copy = in;
    if (NotifyHeader(w, HDN_ITEMCHANGINGA, index, 0, &copy)) return false;
    ApplyHeaderItem(h.items[static_cast<size_t>(index)], in);
    if (in.mask & HDI_ORDER) SetOrder(h, index, in.iOrder);
    NotifyHeader(w, HDN_ITEMCHANGEDA, index, 0, &copy);
    InvalidateRect(w, nullptr, TRUE);
    return true;
}

// Fills in flags and iItem and returns the item, or -1 when no column is hit. Points outside the
// client area above, below or to the left are settled before the columns are walked.
LRESULT HeaderHitTest(HWND w, const Header& h, HDHITTESTINFO* info) {
    if (!info) return -1;
    RECT client;
    GetClientRect(w, &client);
    info->iItem = -1;
    POINT p = info->pt;
    if (p.y < 0) { info->flags = HHT_ABOVE; return -1; }
    if (p.y >= client.bottom) { info->flags = HHT_BELOW; return -1; }
    if (p.x < 0) { info->flags = HHT_TOLEFT; return -1; }
    int x = 0;
    for (int item : h.order) {
        int right = x + h.items[static_cast<size_t>(item)].width;
        // Tested before the column body, so a divider also claims the first pixels of its
        // right-hand neighbour. With a first column 100 wide, x from 96 to 104 is its divider and
        // 105 belongs to the next column.
        if (std::abs(p.x - right) <= kDividerSlack) {
            info->iItem = item;
            info->flags = HHT_ONDIVIDER;
            return item;
        }
        if (p.x >= x && p.x < right) {
            info->iItem = item;
            info->flags = HHT_ONHEADER;
            return item;
        }
        x = right;
    }
    // Past the last column but still inside the window is HHT_NOWHERE: with columns ending at 200
    // in a client area 300 wide, 250 is nowhere and 300 is to the right.
    info->flags = p.x >= client.right ? HHT_TORIGHT : HHT_NOWHERE;
    return -1;
}

void PaintHeader(HWND w, const Header& h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    // Fills the whole client area, since WM_ERASEBKGND leaves the background to this function.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, FontOf(h));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (int item : h.order) {
        const Column& c = h.items[static_cast<size_t>(item)];
        RECT r = ColumnRect(w, h, item);
        // Columns of zero width take no space and are not drawn.
        if (r.right <= r.left) continue;
        DrawEdge(dc, &r, item == h.pressed ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT);
        RECT text = r;
        InflateRect(&text, -6, 0);
        if ((c.format & HDF_IMAGE) && h.images) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(h.images, &cx, &cy);
            ImageList_Draw(h.images, c.image, dc, text.left, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
            // Moves the caption clear of the image, with a gap of 4 pixels.
            text.left += cx + 4;
        }
        // The parent draws the content over the edge and any image already painted, so the caption
        // code is skipped.
        if (c.format & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT d{};
            d.CtlType = ODT_HEADER;
            d.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
            d.itemID = static_cast<UINT>(item);
            d.itemAction = ODA_DRAWENTIRE;
            d.itemState = item == h.pressed ? ODS_SELECTED : 0;
            d.hwndItem = w;
            d.hDC = dc;
            d.rcItem = r;
            d.itemData = static_cast<ULONG_PTR>(c.data);
            SendMessageA(GetParent(w), WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
            continue;
        }
        UINT align = (c.format & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT : (c.format & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER : DT_LEFT;
        DrawTextA(dc, c.text.c_str(), -1, &text, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

// A single press can start a resize or a button press, each ended by HeaderMouseUp; a double click
// only notifies the parent and takes no capture.
void HeaderMouseDown(HWND w, Header& h, LPARAM lParam, bool twice) {
    HDHITTESTINFO hit{{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, -1};
    HeaderHitTest(w, h, &hit);
    if (hit.iItem < 0) return;
    if (hit.flags & HHT_ONDIVIDER) {
        if (twice) {
            NotifyHeader(w, HDN_DIVIDERDBLCLICKA, hit.iItem, 0, nullptr);
            return;
        }
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        item.cxy = h.items[static_cast<size_t>(hit.iItem)].width;
        // A nonzero answer refuses the drag before any state or capture is set.
        if (NotifyHeader(w, HDN_BEGINTRACKA, hit.iItem, 0, &item)) return;
        h.tracking = hit.iItem;
        // With the capture, moves and the release still arrive when the mouse leaves the narrow
        // bar.
        SetCapture(w);
        return;
    }
    if (twice) {
        NotifyHeader(w, HDN_ITEMDBLCLICKA, hit.iItem, 0, nullptr);
        return;
    }
    if (StyleOf(w) & HDS_BUTTONS) {
        h.pressed = hit.iItem;
        SetCapture(w);
        InvalidateRect(w, nullptr, TRUE);
    }
}

void HeaderMouseMove(HWND w, Header& h, LPARAM lParam) {
    if (h.tracking < 0) return;
    RECT r = ColumnRect(w, h, h.tracking);
    HDITEMA item{};
    item.mask = HDI_WIDTH;
    // The width runs from the column's left edge to the mouse: for a column starting at 100, x 160
    // gives 60 and x 90 gives 0.
    item.cxy = std::max(0, static_cast<int>(GET_X_LPARAM(lParam) - r.left));
    // The parent may edit the width in item, and the edited value is what Change receives. A
    // nonzero answer skips this step but does not end the drag.
    if (NotifyHeader(w, HDN_TRACKA, h.tracking, 0, &item)) return;
    // Without HDS_FULLDRAG the column keeps its width until the button is released.
    if (StyleOf(w) & HDS_FULLDRAG) Change(w, h, h.tracking, item);
}

void HeaderMouseUp(HWND w, Header& h, LPARAM lParam) {
    if (h.tracking >= 0) {
        // The index is saved and the field cleared before ReleaseCapture, which sends
        // WM_CAPTURECHANGED, and that resets both fields to -1.
        int index = h.tracking;
        h.tracking = -1;
        ReleaseCapture();
        RECT r = ColumnRect(w, h, index);
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        item.cxy = std::max(0, static_cast<int>(GET_X_LPARAM(lParam) - r.left));
        if (!NotifyHeader(w, HDN_ENDTRACKA, index, 0, &item)) Change(w, h, index, item);
        return;
    }
    if (h.pressed >= 0) {
        int index = h.pressed;
        h.pressed = -1;
        ReleaseCapture();
        InvalidateRect(w, nullptr, TRUE);
        HDHITTESTINFO hit{{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, -1};
        HeaderHitTest(w, h, &hit);
        // Counts as a click only if the release lands on the column that was pressed.
        if (hit.iItem == index) NotifyHeader(w, HDN_ITEMCLICKA, index, 0, nullptr);
    }
}

LRESULT HeaderMessage(HWND w, Header& h, UINT message, WPARAM wParam, LPARAM lParam) {
    int index = static_cast<int>(wParam);
    switch (message) {
    case HDM_GETITEMCOUNT: return ColumnCount(h);
    case HDM_INSERTITEMA: return InsertColumn(w, h, index, reinterpret_cast<const HDITEMA*>(lParam));
    case HDM_DELETEITEM: return DeleteColumn(w, h, index);
    case HDM_GETITEMA: {
        auto* out = reinterpret_cast<HDITEMA*>(lParam);
        if (!ValidColumn(h, index) || !out) return FALSE;
        FillItem(*out, h.items[static_cast<size_t>(index)], OrderOf(h, index));
        return TRUE;
    }
    case HDM_SETITEMA: {
        auto* in = reinterpret_cast<const HDITEMA*>(lParam);
        return ValidColumn(h, index) && in && Change(w, h, index, *in);
    }
    case HDM_LAYOUT: {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!layout || !layout->prc || !layout->pwpos) return FALSE;
        RECT& r = *layout->prc;
        // A hidden header asks for no height, so the caller's rectangle stays whole.
        int height = (StyleOf(w) & HDS_HIDDEN) ? 0 : HeaderBarHeight(w, h);
        *layout->pwpos = WINDOWPOS{w, nullptr, r.left, r.top, r.right - r.left, height, SWP_NOZORDER | SWP_NOACTIVATE};
        // Done after the position is filled in, which needs the old top. With top 0 and height 19,
        // the header goes at 0 and the caller's remaining area starts at 19.
        r.top += height;
        return TRUE;
    }
    case HDM_HITTEST: return HeaderHitTest(w, h, reinterpret_cast<HDHITTESTINFO*>(lParam));
    case HDM_GETITEMRECT:
        if (!ValidColumn(h, index) || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ColumnRect(w, h, index);
        return TRUE;
    case HDM_SETIMAGELIST: {
        HIMAGELIST old = h.images;
        h.images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(w, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(h.images);
    // A position out of range comes back unchanged.
    case HDM_ORDERTOINDEX: return index >= 0 && index < ColumnCount(h) ? h.order[static_cast<size_t>(index)] : index;
    case HDM_GETORDERARRAY: {
        auto* out = reinterpret_cast<int*>(lParam);
        // The caller's array must hold exactly as many entries as there are columns; any other
        // count is refused and nothing is written.
        if (!out || index != ColumnCount(h)) return FALSE;
        std::copy(h.order.begin(), h.order.end(), out);
        return TRUE;
    }
    case HDM_SETORDERARRAY: {
        auto* in = reinterpret_cast<const int*>(lParam);
        if (!in || index != ColumnCount(h)) return FALSE;
        // Sorting a copy shows whether each index appears once: {2, 0, 1} sorts to 0, 1, 2 and
        // passes, while {0, 0, 2} has 0 in second place and is refused. The current order changes
        // only after the check.
        std::vector<int> order(in, in + index), sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < index; ++i)
            if (sorted[static_cast<size_t>(i)] != i) return FALSE;
        h.order = order;
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    }
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK HeaderProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Header* h = TrackState<Header>(w, message);
    if (!h) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_LBUTTONDOWN: HeaderMouseDown(w, *h, lParam, false); return 0;
    case WM_LBUTTONDBLCLK: HeaderMouseDown(w, *h, lParam, true); return 0;
    case WM_MOUSEMOVE: HeaderMouseMove(w, *h, lParam); return 0;
    case WM_LBUTTONUP: HeaderMouseUp(w, *h, lParam); return 0;
    // Drops a resize or press in progress when the capture goes elsewhere, without telling the
    // parent.
    case WM_CAPTURECHANGED: h->tracking = h->pressed = -1; return 0;
    case WM_SETFONT:
        h->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(w, nullptr, TRUE);
        return 0;
    // Returns null while no font has been set, although painting then uses the default GUI font.
    case WM_GETFONT: return reinterpret_cast<LRESULT>(h->font);
    // Reports the background as erased, which avoids flicker because PaintHeader fills it.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintHeader(w, *h); return 0;
    default: return HeaderMessage(w, *h, message, wParam, lParam);
    }
}

}  // namespace platform::user
