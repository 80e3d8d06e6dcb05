// List view painting, with NM_CUSTOMDRAW: the parent may change colours and
// fonts per item and sub-item, draw items itself, or draw over the result.
#include <algorithm>

#include "comctl_listview_model.h"

namespace platform::user::lv {
namespace {

// Paints the list in one pass between BeginPaint and EndPaint: Paint clears the client area, asks
// the parent with CDDS_PREPAINT, then passes the visible items to PaintItem, which draws images,
// label, further report cells and the focus rectangle. The answer at one stage decides whether the
// next is asked: CDRF_NOTIFYITEMDRAW opens the item stage, CDRF_NOTIFYSUBITEMDRAW the cell stage.
// A cell starts from a copy of its item's DrawRequest, so colours the parent set for the item
// become the cell's defaults. SaveDC and RestoreDC keep a font or colour the parent selects from
// reaching the next item.
bool Given(COLORREF c) { return c != CLR_NONE && c != CLR_DEFAULT; }

// One custom-draw request; the parent's answer, with the colours it chose.
struct DrawRequest {
    NMLVCUSTOMDRAW data{};
    // The parent receives a pointer to the header that begins `data`, so its changes to colours,
    // state or rectangle are in `data` when this returns. Callers must fill in the colours first:
    // a zero COLORREF is black, not "none".
    LRESULT Send(HWND w, DWORD stage) {
        data.nmcd.dwDrawStage = stage;
        return SendNotify(w, NM_CUSTOMDRAW, &data.nmcd.hdr);
    }
};

void DrawItemLabel(HDC dc, const std::string& text, RECT r, int format) {
    UINT align = (format & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? DT_RIGHT : (format & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    InflateRect(&r, -2, 0);
    // DT_VCENTER only works together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in the
    // text from turning into an underline.
    DrawTextA(dc, text.c_str(), -1, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void FillListRect(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

COLORREF TextColour(const ListView& l) { return l.coloursSet ? l.text : GetSysColor(COLOR_WINDOWTEXT); }

void OwnerDrawItem(HWND w, ListView& l, HDC dc, int i, UINT state) {
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_LISTVIEW;
    d.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
    d.itemID = static_cast<UINT>(i);
    d.itemAction = ODA_DRAWENTIRE;
    // Selection is reported whether or not the list has the keyboard focus, but ODS_FOCUS needs
    // both the item's focus state and a focused list.
    d.itemState = ((state & LVIS_SELECTED) ? ODS_SELECTED : 0) | ((state & LVIS_FOCUSED) && l.focused ? ODS_FOCUS : 0);
    d.hwndItem = w;
    d.hDC = dc;
    d.rcItem = Bounds(w, l, i);
    d.itemData = static_cast<ULONG_PTR>(DataOf(l, i));
    SendMessageA(GetParent(w), WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
}

void DrawImages(HWND w, ListView& l, HDC dc, int i, UINT state, bool selected, const RECT& stateRect, const RECT& icon) {
    // The state image number is one-based and sits in bits 12 to 15, with 0 for none: a state of
    // 0x2000 gives 2, which draws image 1 of the list.
    UINT stateImage = (state & LVIS_STATEIMAGEMASK) >> 12;
    if (stateImage && l.images[LVSIL_STATE])
        ImageList_Draw(l.images[LVSIL_STATE], static_cast<int>(stateImage) - 1, dc, stateRect.left,
                       (stateRect.top + stateRect.bottom - ImageSize(l, LVSIL_STATE).cy) / 2, ILD_TRANSPARENT);
    HIMAGELIST images = l.images[View(w) == LVS_ICON ? LVSIL_NORMAL : LVSIL_SMALL];
    if (!images) return;
    // LVIS_OVERLAYMASK and ILD_OVERLAYMASK cover the same bits, so the overlay number passes
    // straight into the draw style.
    UINT style = ILD_TRANSPARENT | (state & LVIS_OVERLAYMASK) | (selected ? ILD_BLEND50 : 0);
    int y = View(w) == LVS_ICON ? icon.top : (icon.top + icon.bottom - ImageSize(l, LVSIL_SMALL).cy) / 2;
    ImageList_Draw(images, ImageOf(w, l, i), dc, icon.left, y, style);
}

// One report cell after the label, asking the parent first when it wants
// to see sub-items.
void DrawSubItem(HWND w, ListView& l, HDC dc, int i, int c, DrawRequest& item, bool notify, bool rowSelected) {
    RECT r = SubItemBounds(w, l, i, c);
    const Column& col = l.columns[static_cast<size_t>(c)];
    // Work on a copy: what the parent changes for this cell must not carry over to the next
    // column, which starts again from `item`.
    DrawRequest cell = item;
    cell.data.iSubItem = col.subItem;
    cell.data.nmcd.rc = r;
    int saved = SaveDC(dc);
    if (notify && (cell.Send(w, CDDS_SUBITEM | CDDS_ITEMPREPAINT) & CDRF_SKIPDEFAULT)) {
        RestoreDC(dc, saved);
        return;
    }
    // PaintItem fills the full-row highlight together with the label, before the other cells, so a
    // cell background here would paint over it.
    if (rowSelected) {
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        if (Given(cell.data.clrTextBk)) FillListRect(dc, r, cell.data.clrTextBk);
        SetTextColor(dc, Given(cell.data.clrText) ? cell.data.clrText : TextColour(l));
    }
    DrawItemLabel(dc, CellText(w, l, i, col.subItem), r, col.format);
    RestoreDC(dc, saved);
}

void PaintItem(HWND w, ListView& l, HDC dc, int i, bool notifyItems) {
    UINT state = StateOf(w, l, i);
    // Owner drawing applies to the report view alone. The parent then draws the entire row through
    // WM_DRAWITEM and gets no custom-draw stages for it.
    if ((StyleOf(w) & LVS_OWNERDRAWFIXED) && View(w) == LVS_REPORT) {
        OwnerDrawItem(w, l, dc, i, state);
        return;
    }
    DrawRequest item;
    item.data.nmcd.hdc = dc;
    item.data.nmcd.rc = Bounds(w, l, i);
    item.data.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
    item.data.nmcd.lItemlParam = DataOf(l, i);
    item.data.nmcd.uItemState = ((state & LVIS_SELECTED) ? CDIS_SELECTED : 0) | ((state & LVIS_FOCUSED) && l.focused ? CDIS_FOCUS : 0);
    item.data.clrText = TextColour(l);
    item.data.clrTextBk = l.textBackground;
    int saved = SaveDC(dc);
    // CDRF_DODEFAULT is 0, so without item notifications none of the flag tests below succeed and
    // the item is drawn plainly.
    LRESULT answer = notifyItems ? item.Send(w, CDDS_ITEMPREPAINT) : CDRF_DODEFAULT;
    if (answer & CDRF_SKIPDEFAULT) {
        RestoreDC(dc, saved);
        return;
    }
    // The parent may clear CDIS_SELECTED to have the item drawn plain.
    bool selected = (item.data.nmcd.uItemState & CDIS_SELECTED) && (l.focused || (StyleOf(w) & LVS_SHOWSELALWAYS));
    bool notifySubItems = (answer & CDRF_NOTIFYSUBITEMDRAW) && View(w) == LVS_REPORT;
    RECT bounds = item.data.nmcd.rc, stateRect, icon, label;
    Parts(w, l, i, &stateRect, &icon, &label);
    DrawImages(w, l, dc, i, state, selected, stateRect, icon);

    // The label counts as sub-item 0 and gets its own request, leaving `item` untouched for the
    // later columns and the post-paint stage.
    DrawRequest first = item;
    first.data.iSubItem = 0;
    first.data.nmcd.rc = label;
    if (notifySubItems && (first.Send(w, CDDS_SUBITEM | CDDS_ITEMPREPAINT) & CDRF_SKIPDEFAULT)) {
        // the parent drew the label itself
    } else {
        RECT highlight = label;
        bool fullRow = (l.exStyle & LVS_EX_FULLROWSELECT) && View(w) == LVS_REPORT;
        if (fullRow) highlight = RECT{label.left, bounds.top, bounds.right, bounds.bottom};
        if (selected) FillRect(dc, &highlight, GetSysColorBrush(COLOR_HIGHLIGHT));
        else if (Given(first.data.clrTextBk)) FillListRect(dc, label, first.data.clrTextBk);
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Given(first.data.clrText) ? first.data.clrText : TextColour(l));
        DrawItemLabel(dc, CellText(w, l, i, 0), label, View(w) == LVS_ICON ? LVCFMT_CENTER : LVCFMT_LEFT);
    }
    if (View(w) == LVS_REPORT) {
        bool rowSelected = selected && (l.exStyle & LVS_EX_FULLROWSELECT);
        // Column 0 was drawn above as the label, so the cells start at 1.
        for (int c = 1; c < static_cast<int>(l.columns.size()); ++c) DrawSubItem(w, l, dc, i, c, item, notifySubItems, rowSelected);
    }
    if ((state & LVIS_FOCUSED) && l.focused) {
        RECT focusRect = label;
        if ((l.exStyle & LVS_EX_FULLROWSELECT) && View(w) == LVS_REPORT) focusRect = RECT{label.left, bounds.top, bounds.right, bounds.bottom};
        DrawFocusRect(dc, &focusRect);
    }
    // Restore before the post-paint request, so the parent draws over the item with the DC as it
    // was before the item began.
    RestoreDC(dc, saved);
    if (answer & CDRF_NOTIFYPOSTPAINT) item.Send(w, CDDS_ITEMPOSTPAINT);
}

void PaintGrid(HWND w, ListView& l, HDC dc, const RECT& client) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    int h = CellHeight(w, l);
    // Lines lie on the last pixel row of each cell and go on below the last item. With a 20-pixel
    // header and 16-pixel rows they fall at y = 35, 51, 67.
    for (int y = HeaderHeight(l) + h - 1; y < client.bottom; y += h) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, client.right, y);
    }
    // Column edges move with the sideways scroll: with an offset of 30 and a first column of 100,
    // its line is at x = 69.
    int x = -l.xOffset;
    for (const Column& c : l.columns) {
        x += c.width;
        MoveToEx(dc, x - 1, HeaderHeight(l), nullptr);
        LineTo(dc, x - 1, client.bottom);
    }
    // A pen must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

}  // namespace

COLORREF Background(const ListView& l) { return l.coloursSet ? l.background : GetSysColor(COLOR_WINDOW); }

void Paint(HWND w, ListView& l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    FillListRect(dc, client, Background(l));
    HGDIOBJ old = SelectObject(dc, FontOf(l));
    SetBkMode(dc, TRANSPARENT);
    DrawRequest whole;
    whole.data.nmcd.hdc = dc;
    whole.data.nmcd.rc = client;
    LRESULT answer = whole.Send(w, CDDS_PREPAINT);
    if (!(answer & CDRF_SKIPDEFAULT)) {
        // These starting values describe an empty range, so neither the cache hint nor the loop
        // runs unless VisibleRange changes them.
        int first = 0, last = -1;
        VisibleRange(w, l, first, last);
        if (l.ownerData && first <= last) {
            NMLVCACHEHINT hint{};
            hint.iFrom = first;
            hint.iTo = last;
            // A virtual list's parent hears which rows are coming before any of them is painted,
            // so it can fetch them in one go.
            SendNotify(w, LVN_ODCACHEHINT, &hint.hdr);
        }
        for (int i = std::max(first, 0); i <= last; ++i) {
            RECT b = Bounds(w, l, i), overlap;
            if (IntersectRect(&overlap, &b, &client)) PaintItem(w, l, dc, i, (answer & CDRF_NOTIFYITEMDRAW) != 0);
        }
        if ((l.exStyle & LVS_EX_GRIDLINES) && View(w) == LVS_REPORT) PaintGrid(w, l, dc, client);
        // An empty list with the keyboard shows where its first item would be.
        if (l.focused && Count(l) == 0) {
            RECT cue{client.left, HeaderHeight(l), client.right, HeaderHeight(l) + CellHeight(w, l)};
            IntersectRect(&cue, &cue, &client);
            if (!IsRectEmpty(&cue)) DrawFocusRect(dc, &cue);
        }
    }
    // This depends only on the answer to CDDS_PREPAINT, so a parent that skipped the default
    // drawing can still ask for the post-paint stage.
    if (answer & CDRF_NOTIFYPOSTPAINT) whole.Send(w, CDDS_POSTPAINT);
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

}  // namespace platform::user::lv
