// The tab control: a row (or rows) of labelled tabs over a display area,
// one of them selected; selection changes are asked of and told to the
// parent with TCN_SELCHANGING / TCN_SELCHANGE.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comctl_notify.h"
#include "platform/win_dialogs.h"

namespace platform::user {
namespace {

struct TabItem {
    std::string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

// `current` and `focus` are indices into `items`, -1 for none. `rects` runs parallel to `items`,
// but just after LayoutTabs(); messages that change items leave it stale, so code that needs
// rectangles lays out again first. `fixedWidth` and `fixedHeight` of 0 mean measured from the
// content, and a negative `minWidth` means the default minimum.
struct Tabs {
    std::vector<TabItem> items;
    int current = -1;
    int focus = -1;
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    HWND tips = nullptr;
    int fixedWidth = 0, fixedHeight = 0;
    int padX = 6, padY = 3;
    int minWidth = -1;
    std::vector<RECT> rects;  // laid out by LayoutTabs()
    int rows = 1;
    int rowHeight = 0;
};

// Room a tab's picture takes before its label (0 without one).
SIZE ImageSize(const Tabs& t, const TabItem& item) {
    int cx = 0, cy = 0;
    // Image indices are stored unchecked and the list can be swapped later, so the index is tested
    // at each use. A failed test counts as no picture, and the tab is then laid out as plain text.
    if (!t.images || item.image < 0 || item.image >= ImageList_GetImageCount(t.images) ||
        !ImageList_GetIconSize(t.images, &cx, &cy))
        return SIZE{0, 0};
    return SIZE{cx, cy};
}
constexpr int kImageGap = 3;

// Returns the object that was selected before; the caller must select it back before giving up the
// DC.
HGDIOBJ UseFont(HDC dc, const Tabs& t) {
    return SelectObject(dc, t.font ? reinterpret_cast<HGDIOBJ>(t.font) : GetStockObject(DEFAULT_GUI_FONT));
}

// Works in two passes. The first places tabs from left to right and notes the row number in `top`;
// the second turns row numbers into pixels, which needs the final row count when the tabs sit at
// the bottom.
void LayoutTabs(HWND w, Tabs& t) {
    RECT c;
    GetClientRect(w, &c);
    HDC dc = GetDC(w);
    HGDIOBJ old = UseFont(dc, t);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    int contentHeight = static_cast<int>(tm.tmHeight);
    // All rows share one height, so the tallest picture decides for every tab.
    for (const TabItem& item : t.items) contentHeight = std::max(contentHeight, static_cast<int>(ImageSize(t, item).cy));
    t.rowHeight = t.fixedHeight ? t.fixedHeight : contentHeight + 2 * t.padY;
    DWORD style = StyleOf(w);
    // The default minimum is three average characters plus padding: with 6-pixel characters and
    // `padX` 6 it is 30. Fixed-width tabs ignore the minimum.
    int minWidth = t.minWidth >= 0 ? t.minWidth : 3 * static_cast<int>(tm.tmAveCharWidth) + 2 * t.padX;
    t.rects.clear();
    int x = 2, row = 0;
    int limit = std::max(c.right - 2, 3);
    for (const TabItem& item : t.items) {
        int width;
        if ((style & TCS_FIXEDWIDTH) && t.fixedWidth) {
            width = t.fixedWidth;
        } else {
            SIZE size{};
            GetTextExtentPoint32A(dc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
            const int image = static_cast<int>(ImageSize(t, item).cx);
            width = std::max(static_cast<int>(size.cx) + 2 * t.padX + (image ? image + kImageGap : 0), minWidth);
        }
        // The `x > 2` test keeps the first tab of a row in place even if it is wider than the
        // control, so no row is left empty. In a 200-pixel control the limit is 198: tabs of width
        // 80 take 2..82 and 82..162, and the third, which would end at 242, opens a new row.
        if ((style & TCS_MULTILINE) && x > 2 && x + width > limit) {
            x = 2;
            ++row;
        }
        // `top` holds the row number until the loop below replaces it.
        t.rects.push_back(RECT{x, row, x + width, 0});
        x += width + ((style & TCS_BUTTONS) ? 3 : 0);
    }
    t.rows = row + 1;
    // Rows counted from the display area outwards; the selected row's
    // neighbour is the display area in Windows too, but rows keep order here.
    for (RECT& r : t.rects) {
        int index = static_cast<int>(r.top);
        // Row 0 is the uppermost in both layouts. Two rows of height 20 at the bottom of a
        // 100-pixel control start at 60 and 80; at the top they start at 2 and 22.
        int top = (style & TCS_BOTTOM) ? c.bottom - (t.rows - index) * t.rowHeight : 2 + index * t.rowHeight;
        r.top = top;
        r.bottom = top + t.rowHeight;
    }
    SelectObject(dc, old);
    ReleaseDC(w, dc);
}

// Lays out afresh, and gives an empty rectangle for an index past the end.
RECT TabRect(HWND w, Tabs& t, size_t index) {
    LayoutTabs(w, t);
    return index < t.rects.size() ? t.rects[index] : RECT{};
}

// Returns the tab's index or -1; `flags` may be null. PtInRect leaves out the right and bottom
// edges, so a point on the border of two adjoining tabs belongs to the right-hand one.
int TabHitTest(HWND w, Tabs& t, POINT p, UINT* flags) {
    LayoutTabs(w, t);
    for (size_t i = 0; i < t.rects.size(); ++i)
        if (PtInRect(&t.rects[i], p)) {
            if (flags) *flags = TCHT_ONITEMLABEL;
            return static_cast<int>(i);
        }
    if (flags) *flags = TCHT_NOWHERE;
    return -1;
}

// The display area for a window rectangle, or the window for a display area.
void AdjustRect(HWND w, Tabs& t, bool larger, RECT* r) {
    LayoutTabs(w, t);
    // The band is the tab rows plus the 2-pixel margin that LayoutTabs() leaves at the outer edge.
    int band = t.rows * t.rowHeight + 2;
    bool bottom = StyleOf(w) & TCS_BOTTOM;
    // One set of sums serves both directions. With a single row of height 19 the band is 21, so
    // the window 0,0,200,100 gives the display area 2,21,198,98, and the opposite sign turns that
    // back into the window.
    int sign = larger ? -1 : 1;
    if (bottom) r->bottom -= sign * band;
    else r->top += sign * band;
    r->left += sign * 2;
    r->right -= sign * 2;
    if (bottom) r->top += sign * 2;
    else r->bottom -= sign * 2;
}

// A user's change of selection: the parent may refuse it.
void ChooseTab(HWND w, Tabs& t, int index) {
    // Out-of-range indices are dropped here, so callers can pass `current - 1` or `current + 1`
    // unchecked. Choosing the selected tab again sends no notifications.
    if (index < 0 || index >= static_cast<int>(t.items.size()) || index == t.current) return;
    NMHDR n{};
    // A nonzero answer is a refusal. It has to come before `current` changes, so that the parent
    // can still read the tab being left; TCN_SELCHANGE follows once the new index is in place.
    if (SendNotify(w, &n, TCN_SELCHANGING)) return;
    t.current = t.focus = index;
    InvalidateRect(w, nullptr, TRUE);
    SendNotify(w, &n, TCN_SELCHANGE);
}

// Fills in the fields named by the caller's mask. Text is cut to the buffer with room for the
// ending zero: `cchTextMax` 5 takes four characters of a longer label.
void CopyOut(const TabItem& item, TCITEMA* out) {
    if (out->mask & TCIF_TEXT && out->pszText && out->cchTextMax > 0) {
        size_t n = std::min<size_t>(item.text.size(), static_cast<size_t>(out->cchTextMax - 1));
        std::memcpy(out->pszText, item.text.data(), n);
        out->pszText[n] = 0;
    }
    if (out->mask & TCIF_IMAGE) out->iImage = item.image;
    if (out->mask & TCIF_PARAM) out->lParam = item.param;
    if (out->mask & TCIF_STATE) out->dwState = item.state & out->dwStateMask;
}

void CopyIn(TabItem& item, const TCITEMA* in) {
    // LPSTR_TEXTCALLBACKA is a marker value, not a readable string, so it is stored as empty text
    // just like null.
    if (in->mask & TCIF_TEXT) item.text = in->pszText && in->pszText != LPSTR_TEXTCALLBACKA ? in->pszText : "";
    if (in->mask & TCIF_IMAGE) item.image = in->iImage;
    if (in->mask & TCIF_PARAM) item.param = in->lParam;
    // Bits outside `dwStateMask` keep their old value.
    if (in->mask & TCIF_STATE) item.state = (item.state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
}

// The picture, then the text, centred together in the tab.
void DrawTabLabel(HDC dc, const Tabs& t, const TabItem& item, RECT r) {
    const SIZE image = ImageSize(t, item);
    if (!image.cx) {
        DrawTextA(dc, item.text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        return;
    }
    SIZE text{};
    GetTextExtentPoint32A(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text);
    // The gap counts only when there is text, so a picture alone is centred exactly. A 16-pixel
    // picture with 40 pixels of text makes 59; in a tab spanning 0..100 the picture starts at 20
    // and the text at 39.
    const int content = image.cx + (item.text.empty() ? 0 : kImageGap + text.cx);
    // Content wider than the tab starts 2 pixels from the left edge, so it overflows on the right.
    const int left = std::max(r.left + 2, (r.left + r.right - content) / 2);
    ImageList_Draw(t.images, item.image, dc, left, (r.top + r.bottom - image.cy) / 2, ILD_TRANSPARENT);
    RECT label{left + image.cx + kImageGap, r.top, r.right, r.bottom};
    DrawTextA(dc, item.text.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void PaintTabs(HWND w, Tabs& t) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    LayoutTabs(w, t);
    RECT c;
    GetClientRect(w, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    DWORD style = StyleOf(w);
    if (!(style & TCS_BUTTONS)) {
        RECT pane = c;
        AdjustRect(w, t, false, &pane);
        // AdjustRect() gives the inside of the pane; growing it by 2 puts the raised edge around
        // the display area instead of over it.
        InflateRect(&pane, 2, 2);
        DrawEdge(dc, &pane, EDGE_RAISED, BF_RECT);
    }
    HGDIOBJ old = UseFont(dc, t);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // The selected tab goes last: it stands out over its neighbours and
    // opens into the pane below it. The parent draws owner-drawn tabs in
    // their own order.
    const bool ownerDrawn = style & TCS_OWNERDRAWFIXED;
    // Drawing order as item indices. `rects` still matches `items` here, as the layout was done at
    // the start of painting.
    std::vector<size_t> order;
    for (size_t i = 0; i < t.items.size(); ++i)
        if (ownerDrawn || static_cast<int>(i) != t.current) order.push_back(i);
    if (!ownerDrawn && t.current >= 0 && t.current < static_cast<int>(t.items.size()))
        order.push_back(static_cast<size_t>(t.current));
    for (size_t i : order) {
        RECT r = t.rects[i];
        bool selected = static_cast<int>(i) == t.current;
        if (selected && !(style & TCS_BUTTONS)) {
            InflateRect(&r, 2, 2);
            RECT open = r;
            if (style & TCS_BOTTOM) open.top -= 1;
            else open.bottom += 1;
            if (!ownerDrawn) FillRect(dc, &open, GetSysColorBrush(COLOR_BTNFACE));
        }
        if (style & TCS_OWNERDRAWFIXED) {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_TAB;
            di.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
            di.itemID = static_cast<UINT>(i);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = selected ? ODS_SELECTED : 0;
            di.hwndItem = w;
            di.hDC = dc;
            di.rcItem = r;
            // Hands the parent the value it stored with the tab, so it can find its own data while
            // drawing.
            di.itemData = static_cast<ULONG_PTR>(t.items[i].param);
            SendMessageA(GetParent(w), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
            continue;
        }
        if (style & TCS_BUTTONS) DrawEdge(dc, &r, selected ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        else DrawEdge(dc, &r, EDGE_RAISED, (style & TCS_BOTTOM) ? (BF_LEFT | BF_RIGHT | BF_BOTTOM) : (BF_LEFT | BF_RIGHT | BF_TOP));
        DrawTabLabel(dc, t, t.items[i], r);
        if (selected && GetFocus() == w) {
            RECT f = r;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK TabControlProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Tabs* t = TrackState<Tabs>(w, message);
    if (!t) return DefWindowProcA(w, message, wParam, lParam);
    int count = static_cast<int>(t->items.size());
    int index = static_cast<int>(wParam);
    switch (message) {
    case TCM_GETITEMCOUNT: return count;
    case TCM_INSERTITEMA: {
        auto* in = reinterpret_cast<const TCITEMA*>(lParam);
        if (!in || index < 0) return -1;
        // An index past the end appends.
        index = std::min(index, count);
        TabItem item;
        CopyIn(item, in);
        t->items.insert(t->items.begin() + index, item);
        // Keeps the same tab selected when one is put in at or before it: with tab 2 selected,
        // inserting at 1 makes it 3.
        if (t->current >= index) ++t->current;
        if (t->current < 0) t->current = 0;  // the first tab starts out selected
        InvalidateRect(w, nullptr, TRUE);
        return index;
    }
    case TCM_SETITEMA:
        if (index < 0 || index >= count || !lParam) return FALSE;
        CopyIn(t->items[index], reinterpret_cast<const TCITEMA*>(lParam));
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    case TCM_GETITEMA:
        if (index < 0 || index >= count || !lParam) return FALSE;
        CopyOut(t->items[index], reinterpret_cast<TCITEMA*>(lParam));
        return TRUE;
    case TCM_DELETEITEM:
        if (index < 0 || index >= count) return FALSE;
        t->items.erase(t->items.begin() + index);
        // Deleting the selected tab leaves none selected, and the parent is not notified. Deleting
        // an earlier one moves the index down with its tab.
        if (t->current == index) t->current = -1;
        else if (t->current > index) --t->current;
        if (t->focus >= static_cast<int>(t->items.size())) t->focus = -1;
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    case TCM_DELETEALLITEMS:
        t->items.clear();
        t->current = t->focus = -1;
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    case TCM_GETCURSEL: return t->current;
    // Selection set by the program: unlike ChooseTab() it sends no notifications and cannot be
    // refused. A bad index returns -1 and changes nothing.
    case TCM_SETCURSEL: {
        int old = t->current;
        if (index < 0 || index >= count) return -1;
        t->current = t->focus = index;
        InvalidateRect(w, nullptr, TRUE);
        return old;
    }
    case TCM_GETCURFOCUS: return t->focus >= 0 ? t->focus : t->current;
    // Goes through ChooseTab(), so the parent is asked and told as if the user had picked the tab.
    case TCM_SETCURFOCUS: ChooseTab(w, *t, index); return 0;
    case TCM_GETITEMRECT:
        if (index < 0 || index >= count || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = TabRect(w, *t, static_cast<size_t>(index));
        return TRUE;
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        return info ? TabHitTest(w, *t, info->pt, &info->flags) : -1;
    }
    case TCM_ADJUSTRECT:
        if (lParam) AdjustRect(w, *t, wParam != 0, reinterpret_cast<RECT*>(lParam));
        return 0;
    case TCM_SETITEMSIZE: {
        // Called for its layout alone: `rowHeight` must be up to date before it is reported as the
        // old height.
        TabRect(w, *t, 0);
        LRESULT old = MAKELONG(t->fixedWidth, t->rowHeight);
        // The width is stored regardless of style, but LayoutTabs() uses it only under
        // TCS_FIXEDWIDTH. A height of 0 goes back to measuring the content.
        t->fixedWidth = static_cast<SHORT>(LOWORD(lParam));
        t->fixedHeight = static_cast<SHORT>(HIWORD(lParam));
        InvalidateRect(w, nullptr, TRUE);
        return old;
    }
    case TCM_SETPADDING:
        t->padX = static_cast<SHORT>(LOWORD(lParam));
        t->padY = static_cast<SHORT>(HIWORD(lParam));
        return 0;
    case TCM_SETMINTABWIDTH: {
        int old = t->minWidth;
        t->minWidth = static_cast<int>(lParam);
        return old;
    }
    case TCM_GETROWCOUNT: LayoutTabs(w, *t); return t->rows;
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = t->images;
        // The list stays the caller's: the old one is handed back and nothing here destroys it.
        t->images = reinterpret_cast<HIMAGELIST>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(t->images);
    case TCM_SETTOOLTIPS: t->tips = reinterpret_cast<HWND>(wParam); return 0;
    case TCM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(t->tips);
    // Asks the dialog manager to leave the arrow keys to the control, which WM_KEYDOWN needs to
    // move the selection.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        NMTCKEYDOWN k{};
        k.wVKey = static_cast<WORD>(wParam);
        k.flags = static_cast<UINT>(HIWORD(lParam));
        // The parent hears of the key before the selection moves. It gets a pointer to the header,
        // which starts the larger structure, and can read the key from there.
        SendNotify(w, &k.hdr, TCN_KEYDOWN);
        // At either end the arrows do nothing: from tab 0, Left asks for -1, which ChooseTab()
        // drops.
        if (wParam == VK_LEFT || wParam == VK_UP) ChooseTab(w, *t, t->current - 1);
        else if (wParam == VK_RIGHT || wParam == VK_DOWN) ChooseTab(w, *t, t->current + 1);
        else if (wParam == VK_HOME) ChooseTab(w, *t, 0);
        else if (wParam == VK_END) ChooseTab(w, *t, count - 1);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        int hit = TabHitTest(w, *t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr);
        if (hit < 0) return 0;
        // Focus is taken even if the click lands on the selected tab or the parent then refuses
        // the change.
        if (!(StyleOf(w) & TCS_FOCUSNEVER)) SetFocus(w);
        ChooseTab(w, *t, hit);
        return 0;
    }
    case WM_LBUTTONUP: {
        NMHDR n{};
        // NM_CLICK needs the button to be released over a tab, whereas NM_RCLICK below is sent for
        // any point in the control.
        if (TabHitTest(w, *t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr) >= 0) SendNotify(w, &n, NM_CLICK);
        return 0;
    }
    case WM_RBUTTONUP: {
        NMHDR n{};
        SendNotify(w, &n, NM_RCLICK);
        return 0;
    }
    case WM_SETFONT:
        t->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    // The focus rectangle depends on GetFocus() at paint time, so gaining or losing focus needs a
    // repaint.
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(w, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintTabs(w, *t); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
