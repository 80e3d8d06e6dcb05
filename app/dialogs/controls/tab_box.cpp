// The tab box: a superclass of the list box that keeps the list box's texts
// and message protocol and replaces its painting, selection, geometry and
// mouse handling.
#include "tab_box.h"

#include <algorithm>
#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "auto_repeat_button.h"
#include "platform/afx/afxstr.h"
#include "platform/vlmrsup.h"
#include "platform/win_gdi.h"
#include "tab_box_internal.h"

using namespace tabbox;

namespace tabbox {

// One record shared by all tab boxes: the list box's window procedure and its count of extra
// window bytes. The tab box's own values are stored behind those bytes, so each offset below is
// added to wndExtra.
ListBoxClass& Base() {
    static ListBoxClass base;
    return base;
}

LRESULT CallBase(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    // Goes straight to the list box's procedure, so messages that the tab box answers differently
    // still get the list box's own answer here.
    return CallWindowProcA(Base().proc, w, message, wParam, lParam);
}

// The cast to short brings negative values back: -1 is stored as 0xFFFF and reads as -1 again.
// Values must fit in 16 signed bits.
int Word(HWND w, int offset) { return static_cast<short>(GetWindowWord(w, Base().wndExtra + offset)); }
void SetWord(HWND w, int offset, int value) {
    SetWindowWord(w, Base().wndExtra + offset, static_cast<WORD>(value));
}

AAutoRepeatButton* Button(HWND w) {
    return reinterpret_cast<AAutoRepeatButton*>(GetWindowLongPtrA(w, Base().wndExtra + kButtonSlot));
}
void SetButton(HWND w, AAutoRepeatButton* button) {
    SetWindowLongPtrA(w, Base().wndExtra + kButtonSlot, reinterpret_cast<LONG_PTR>(button));
}

int Count(HWND w) { return static_cast<int>(CallBase(w, LB_GETCOUNT, 0, 0)); }
// If the count fails it is LB_ERR (-1), and every index is then out of range.
bool InRange(HWND w, int index) { return index >= 0 && index < Count(w); }

// Each list box item's data is a pointer to its TabBoxItem. An index out of range gives null, so
// callers that use the result directly must stay within Count.
TabBoxItem* Item(HWND w, int index) {
    if (!InRange(w, index)) return nullptr;
    const LRESULT data = CallBase(w, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return data == LB_ERR ? nullptr : reinterpret_cast<TabBoxItem*>(data);
}

bool Enabled(HWND w, int index) {
    const TabBoxItem* item = Item(w, index);
    return item && !(item->flags & kTabDisabled);
}

DWORD Style(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }

void Notify(HWND w, int code) {
    // Without LBS_NOTIFY the parent hears nothing. With it the message is sent, so the parent's
    // handler has finished before this returns.
    if (!(Style(w) & LBS_NOTIFY)) return;
    HWND parent = GetParent(w);
    const int id = GetDlgCtrlID(w);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(parent, id)));
}

HINSTANCE Resources() { return app::App().resources ? app::App().resources : AfxGetResourceHandle(); }

bool LargeFont(HWND w) {
    HFONT font = w ? reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)) : nullptr;
    if (!font) return false;
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    // In whole numbers a height of 16 gives 1600 / 13 = 123 and is normal, while 17 gives 130 and
    // is large.
    return tm.tmHeight * 100 / 13 > 123;  // height / 13 > 1.23
}

int BitmapId(HWND w, Piece piece) {
    // Both tables are indexed by Piece, so their entries must keep the order of that enumeration
    // and match each other.
    static const int normal[] = {IDB_TAB_FIRST_SELECTED, IDB_TAB_FIRST,       IDB_TAB_LAST_SELECTED,
                                 IDB_TAB_LAST,           IDB_TAB_JOINT_BEFORE, IDB_TAB_JOINT_AFTER,
                                 IDB_TAB_JOINT};
    static const int large[] = {IDB_TAB_FIRST_SELECTED_LARGE, IDB_TAB_FIRST_LARGE,       IDB_TAB_LAST_SELECTED_LARGE,
                                IDB_TAB_LAST_LARGE,           IDB_TAB_JOINT_BEFORE_LARGE, IDB_TAB_JOINT_AFTER_LARGE,
                                IDB_TAB_JOINT_LARGE};
    return (LargeFont(w) ? large : normal)[piece];
}

HBITMAP LoadPiece(HWND w, Piece piece) {
    // The caller owns the bitmap and has to delete it.
    return LoadBitmapA(Resources(), MAKEINTRESOURCE(BitmapId(w, piece)));
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

}  // namespace tabbox

// ---- metrics and geometry

SIZE TabBoxGetEdgeMetrics(HWND tabBox, HBITMAP bitmap) {
    // A bitmap passed in is only measured and stays the caller's; without one, the first selected
    // tab's piece is loaded for measuring and deleted again.
    if (bitmap) return BitmapSize(bitmap);
    HBITMAP edge = LoadPiece(tabBox, kFirstSelected);
    const SIZE size = BitmapSize(edge);
    if (edge) DeleteObject(edge);
    return size;
}

int TabBoxGetFirstTab(HWND w) { return Word(w, kFirstTab); }
int TabBoxGetScrollOffset(HWND w) { return Word(w, kScrollOffset); }
int TabBoxGetCurrentTab(HWND w) { return Word(w, kCurrentTab); }
int TabBoxGetRowHeight(HWND w) {
    char name[32];
    // Only tab boxes have these extra words, so the class name is checked before reading them;
    // other windows get 0.
    if (!w || !GetClassNameA(w, name, sizeof name) || std::strcmp(name, TABBOX_CLASS_NAME) != 0) return 0;
    return Word(w, kRowHeight);
}
AAutoRepeatButton* TabBoxGetArrowButton(HWND w) { return Button(w); }

// Walks from the first visible tab to the wanted one in either direction, so tabs scrolled off to
// the left get negative positions. With widths 50, 60, 70, first tab 1 and offset 10, tab 1 starts
// at -10, tab 2 at 50 and tab 0 at -60.
BOOL TabBoxGetTabRect(HWND w, int index, RECT* rect) {
    if (!rect || !InRange(w, index)) return FALSE;
    const int first = Word(w, kFirstTab);
    int x = -Word(w, kScrollOffset);
    for (int i = first; i < index; ++i) x += Item(w, i)->width;
    for (int i = first - 1; i >= index; --i) x -= Item(w, i)->width;
    *rect = RECT{x, 0, x + Item(w, index)->width, Word(w, kRowHeight)};
    return TRUE;
}

// Looks only at tabs from the first visible one up to the client's right edge. Disabled tabs are
// found as well, so a caller that cares has to check.
int TabBoxHitTest(HWND w, POINT point) {
    const int n = Count(w);
    int first = Word(w, kFirstTab);
    if (first < 0 || point.y >= Word(w, kRowHeight) || point.y < 0) return -1;
    RECT client{};
    GetClientRect(w, &client);
    const int px = static_cast<WORD>(point.x);  // read unsigned: left of the control is far right
    int x = -Word(w, kScrollOffset);
    for (int i = first; i < n && x <= client.right; ++i) {
        const int width = Item(w, i)->width;
        if (px >= x && px < x + width) return i;
        x += width;
    }
    return -1;
}

int TotalWidth(HWND w) {
    int total = 0;
    for (int i = 0, n = Count(w); i < n; ++i) total += Item(w, i)->width;
    return total;
}

// ---- words, measuring, the arrow button

namespace {

UINT ArrowGlyph(bool left, int side) {
    HBITMAP big = LoadBitmapA(Resources(), MAKEINTRESOURCE(IDB_TABBOX_SCROLL_LEFT));
    const SIZE size = BitmapSize(big);
    if (big) DeleteObject(big);
    // The large glyph is used only if its width and height together are less than the button's
    // side: an 8 by 8 glyph needs a side of at least 17. The left glyph is measured for both
    // directions, so the two arrows match in size.
    const bool small = !big || size.cx + size.cy >= side;
    if (left) return small ? IDB_TABBOX_SCROLL_LEFT_SMALL : IDB_TABBOX_SCROLL_LEFT;
    return small ? IDB_TABBOX_SCROLL_RIGHT_SMALL : IDB_TABBOX_SCROLL_RIGHT;
}

}  // namespace

// Creates, removes or moves the arrow button to suit the current widths, style and client size.
void TabBoxLayoutArrows(HWND w) {
    RECT client{};
    GetClientRect(w, &client);
    const DWORD style = Style(w);
    const bool needed = (style & TBXS_ALWAYSARROWS) || ((style & TBXS_AUTOARROWS) && TotalWidth(w) > client.right);
    AAutoRepeatButton* button = Button(w);
    const int side = Word(w, kRowHeight) - 1;
    if (!needed && button) {
        delete button;
        // The slot is cleared along with the deletion, since Button would otherwise go on
        // returning the freed object.
        SetButton(w, nullptr);
        button = nullptr;
    } else if (needed && !button) {
        // The button is a square at the right edge: client width 200 and row height 20 give a side
        // of 19, from x 181 to 200 and y 1 to 20.
        const RECT place{client.right - side, 1, client.right, 1 + side};
        // The glyphs live in the language bundle, the button loads from the
        // class library's resource module: point it there for the creation.
        HINSTANCE module = AfxGetResourceHandle();
        AfxSetResourceHandle(Resources());
        button = AutoRepeatButtonCreate(place, w, IDC_TABBOX_ARROWS, IDB_TABBOX_ARROWS_IDLE,
                                        ArrowGlyph(true, side), ArrowGlyph(false, side));
        AfxSetResourceHandle(module);
        SetButton(w, button);  // none when its glyphs cannot be loaded: tried again next time
    }
    // Follows a resized control. A row height of 0 makes the side -1, which is raised to 0 here.
    if (button && button->m_hWnd) MoveWindow(button->m_hWnd, client.right - side, 1, std::max(side, 0), std::max(side, 0), TRUE);
    InvalidateRect(w, nullptr, TRUE);
}

// ---- scrolling

int TabBoxScroll(HWND w, int pixels) {
    // Scrolls by a signed number of pixels; positive values reveal tabs further right. The result
    // is -1 without tabs and otherwise 0, whether or not anything moved.
    const int n = Count(w);
    if (n == 0) return -1;
    const int first = Word(w, kFirstTab);
    if (first < 0) return 0;
    RECT area{};
    GetClientRect(w, &area);
    InflateRect(&area, -1, -1);
    // Keeps the arrow button out of the area whose pixels are shifted.
    if (Button(w)) area.right -= Word(w, kRowHeight) - 1;
    // Positions in pixels from the first tab's left edge.
    auto start = [w](int index) {
        int x = 0;
        for (int i = 0; i < index; ++i) x += Item(w, i)->width;
        return x;
    };
    // First tab and offset are joined into one distance, so the limits can be applied by plain
    // arithmetic.
    const int position = start(first) + Word(w, kScrollOffset);
    int target = position + pixels;
    if (pixels < 0) {
        target = std::max(0, target);  // stops at offset 0 of the first tab
    } else if (pixels > 0) {
        const int lastRight = start(n - 1) + Item(w, n - 1)->width - position;
        // No move to the right once the last tab is the first one shown or its right edge already
        // fits.
        if (first == n - 1 || lastRight <= area.right) return 0;
        // Stops on the last tab's final pixel, so the target always lies within a tab.
        target = std::min(target, start(n - 1) + Item(w, n - 1)->width - 1);
    }
    if (target == position) return 0;
    // Splits the target back into tab and offset. With widths 50, 60, 70, scrolling by 55 from
    // position 60 gives 115: tab 2 starts at 110, so the offset is 5.
    int tab = 0, tabStart = 0;
    while (tab < n - 1 && target >= tabStart + Item(w, tab)->width) tabStart += Item(w, tab++)->width;
    SetWord(w, kFirstTab, tab);
    SetWord(w, kScrollOffset, target - tabStart);
    // The picture moves opposite to the position, by 60 - 115 = -55 in that example, and the
    // uncovered strip is invalidated to be painted with the words just stored.
    ScrollWindowEx(w, position - target, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    return 0;
}
