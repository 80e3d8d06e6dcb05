// The menu records behind HMENU handles, and what the menu files share:
// item geometry of bars and pop-ups, drawing, and the menu loop.
#pragma once

#include <string>
#include <vector>

#include "platform/win_controls.h"
#include "platform/win_menus.h"

namespace platform::user {

struct Window;

struct MenuEntry {
    UINT flags = 0;  // MF_ type and state bits
    UINT_PTR id = 0;
    HMENU popup = nullptr;
    std::string text;
    ULONG_PTR data = 0;  // owner-drawn items: the program's value; MF_BITMAP: the bitmap
};

struct Menu {
    bool popup = false;
    std::vector<MenuEntry> items;
    HWND systemOf = nullptr;  // a window's system menu: the window its commands go to
    // Bar geometry, measured once per DrawMenuBar: item rectangles relative
    // to the bar's top-left, for a bar of `measuredWidth`.
    std::vector<RECT> barRects;
    int measuredWidth = -1;
    int barLines = 1;
};

Menu* FindMenu(HMENU menu);
// The menu and index of an item by position or (searching pop-ups) by command.
struct ItemRef {
    Menu* menu = nullptr;
    size_t index = 0;
    HMENU handle = nullptr;
};
ItemRef FindItem(HMENU menu, UINT item, UINT flags);

inline bool IsSeparator(const MenuEntry& e) { return e.flags & MF_SEPARATOR; }
inline bool IsDisabled(const MenuEntry& e) { return e.flags & (MF_GRAYED | MF_DISABLED); }
// The item whose text marks `key` with '&', or -1.
int MnemonicIndex(const Menu& menu, char key);
// WM_MENUSELECT's flags word for an item.
UINT SelectFlags(const Menu& menu, const MenuEntry& e);
// Marks the pop-up as the system menu of `window`: its commands arrive
// there as WM_SYSCOMMAND and WM_INITMENUPOPUP says so.
void MarkSystemMenu(HMENU menu, HWND window);

// Bar geometry, window coordinates. The bar rectangle is empty when the
// window shows no menu bar.
RECT MenuBarRect(const Window* w);
// Items that do not fit the width wrap onto further lines of the bar.
const std::vector<RECT>& BarItemRects(HWND owner, HMENU menu, int width);
int BarLineCount(HWND owner, HMENU menu, int width);
// Height of the window's bar for a frame `width` pixels wide inside its borders.
int MenuBarHeight(const Window* w, int width);
void ForgetBarLayout(HMENU menu);
// Item of the bar under a screen point, or -1.
int BarItemAt(HWND owner, POINT screen);
// Screen rectangle of a bar item.
RECT BarItemScreenRect(HWND owner, int index);
void DrawMenuBarItems(HWND owner, HMENU menu, HDC dc, const RECT& bar, int hot);

// Pop-up geometry in the pop-up's client coordinates.
struct PopupLayout {
    std::vector<RECT> items;
    std::vector<int> columnBreaks;  // x of each MF_MENUBARBREAK line
    SIZE size{};
};
PopupLayout MeasurePopup(HWND owner, HMENU menu);
void DrawPopupItems(HWND owner, HMENU menu, const PopupLayout& layout, HDC dc, int hot);

// The menu loop. The bar of `owner` runs from a click at `screen` or from
// the keyboard (key 0: the bar is selected; else the item with that mnemonic).
void TrackMenuBarMouse(HWND owner, POINT screen);
void TrackMenuBarKey(HWND owner, char key);
// The bar with its item `index` open, as if chosen from the keyboard.
void TrackMenuBarItem(HWND owner, int index);
// The system menu of `window` opened at `at` (screen); from the keyboard its
// first item is selected.
void TrackSystemMenu(HWND window, HMENU menu, POINT at, bool byKeyboard);

// System menus (system_menu.cpp). Items are enabled by the window's state.
void UpdateSystemMenu(HWND window, HMENU menu);
bool OpenSystemMenu(HWND window, bool byKeyboard);
// Alt+Space (the top-level window's menu) and Alt+'-' (the document
// window's); false for other keys.
bool SystemMenuKey(HWND window, char key);
void RunKeyboardMoveSize(HWND window, bool size);
// Screen rectangle of the caption icon; empty when the window shows none.
RECT CaptionIconRect(HWND window);
// The small icon a window's caption shows (its own, else its class's); null when none.
HICON WindowSmallIcon(HWND window);
bool EndMenuLoop();
bool MenuItemScreenRect(HWND window, HMENU menu, UINT item, RECT& rect);
// Bar item highlighted by a running loop in that window, or -1.
int ActiveBarItem(HWND owner);
// The level a pop-up window shows, for its painting.
bool PaintTrackedPopup(HWND popup, HDC dc);
// TrackPopupMenu's loop: the command chosen (0 for none). `ran` is false
// when another menu loop is running or the pop-up cannot be shown.
struct PopupChoice {
    bool ran = false;
    UINT_PTR command = 0;
    HWND systemTarget = nullptr;  // a system-menu command goes there as WM_SYSCOMMAND
};
PopupChoice RunPopupMenu(HWND owner, HMENU menu, POINT at, UINT flags);

// A pop-up menu window of `size` (client) whose top-left goes near `at`:
// kept on the screen, and for cascades flipped to the left of `avoid`
// when it would leave the screen on the right.
HWND CreateMenuWindow(HWND owner, POINT at, SIZE size, const RECT* avoid);

}  // namespace platform::user
