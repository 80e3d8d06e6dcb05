// The menu bar across the top of a window's non-client area: item
// geometry, hit testing and drawing (text, owner-drawn and bitmap items).
#include <algorithm>

#include "menu_internal.h"
#include "window.h"

namespace platform::user {
namespace {

// Arranges the items of a menu bar in rows and uses the same rectangles for hit testing and
// painting. BarItemRects measures the items, lets PlaceBarItems arrange them and keeps the result
// in the Menu until the width or item count changes or ForgetBarLayout is called. Rectangles are
// relative to the bar's corner; BarItemScreenRect and DrawMenuBarItems add the offset. Owner-drawn
// items are measured and drawn by messages to the owner, which may change or destroy menus
// meanwhile, so handles are looked up again afterwards.
constexpr int kTextPadding = 12;
// Margin before the first item of a row; PlaceBarItems keeps the same margin free at the right
// end.
constexpr int kBarLeft = 2;

// Selects the font that DrawMenuBarItems draws with; with another one the measured widths would
// not match the text. Each call needs a ReleaseMeasuringDc with the font returned in oldFont.
HDC MeasuringDc(HGDIOBJ& oldFont) {
    HDC dc = CreateCompatibleDC(nullptr);
    oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    return dc;
}

void ReleaseMeasuringDc(HDC dc, HGDIOBJ oldFont) {
    SelectObject(dc, oldFont);
    DeleteDC(dc);
}

// The predefined pictures are small numbers in place of bitmap handles, so this has to be asked
// before a value is given to GetObjectA. Zero is no picture.
bool IsMenuBarPicture(ULONG_PTR bitmap) { return bitmap > 0 && bitmap <= HBMMENU_MBAR_MINIMIZE_D; }

int BitmapWidth(ULONG_PTR bitmap) {
    if (IsMenuBarPicture(bitmap)) return GetSystemMetrics(SM_CYMENU) - 1;
    BITMAP info{};
    // Two pixels are kept free on each side; DrawBitmapItem starts at left + 2 to match.
    if (GetObjectA(reinterpret_cast<HBITMAP>(bitmap), sizeof info, &info)) return info.bmWidth + 4;
    return 0;
}

int ItemWidth(HWND owner, HDC dc, const MenuEntry& e) {
    if (IsSeparator(e)) return 0;
    if (e.flags & MF_OWNERDRAW) {
        // The width starts at zero, so an owner that does not answer gets an item without width.
        // The height is only a suggestion and is not read back: rows are SM_CYMENU high.
        MEASUREITEMSTRUCT m{ODT_MENU, 0, static_cast<UINT>(e.id), 0, static_cast<UINT>(GetSystemMetrics(SM_CYMENU)), e.data};
        SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
        return static_cast<int>(m.itemWidth);
    }
    if (e.flags & MF_BITMAP) return BitmapWidth(e.data);
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, e.text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
    // The text is drawn centred, so the padding falls half on each side, six pixels left and
    // right.
    return r.right + kTextPadding;
}

void FillBar(HDC dc, const RECT& r, int color) { FillRect(dc, &r, GetSysColorBrush(color)); }

// The small pictures of a maximised document's controls on the bar; its
// system menu shows the document window's icon when it has one.
void DrawBarPicture(HDC dc, RECT r, ULONG_PTR picture, bool hot, HICON icon) {
    if (picture == HBMMENU_SYSTEM && icon) {
        // The icon is at most 16 pixels and shrinks to the smaller side of the item, then is
        // centred.
        int size = std::min<int>(16, std::min(r.right - r.left, r.bottom - r.top));
        DrawIconEx(dc, (r.left + r.right - size) / 2, (r.top + r.bottom - size) / 2, icon, size, size, 0, nullptr,
                   DI_NORMAL);
        return;
    }
    InflateRect(&r, -1, -2);
    if (picture == HBMMENU_SYSTEM) {
        RECT page{r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
        FillBar(dc, page, COLOR_WINDOW);
        FrameRect(dc, &page, GetSysColorBrush(COLOR_WINDOWFRAME));
        RECT title{page.left, page.top, page.right, page.top + 3};
        FillBar(dc, title, COLOR_ACTIVECAPTION);
        return;
    }
    FillBar(dc, r, COLOR_BTNFACE);
    DrawEdge(dc, &r, hot ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // The grayed pictures have the same shape as the others and differ only in ink.
    HBRUSH ink = GetSysColorBrush(picture == HBMMENU_MBAR_CLOSE_D || picture == HBMMENU_MBAR_MINIMIZE_D ? COLOR_GRAYTEXT
                                                                                                       : COLOR_BTNTEXT);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    RECT line;
    switch (picture) {
    case HBMMENU_MBAR_MINIMIZE: case HBMMENU_MBAR_MINIMIZE_D:
        // The assignment yields a named RECT whose address can be passed; a temporary has none.
        FillRect(dc, &(line = RECT{cx - 3, cy + 2, cx + 3, cy + 4}), ink);
        break;
    case HBMMENU_MBAR_RESTORE:
        FrameRect(dc, &(line = RECT{cx - 1, cy - 4, cx + 5, cy + 1}), ink);
        // The front window is filled before it is outlined, so the rear one does not show through.
        FillRect(dc, &(line = RECT{cx - 4, cy - 1, cx + 2, cy + 4}), GetSysColorBrush(COLOR_BTNFACE));
        FrameRect(dc, &(line = RECT{cx - 4, cy - 1, cx + 2, cy + 4}), ink);
        break;
    default:  // close
        // Each step paints one short dash on either diagonal; the two strokes cross at i = 0.
        for (int i = -3; i <= 3; ++i) {
            FillRect(dc, &(line = RECT{cx + i, cy + i, cx + i + 2, cy + i + 1}), ink);
            FillRect(dc, &(line = RECT{cx + i, cy - i, cx + i + 2, cy - i + 1}), ink);
        }
        break;
    }
}

void DrawBitmapItem(HDC dc, const RECT& r, ULONG_PTR bitmap, bool hot, HICON icon) {
    if (IsMenuBarPicture(bitmap)) return DrawBarPicture(dc, r, bitmap, hot, icon);
    BITMAP info{};
    if (!GetObjectA(reinterpret_cast<HBITMAP>(bitmap), sizeof info, &info)) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, reinterpret_cast<HBITMAP>(bitmap));
    // Centres the bitmap in the row: 11 pixels in a row of 19 start 4 down. A taller one starts at
    // the top and is cut off by the height passed below.
    int y = r.top + std::max(0, static_cast<int>((r.bottom - r.top - info.bmHeight) / 2));
    BitBlt(dc, r.left + 2, y, info.bmWidth, std::min<int>(info.bmHeight, r.bottom - r.top), source, 0, 0,
           hot ? NOTSRCCOPY : SRCCOPY);
    // The bitmap has to leave the device context before that is deleted.
    SelectObject(source, old);
    DeleteDC(source);
}

void DrawTextItem(HDC dc, const RECT& r, const MenuEntry& e, bool hot) {
    if (hot) FillBar(dc, r, COLOR_HIGHLIGHT);
    // Disabled wins over hot: a grayed item keeps gray text even on the highlight.
    SetTextColor(dc, GetSysColor(IsDisabled(e) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    RECT text = r;
    DrawTextA(dc, e.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

// Fills barRects and barLines. The caller must pass one width for each item, since both lists are
// read by the same index.
void PlaceBarItems(Menu& m, const std::vector<int>& widths, int width) {
    int height = GetSystemMetrics(SM_CYMENU);
    size_t count = m.items.size();
    m.barRects.assign(count, RECT{});
    // The first right-justified item takes all later ones with it, whatever their own flags;
    // without one the right group is empty.
    size_t right = count;
    for (size_t i = 0; i < count; ++i)
        if (m.items[i].flags & MF_RIGHTJUSTIFY) {
            right = i;
            break;
        }
    int end = width - kBarLeft;
    int x = kBarLeft, y = 0;
    auto fits = [&](int w, UINT flags) {
        bool forced = flags & (MF_MENUBREAK | MF_MENUBARBREAK);
        // An item at the start of a row stays there even if it is too wide or has a break flag, so
        // no empty row arises.
        if (x == kBarLeft || (!forced && x + w <= end)) return;
        x = kBarLeft;
        y += height;
    };
    // With a width of 100 the end is 98. Items of 50, 40 and 30 take 2 to 52 and 52 to 92; the
    // third would reach 122 and starts the second row.
    for (size_t i = 0; i < right; ++i) {
        fits(widths[i], m.items[i].flags);
        m.barRects[i] = RECT{x, y, x + widths[i], y + height};
        x += widths[i];
    }
    int rightWidth = 0;
    for (size_t i = right; i < count; ++i) rightWidth += widths[i];
    // The right group wraps as a whole, by its total width.
    if (right < count) fits(rightWidth, 0);
    // Placed from the last item backwards. With the end at 98, widths 20 and 10 give 88 to 98 for
    // the last and 68 to 88 for the one before. The left edge never goes below x, where the left
    // items stop.
    for (size_t i = count; i-- > right;) {
        int left = std::max(x, end - widths[i]);
        m.barRects[i] = RECT{left, y, left + widths[i], y + height};
        end = left;
    }
    // y is a multiple of the row height, so an empty menu still counts one line.
    m.barLines = y / height + 1;
}

}  // namespace

int BarLineCount(HWND owner, HMENU menu, int width) {
    // Called for what it stores; the menu is looked up only afterwards because measuring may have
    // destroyed it.
    BarItemRects(owner, menu, width);
    const Menu* m = FindMenu(menu);
    return m ? m->barLines : 1;
}

int MenuBarHeight(const Window* w, int width) {
    return GetSystemMetrics(SM_CYMENU) * BarLineCount(w->handle, reinterpret_cast<HMENU>(w->id), width);
}

bool HasMenuBar(const Window* w) {
    // A child's id is a control id, so it is not looked up as a menu even when the number matches
    // one.
    return !(w->style & WS_CHILD) && w->id && FindMenu(reinterpret_cast<HMENU>(w->id));
}

void ForgetBarLayout(HMENU menu) {
    // No bar has the width -1, so the next BarItemRects measures again. This is needed for changes
    // that keep the item count, such as a new text.
    if (Menu* m = FindMenu(menu)) m->measuredWidth = -1;
}

// Items flow from the left and wrap onto a new line where the next one does
// not fit (or has a break flag); from the first right-justified item on they
// line up against the right end of the last line.
const std::vector<RECT>& BarItemRects(HWND owner, HMENU handle, int width) {
    static const std::vector<RECT> none;
    Menu* m = FindMenu(handle);
    if (!m) return none;
    if (m->measuredWidth == width && m->barRects.size() == m->items.size()) return m->barRects;
    // Set before measuring, so that a ForgetBarLayout called by the owner during it stays in force
    // and the next call measures again.
    m->measuredWidth = width;
    HGDIOBJ oldFont;
    HDC dc = MeasuringDc(oldFont);
    std::vector<int> widths;
    for (size_t i = 0; i < m->items.size(); ++i) {
        int w = ItemWidth(owner, dc, m->items[i]);
        if (!(m = FindMenu(handle))) break;  // the owner destroyed it while measuring
        widths.push_back(w);
    }
    ReleaseMeasuringDc(dc, oldFont);
    if (!m) return none;
    // The owner may have added or removed items while measuring; ones without a width get zero.
    widths.resize(m->items.size(), 0);
    PlaceBarItems(*m, widths, width);
    return m->barRects;
}

// The rectangle is empty if the window, its bar or the index does not exist.
RECT BarItemScreenRect(HWND owner, int index) {
    Window* w = Find(owner);
    if (!w || !HasMenuBar(w)) return RECT{};
    RECT bar = MenuBarRect(w);
    const std::vector<RECT>& items = BarItemRects(owner, reinterpret_cast<HMENU>(w->id), bar.right - bar.left);
    // The window is looked up again because measuring sends messages that may have destroyed it.
    if (index < 0 || static_cast<size_t>(index) >= items.size() || !(w = Find(owner))) return RECT{};
    RECT r = items[static_cast<size_t>(index)];
    POINT origin = WindowOrigin(w);
    OffsetRect(&r, origin.x + bar.left, origin.y + bar.top);
    return r;
}

int BarItemAt(HWND owner, POINT screen) {
    Window* w = Find(owner);
    if (!w || !HasMenuBar(w)) return -1;
    RECT bar = MenuBarRect(w);
    size_t count = BarItemRects(owner, reinterpret_cast<HMENU>(w->id), bar.right - bar.left).size();
    // A separator has no width and so contains no point; it can never be hit.
    for (size_t i = 0; i < count; ++i) {
        RECT r = BarItemScreenRect(owner, static_cast<int>(i));
        if (PtInRect(&r, screen)) return static_cast<int>(i);
    }
    return -1;
}

void DrawMenuBarItems(HWND owner, HMENU handle, HDC dc, const RECT& bar, int hot) {
    FillBar(dc, bar, COLOR_MENU);
    // A copy, because WM_DRAWITEM may lead the owner to change the menu and with it the stored
    // rectangles.
    std::vector<RECT> rects = BarItemRects(owner, handle, bar.right - bar.left);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < rects.size(); ++i) {
        const Menu* m = FindMenu(handle);
        if (!m || i >= m->items.size()) break;
        // Copied for the same reason: the entry must outlive the message sent for it.
        const MenuEntry e = m->items[i];
        RECT r = rects[i];
        OffsetRect(&r, bar.left, bar.top);
        bool isHot = static_cast<int>(i) == hot;
        if (IsSeparator(e)) continue;
        if (e.flags & MF_OWNERDRAW) {
            UINT state = (isHot ? ODS_SELECTED : 0) | (IsDisabled(e) ? ODS_GRAYED : 0);
            // An item with a pop-up is named to the owner by the pop-up's handle, a plain one by
            // its command id.
            DRAWITEMSTRUCT d{ODT_MENU, 0, static_cast<UINT>(e.popup ? reinterpret_cast<UINT_PTR>(e.popup) : e.id),
                             ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(handle), dc, r, e.data};
            SendMessageA(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
        } else if (e.flags & MF_BITMAP) {
            HICON icon = nullptr;
            if (e.data == HBMMENU_SYSTEM && e.popup)
                if (const Menu* system = FindMenu(e.popup); system && system->systemOf) {
                    icon = WindowSmallIcon(system->systemOf);
                    if (!icon) icon = LoadIconA(nullptr, IDI_APPLICATION);  // as for any window without one
                }
            DrawBitmapItem(dc, r, e.data, isHot, icon);
        } else {
            DrawTextItem(dc, r, e, isHot);
        }
    }
    SelectObject(dc, old);
}

// An index of -1 matches no item, so nothing is drawn highlighted.
void PaintMenuBar(HMENU handle, HDC dc, const RECT& bar) { DrawMenuBarItems(nullptr, handle, dc, bar, -1); }

}  // namespace platform::user
