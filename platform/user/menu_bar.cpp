// The menu bar across the top of a window's non-client area.
#include "menu_internal.h"
#include "window.h"

namespace platform::user {

bool HasMenuBar(const Window* w) {
    return !(w->style & WS_CHILD) && w->id && FindMenu(reinterpret_cast<HMENU>(w->id));
}

void PaintMenuBar(HMENU handle, HDC dc, const RECT& bar) {
    FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
    const Menu* menu = FindMenu(handle);
    if (!menu) return;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    int x = bar.left + 6;
    for (const MenuEntry& e : menu->items) {
        if (e.flags & (MF_SEPARATOR | MF_OWNERDRAW)) continue;
        SIZE size{};
        GetTextExtentPoint32A(dc, e.text.c_str(), static_cast<int>(e.text.size()), &size);
        RECT item{x, bar.top, x + size.cx + 12, bar.bottom};
        if (e.flags & MF_HELP) OffsetRect(&item, bar.right - 6 - item.right, 0);
        SetTextColor(dc, GetSysColor(e.flags & (MF_GRAYED | MF_DISABLED) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        DrawTextA(dc, e.text.c_str(), -1, &item, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        x = item.right;
    }
    SelectObject(dc, old);
}

}  // namespace platform::user
