/*
 * Shows combo and list entries made of a bitmap and a caption. AddItem puts both into a
 * heap-allocated ABitmapItem and gives the control its pointer as item data; the control passes it
 * back in the measure, draw and delete messages that OnChildNotify routes to the methods here.
 * After a successful add the control holds the item, and the delete message frees it. The control
 * classes keep the largest sizes seen so far, and adding an item only ever enlarges rows or
 * columns.
 */
#include "bitmap_controls.h"

#include <algorithm>

#include "app_state.h"
#include "control_drawing.h"
#include "platform/afx/afxstr.h"
#include "platform/win_gdi.h"
#include "util_misc.h"

namespace {

// Pixels of this colour in a bitmap are left unpainted, so the row's fill, highlighted or not,
// shows through.
const COLORREF kBitmapTransparent = RGB(0, 191, 191);


// The caption's height (and width) when wrapped in `width` pixels.
SIZE MeasureCaption(HWND control, const std::string& caption, int width) {
    if (caption.empty()) return SIZE{0, 0};
    HDC dc = GetDC(control);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    // The caller may pass zero or less when the bitmap is wider than the control, hence the
    // minimum of 1. A single word wider than the rectangle widens it, so the result can exceed
    // `width`.
    RECT r{0, 0, std::max(width, 1), 0};
    DrawTextA(dc, caption.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    // The control's font must be out of the DC before the DC is released.
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

int FontHeight(HWND control) {
    HDC dc = GetDC(control);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
    return tm.tmHeight;
}

void DrawBitmapAt(HDC dc, const ABitmapItem& item, int x, int y) {
    const SIZE size = item.Size();
    if (item.Bitmap() && size.cx > 0)
        app::DrawTransparentBitmap(dc, item.Bitmap(), x, y, size.cx, size.cy, kBitmapTransparent, 0, 0, size.cx, size.cy);
}

const ABitmapItem* ItemOf(ULONG_PTR data) {
    // Zero and all ones both stand for "no item" and must not be followed as pointers.
    return data && data != static_cast<ULONG_PTR>(-1) ? reinterpret_cast<const ABitmapItem*>(data) : nullptr;
}

}  // namespace

// If the bitmap cannot be loaded the item still works: Size gives 0 by 0 and only the caption is
// drawn.
ABitmapItem::ABitmapItem(UINT bitmapId, const char* caption)
    : bitmap_(LoadBitmapA(dlgctl::ControlResources(), MAKEINTRESOURCE(bitmapId))), caption_(caption ? caption : "") {}

ABitmapItem::~ABitmapItem() {
    if (bitmap_) DeleteObject(bitmap_);
}

SIZE ABitmapItem::Size() const {
    BITMAP info{};
    if (!bitmap_ || !GetObjectA(bitmap_, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// ---- the combo

LRESULT ABitmapCombo::AddItem(UINT bitmapId, const char* caption) {
    auto* item = new ABitmapItem(bitmapId, caption);
    // The pointer travels in the string parameter. This needs an owner-drawn control that does not
    // store strings, which keeps the value as item data.
    const LRESULT index = ::SendMessageA(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // On failure the control has not taken the item, and no delete message will come for it.
    if (index < 0) {
        delete item;
        return index;
    }
    const SIZE bitmap = item->Size();
    m_nMaxBitmapHeight = std::max<int>(m_nMaxBitmapHeight, bitmap.cy);
    RECT client{};
    GetClientRect(&client);
    // The caption is drawn right of the bitmap: measure it in that width.
    const SIZE text = MeasureCaption(m_hWnd, item->Caption(), client.right - bitmap.cx);
    // Bitmap and caption stand side by side, so the taller one decides: a caption 26 high beside
    // bitmaps up to 20 high needs 28.
    const int height = std::max<int>(text.cy, m_nMaxBitmapHeight) + 2;
    if (height > m_nItemHeight) {
        m_nItemHeight = height;
        ::SendMessageA(m_hWnd, CB_SETITEMHEIGHT, 0, height);
    }
    return index;
}

void ABitmapCombo::MeasureItem(MEASUREITEMSTRUCT* measure) {
    const ABitmapItem* item = ItemOf(measure->itemData);
    const int bitmap = item ? item->Size().cy : 0;
    // Without an item the font height alone decides, so an empty row still has room for a line of
    // text.
    measure->itemHeight = static_cast<UINT>(std::max(bitmap, FontHeight(m_hWnd)) + 2);
}

void ABitmapCombo::DrawItem(const DRAWITEMSTRUCT* draw) {
    const ABitmapItem* item = ItemOf(draw->itemData);
    if (draw->itemID == static_cast<UINT>(-1) || !item) return;
    const COLORREF fill = GetSysColor((draw->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(draw->hDC, &draw->rcItem, brush);
    DeleteObject(brush);
    const SIZE bitmap = item->Size();
    const RECT& r = draw->rcItem;
    // Centres the bitmap in the row: 20 high in a row of 30 leaves 5 pixels above it.
    DrawBitmapAt(draw->hDC, *item, r.left, r.top + ((r.bottom - r.top) - bitmap.cy) / 2);
    if (!item->Caption().empty()) {
        const COLORREF oldBack = SetBkColor(draw->hDC, fill);
        // Centring uses the height of one line, so a caption that wraps starts at the same place
        // and continues downward.
        RECT text{r.left + bitmap.cx, r.top + ((r.bottom - r.top) - FontHeight(m_hWnd)) / 2, r.right, r.bottom};
        DrawTextA(draw->hDC, item->Caption().c_str(), -1, &text, DT_CENTER | DT_WORDBREAK);
        SetBkColor(draw->hDC, oldBack);
    }
}

// ItemOf turns the "no item" values into null, which delete ignores.
void ABitmapCombo::DeleteItem(const DELETEITEMSTRUCT* item) { delete ItemOf(item->itemData); }

namespace {
// Serves both controls. FALSE for any other message lets the caller's `||` go on to the base
// class; TRUE stops there, with the message's result set as handled.
template <class Control>
BOOL RouteOwnerDraw(Control* control, UINT message, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_DRAWITEM: control->DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); break;
    case WM_MEASUREITEM: control->MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); break;
    case WM_DELETEITEM: control->DeleteItem(reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)); break;
    default: return FALSE;
    }
    if (result) *result = TRUE;
    return TRUE;
}
}  // namespace

BOOL ABitmapCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return RouteOwnerDraw(this, message, lParam, result) || AComboBox::OnChildNotify(message, wParam, lParam, result);
}

// ---- the list

LRESULT ABitmapList::AddItem(UINT bitmapId, const char* caption) {
    auto* item = new ABitmapItem(bitmapId, caption);
    const LRESULT index = ::SendMessageA(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    if (index < 0) {
        delete item;
        return index;
    }
    const SIZE bitmap = item->Size();
    m_nMaxBitmapWidth = std::max<int>(m_nMaxBitmapWidth, bitmap.cx);
    m_nMaxBitmapHeight = std::max<int>(m_nMaxBitmapHeight, bitmap.cy);
    // Captions may be a quarter wider than the widest bitmap before they wrap: 32 gives 40. The
    // column is then 48, or 60 if an unbreakable word needs 52.
    const int room = m_nMaxBitmapWidth * 5 / 4;
    const SIZE text = MeasureCaption(m_hWnd, item->Caption(), room);
    const int column = std::max<int>(text.cx, room) + 8;
    if (column > m_nColumnWidth) {
        m_nColumnWidth = column;
        ::SendMessageA(m_hWnd, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(column), 0);
    }
    // The caption stands below the bitmap, so the heights add up, unlike in the combo: 26 for the
    // text and 32 for the bitmap give 60.
    const int height = text.cy + m_nMaxBitmapHeight + 2;
    if (height > m_nItemHeight) {
        m_nItemHeight = height;
        ::SendMessageA(m_hWnd, LB_SETITEMHEIGHT, 0, height);
    }
    return index;
}

void ABitmapList::MeasureItem(MEASUREITEMSTRUCT* measure) {
    // A negative item number means the message concerns no entry, so its data is not used as a
    // pointer.
    const ABitmapItem* item = static_cast<int>(measure->itemID) < 0 ? nullptr : ItemOf(measure->itemData);
    const int bitmap = item ? item->Size().cy : 0;
    measure->itemHeight = static_cast<UINT>(bitmap + FontHeight(m_hWnd) + 2);
}

void ABitmapList::DrawItem(const DRAWITEMSTRUCT* draw) {
    const ABitmapItem* item = ItemOf(draw->itemData);
    // The control can send item -1 when it has no entry to draw, for example for the focus in an
    // empty list.
    if (draw->itemID == static_cast<UINT>(-1) || !item) return;
    const bool selected = draw->itemState & ODS_SELECTED;
    const COLORREF fill = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(draw->hDC, &draw->rcItem, brush);
    DeleteObject(brush);
    const SIZE bitmap = item->Size();
    const RECT& r = draw->rcItem;
    // Centres the bitmap across the cell and within the height of the tallest one, so that
    // captions line up whatever the size of their own bitmap.
    DrawBitmapAt(draw->hDC, *item, r.left + ((r.right - r.left) - bitmap.cx) / 2,
                 r.top + (m_nMaxBitmapHeight - bitmap.cy) / 2);
    if (!item->Caption().empty()) {
        const COLORREF oldBack = SetBkColor(draw->hDC, fill);
        const COLORREF oldText = SetTextColor(draw->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text{r.left, r.top + m_nMaxBitmapHeight + 2, r.right, r.bottom};
        DrawTextA(draw->hDC, item->Caption().c_str(), -1, &text, DT_CENTER | DT_WORDBREAK);
        // The DC belongs to the control, so both colours are put back before it draws anything
        // else.
        SetTextColor(draw->hDC, oldText);
        SetBkColor(draw->hDC, oldBack);
    }
}

void ABitmapList::DeleteItem(const DELETEITEMSTRUCT* item) { delete ItemOf(item->itemData); }

BOOL ABitmapList::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return RouteOwnerDraw(this, message, lParam, result) || CListBox::OnChildNotify(message, wParam, lParam, result);
}
