// List view columns (report view): the column list, its header control and
// the widths, including the list view's single column width.
#include <algorithm>

#include "comctl_listview_model.h"

namespace platform::user::lv {
namespace {

// Rebuilds the header from l.columns by emptying it and inserting every column again. Header item
// numbers therefore equal column indexes, which HeaderNotice relies on when it uses iItem to index
// the list. Callers change l.columns first and lay out afterwards.
void SyncHeader(ListView& l) {
    if (!l.header) return;
    while (SendMessageA(l.header, HDM_GETITEMCOUNT, 0, 0) > 0) SendMessageA(l.header, HDM_DELETEITEM, 0, 0);
    for (size_t c = 0; c < l.columns.size(); ++c) {
        const Column& col = l.columns[c];
        HDITEMA h{};
        h.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
        h.cxy = col.width;
        h.pszText = const_cast<LPSTR>(col.text.c_str());
        // Only the justification bits pass through; LVCFMT_LEFT, RIGHT and CENTER have the same
        // values as their HDF_ counterparts.
        h.fmt = HDF_STRING | (col.format & LVCFMT_JUSTIFYMASK);
        h.lParam = static_cast<LPARAM>(c);
        SendMessageA(l.header, HDM_INSERTITEMA, c, reinterpret_cast<LPARAM>(&h));
    }
}

// Writes only the fields named in the mask, so it serves both a new column holding defaults and an
// existing one. A mask of LVCF_WIDTH with cx -5 stores width 0 and leaves the text alone.
void ApplyColumn(Column& c, const LVCOLUMNA& in) {
    if (in.mask & LVCF_FMT) c.format = in.fmt;
    if (in.mask & LVCF_WIDTH) c.width = std::max(0, in.cx);
    if (in.mask & LVCF_TEXT) c.text = in.pszText ? in.pszText : "";
    if (in.mask & LVCF_SUBITEM) c.subItem = in.iSubItem;
    if (in.mask & LVCF_IMAGE) c.image = in.iImage;
}

// The widest text plus 12 pixels wins. For column 1 with a 50 pixel heading and cells of 30 and
// 70, the result is 82 with or without the heading. With no rows and no heading it is 0. The
// column index must already be valid.
int AutoWidth(HWND w, ListView& l, int column, bool useHeader) {
    int widest = useHeader ? static_cast<int>(TextSize(w, l, l.columns[static_cast<size_t>(column)].text).cx) + 12 : 0;
    int first = 0, last = Count(l) - 1;
    if (l.ownerData) VisibleRange(w, l, first, last);  // a virtual list is measured where it shows
    for (int i = first; i <= last; ++i) {
        // Only column 0 makes room for the small and state images.
        int extra = column == 0 ? static_cast<int>(ImageSize(l, LVSIL_SMALL).cx + ImageSize(l, LVSIL_STATE).cx) : 0;
        widest = std::max(widest, static_cast<int>(TextSize(w, l, CellText(w, l, i, column)).cx) + extra + 12);
    }
    return widest;
}

LRESULT SetColumnWidth(HWND w, ListView& l, int column, int width) {
    if (View(w) == LVS_LIST) {  // one width for every column of labels
        // Refusing negative widths also refuses both LVSCW_AUTOSIZE values here.
        if (column != 0 || width < 0) return FALSE;
        l.listWidth = width;
        Relayout(w, l);
        return TRUE;
    }
    if (column < 0 || column >= static_cast<int>(l.columns.size())) return FALSE;
    // The autosize values are -1 and -2, so they must be resolved before the clamp below, which
    // would turn them into 0.
    if (width == LVSCW_AUTOSIZE) width = AutoWidth(w, l, column, false);
    else if (width == LVSCW_AUTOSIZE_USEHEADER) width = AutoWidth(w, l, column, true);
    l.columns[static_cast<size_t>(column)].width = std::max(0, width);
    SyncHeader(l);
    LayoutHeader(w, l);
    Relayout(w, l);
    return TRUE;
}

}  // namespace

LRESULT ColumnMessage(HWND w, ListView& l, UINT message, WPARAM wParam, LPARAM lParam) {
    int column = static_cast<int>(wParam);
    bool valid = column >= 0 && column < static_cast<int>(l.columns.size());
    switch (message) {
    case LVM_INSERTCOLUMNA: {
        auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!in || column < 0) return -1;
        // An index past the end appends: with 3 columns, 9 becomes 3, and 3 is returned. The
        // iterator passed to insert must not go beyond end().
        column = std::min(column, static_cast<int>(l.columns.size()));
        Column c;
        // Set before ApplyColumn so that LVCF_SUBITEM can override it.
        c.subItem = column;
        ApplyColumn(c, *in);
        l.columns.insert(l.columns.begin() + column, c);
        SyncHeader(l);
        LayoutHeader(w, l);
        Relayout(w, l);
        return column;
    }
    case LVM_DELETECOLUMN:
        if (!valid) return FALSE;
        l.columns.erase(l.columns.begin() + column);
        SyncHeader(l);
        LayoutHeader(w, l);
        Relayout(w, l);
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
        // The order reported is the column's index; ApplyColumn stores no separate order.
        if (out->mask & LVCF_ORDER) out->iOrder = column;
        return TRUE;
    }
    case LVM_SETCOLUMNA: {
        auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!valid || !in) return FALSE;
        ApplyColumn(l.columns[static_cast<size_t>(column)], *in);
        SyncHeader(l);
        LayoutHeader(w, l);
        Relayout(w, l);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
        if (View(w) == LVS_LIST) return CellWidth(w, l);
        return valid ? l.columns[static_cast<size_t>(column)].width : 0;
    // The low word is sign-extended, so 0xFFFF arrives as -1 (LVSCW_AUTOSIZE) and not as 65535.
    case LVM_SETCOLUMNWIDTH: return SetColumnWidth(w, l, column, static_cast<int>(static_cast<short>(LOWORD(lParam))));
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}


LRESULT HeaderNotice(HWND w, ListView& l, const NMHDR* n) {
    if (!n || n->hwndFrom != l.header) return 0;
    auto* h = reinterpret_cast<const NMHEADERA*>(n);
    switch (n->code) {
    case HDN_ITEMCLICKA:
        if (!(StyleOf(w) & LVS_NOSORTHEADER)) NotifyItem(w, LVN_COLUMNCLICK, -1, h->iItem, 0, 0, 0, 0);
        return 0;
    case HDN_ITEMCHANGEDA:
        // The header already shows the new width, so only the column list is updated. SyncHeader
        // would delete and reinsert the header's items in the middle of its own notification.
        if (h->pitem && (h->pitem->mask & HDI_WIDTH) && h->iItem >= 0 && h->iItem < static_cast<int>(l.columns.size())) {
            l.columns[static_cast<size_t>(h->iItem)].width = h->pitem->cxy;
            Relayout(w, l);
        }
        return 0;
    // Fits the cells only, not the heading; SetColumnWidth checks the index.
    case HDN_DIVIDERDBLCLICKA: SetColumnWidth(w, l, h->iItem, LVSCW_AUTOSIZE); return 0;
    default: return 0;
    }
}

}  // namespace platform::user::lv
