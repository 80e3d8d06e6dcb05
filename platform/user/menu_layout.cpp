// Pop-up menu geometry (items in columns at MF_MENUBREAK and
// MF_MENUBARBREAK) and the drawing of pop-up items.
#include <algorithm>
#include <cctype>

#include "menu_internal.h"
#include "platform/text_edge.h"

namespace platform::user {
namespace {

// Works out the size and place of each item in a pop-up menu and paints the items there.
// MeasurePopup sizes the items one by one, stacks them into columns and returns a layout in client
// coordinates; DrawPopupItems takes that layout later and hands each rectangle on for drawing.
// Both passes select the same font and use the same mark and arrow widths, or text would not fit
// its rectangle. Both also look the menu up again for each item, because an owner-drawn item sends
// a message to the owner, whose code may edit or destroy the menu.
constexpr int kSeparatorHeight = 8;
constexpr int kMarkWidth = 18;
constexpr int kArrowWidth = 16;
constexpr int kCheckSize = 13;
constexpr int kBarBreakGap = 4;

struct MeasureMenuItem {
    int width = 0, height = 0;
};

MeasureMenuItem MeasureItem(HWND owner, HDC dc, const MenuEntry& e, int textHeight) {
    if (IsSeparator(e)) return {0, kSeparatorHeight};
    if (e.flags & MF_OWNERDRAW) {
        // The normal row height goes in with a width of 0, so an owner that leaves the structure
        // alone gets an ordinary row just wide enough for the mark.
        MEASUREITEMSTRUCT m{ODT_MENU, 0, static_cast<UINT>(e.id), 0, static_cast<UINT>(textHeight), e.data};
        SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
        return {static_cast<int>(m.itemWidth) + kMarkWidth, static_cast<int>(m.itemHeight)};
    }
    if (e.flags & MF_BITMAP) {
        BITMAP info{};
        // A handle that is no bitmap still takes a normal row, so the item keeps its place in the
        // column.
        if (!GetObjectA(reinterpret_cast<HBITMAP>(e.data), sizeof info, &info)) return {kMarkWidth, textHeight};
        return {info.bmWidth + kMarkWidth + kArrowWidth, std::max<int>(info.bmHeight, textHeight)};
    }
    // A tab splits the label from the shortcut: in "&Open...\tCtrl+O" it is at 8, so 8 characters
    // are the label. Without a tab find returns npos and the min below takes the whole text.
    size_t tab = e.text.find('\t');
    RECT label{0, 0, 0, 0}, accel{0, 0, 0, 0};
    DrawTextA(dc, e.text.c_str(), static_cast<int>(std::min(tab, e.text.size())), &label, DT_SINGLELINE | DT_CALCRECT);
    if (tab != std::string::npos)
        DrawTextA(dc, e.text.c_str() + tab + 1, -1, &accel, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    // The gap of 24 counts only when there is a shortcut. A label of 40 and a shortcut of 38 give
    // 18 + 40 + 62 + 16 + 8 = 144; the label alone gives 82.
    int width = kMarkWidth + label.right + (accel.right ? accel.right + 24 : 0) + kArrowWidth + 8;
    return {width, textHeight};
}

void FillMenuRect(HDC dc, const RECT& r, int color) { FillRect(dc, &r, GetSysColorBrush(color)); }

void DrawCheck(HDC dc, const RECT& r, HBRUSH ink, bool radio) {
    int cx = r.left + kMarkWidth / 2, cy = (r.top + r.bottom) / 2;
    RECT line;
    if (radio) {
        // A 4 by 6 and a 6 by 4 rectangle overlap into a dot with cut corners.
        FillRect(dc, &(line = RECT{cx - 2, cy - 3, cx + 2, cy + 3}), ink);
        FillRect(dc, &(line = RECT{cx - 3, cy - 2, cx + 3, cy + 2}), ink);
        return;
    }
    // A tick: down-right for three pixels, then up-right.
    for (int i = 0; i < 3; ++i) FillRect(dc, &(line = RECT{cx - 4 + i, cy - 1 + i, cx - 3 + i, cy + 2 + i}), ink);
    // Starts in the column right after the last one of the loop above, so the two strokes join.
    for (int i = 0; i < 5; ++i) FillRect(dc, &(line = RECT{cx - 1 + i, cy + 1 - i, cx + i, cy + 4 - i}), ink);
}

void DrawArrow(HDC dc, const RECT& r, HBRUSH ink) {
    int x = r.right - kArrowWidth / 2 - 2, cy = (r.top + r.bottom) / 2;
    // Four columns of 7, 5, 3 and 1 pixels make a triangle pointing right.
    for (int i = 0; i < 4; ++i) {
        RECT line{x + i, cy - 3 + i, x + i + 1, cy + 4 - i};
        FillRect(dc, &line, ink);
    }
}

void DrawMenuItem(HWND owner, HMENU handle, HDC dc, const MenuEntry& e, const RECT& r, bool hot) {
    // Owner-drawn items leave here, so the highlight, check mark and arrow are up to the owner.
    if (e.flags & MF_OWNERDRAW) {
        UINT state = (hot ? ODS_SELECTED : 0) | (IsDisabled(e) ? ODS_GRAYED : 0) | ((e.flags & MF_CHECKED) ? ODS_CHECKED : 0);
        // For menus the window field of the structure carries the menu handle.
        DRAWITEMSTRUCT d{ODT_MENU, 0, static_cast<UINT>(e.id), ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(handle), dc, r, e.data};
        SendMessageA(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
        return;
    }
    if (IsSeparator(e)) {
        RECT line{r.left + 2, r.top + kSeparatorHeight / 2 - 1, r.right - 2, r.top + kSeparatorHeight / 2 + 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    if (hot) FillMenuRect(dc, r, COLOR_HIGHLIGHT);
    // Disabled wins over hot: a greyed item under the selection keeps grey text on the highlight
    // colour.
    int color = IsDisabled(e) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    HBRUSH ink = GetSysColorBrush(color);
    if (e.flags & MF_CHECKED) DrawCheck(dc, r, ink, e.flags & MFT_RADIOCHECK);
    if (e.popup) DrawArrow(dc, r, ink);
    if (e.flags & MF_BITMAP) {
        BITMAP info{};
        if (!GetObjectA(reinterpret_cast<HBITMAP>(e.data), sizeof info, &info)) return;
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, reinterpret_cast<HBITMAP>(e.data));
        // The selected bitmap is shown inverted, which replaces the change of text colour.
        BitBlt(dc, r.left + kMarkWidth, r.top, info.bmWidth, info.bmHeight, source, 0, 0, hot ? NOTSRCCOPY : SRCCOPY);
        // The item's bitmap has to leave the DC before the DC is deleted, as it lives on with the
        // menu.
        SelectObject(source, old);
        DeleteDC(source);
        return;
    }
    SetTextColor(dc, GetSysColor(color));
    SetBkMode(dc, TRANSPARENT);
    size_t tab = e.text.find('\t');
    RECT text{r.left + kMarkWidth, r.top, r.right - kArrowWidth, r.bottom};
    // Label and shortcut share one rectangle, one at its left and one at its right; MeasureItem
    // left room for both.
    DrawTextA(dc, e.text.c_str(), static_cast<int>(std::min(tab, e.text.size())), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (tab != std::string::npos)
        DrawTextA(dc, e.text.c_str() + tab + 1, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
}

}  // namespace

// Ignores case and returns the first match, disabled items included. The casts to unsigned char
// are needed because toupper is undefined for negative values.
int MnemonicIndex(const Menu& menu, char key) {
    int wanted = std::toupper(static_cast<unsigned char>(key));
    for (size_t i = 0; i < menu.items.size(); ++i) {
        const std::string& t = menu.items[i].text;
        // A doubled '&' is a literal one and is stepped over: in "Save && E&xit" the search goes
        // from 5 to 9 and finds 'x'.
        size_t amp = t.find('&');
        while (amp != std::string::npos && amp + 1 < t.size() && t[amp + 1] == '&') amp = t.find('&', amp + 2);
        if (amp != std::string::npos && amp + 1 < t.size() && std::toupper(static_cast<unsigned char>(t[amp + 1])) == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

UINT SelectFlags(const Menu& menu, const MenuEntry& e) {
    UINT flags = e.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_OWNERDRAW | MF_POPUP | MF_BITMAP);
    return flags | (menu.systemOf ? MF_SYSMENU : 0);
}

PopupLayout MeasurePopup(HWND owner, HMENU handle) {
    PopupLayout layout;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    int textHeight = tm.tmHeight + 4;
    std::vector<MeasureMenuItem> sizes;
    // The menu is fetched anew and the entry copied on each turn, since a reference into the items
    // would dangle if the owner changed them during WM_MEASUREITEM.
    for (size_t i = 0;; ++i) {
        const Menu* m = FindMenu(handle);
        if (!m || i >= m->items.size()) break;
        sizes.push_back(MeasureItem(owner, dc, MenuEntry(m->items[i]), textHeight));
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    const Menu* m = FindMenu(handle);
    if (!m) return layout;
    // The item count may have changed during measuring; extra sizes are dropped and missing ones
    // become 0. No message is sent from here on, so `m` stays valid.
    sizes.resize(m->items.size());
    // Place column by column, then widen every item to its column's width.
    int x = 0, y = 0, height = 0;
    size_t columnStart = 0;
    int columnWidth = 80;
    // Reads the current x, column start and width by reference, so it must run before they are
    // reset for the next column.
    auto closeColumn = [&](size_t end) {
        for (size_t k = columnStart; k < end; ++k) layout.items[k].right = x + columnWidth;
        x += columnWidth;
    };
    layout.items.resize(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        UINT flags = m->items[i].flags;
        // A break on the first item is ignored, as it would leave an empty column. Example: a
        // column 100 wide, then MF_MENUBARBREAK, puts the line at 102 and the next column at 104;
        // if that one needs only 60, the minimum of 80 makes it end at 184.
        if (i > 0 && (flags & (MF_MENUBREAK | MF_MENUBARBREAK))) {
            closeColumn(i);
            if (flags & MF_MENUBARBREAK) {
                layout.columnBreaks.push_back(x + kBarBreakGap / 2);
                x += kBarBreakGap;
            }
            columnStart = i;
            columnWidth = 80;
            y = 0;
        }
        layout.items[i] = RECT{x, y, x, y + sizes[i].height};
        columnWidth = std::max(columnWidth, sizes[i].width);
        y += sizes[i].height;
        height = std::max(height, y);
    }
    // The last column has no break after it to close it; without this call its items would stay 0
    // wide. An empty menu comes out 80 wide and 0 high.
    closeColumn(sizes.size());
    layout.size = SIZE{x, height};
    return layout;
}

void DrawPopupItems(HWND owner, HMENU handle, const PopupLayout& layout, HDC dc, int hot) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (int x : layout.columnBreaks) {
        RECT line{x - 1, 0, x + 1, layout.size.cy};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    for (size_t i = 0; i < layout.items.size(); ++i) {
        const Menu* m = FindMenu(handle);
        // The layout may be older than the menu, so drawing stops at whichever ends first.
        if (!m || i >= m->items.size()) break;
        DrawMenuItem(owner, handle, dc, MenuEntry(m->items[i]), layout.items[i], static_cast<int>(i) == hot);
    }
    SelectObject(dc, old);
}

}  // namespace platform::user

// Width goes in the low word and height in the high word: 13 and 13 give 851981.
extern "C" PLATFORM_API LONG GetMenuCheckMarkDimensions(void) {
    return static_cast<LONG>(MAKELONG(platform::user::kCheckSize, platform::user::kCheckSize));
}
