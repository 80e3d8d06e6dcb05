// The status-bar library (component 1, qrnbc70): bars along the bottom of a
// window, made of panes the program adds one after another. The library
// draws the panes and handles the mouse; every pane's text, bitmap, click
// and pop-up list comes from the program through the callback record given
// when a bar is created.
//
// The program binds the entries by ordinal; this platform resolves entries
// by name only, so each ordinal has one exported name (QrnbEntryName).
#pragma once

#include <cstdint>

#include "platform/win_gdi.h"
#include "platform/win_user.h"

struct QrnbPane;  // a pane handle; null for none

// The callbacks a bar calls, in this order; unused ones may be null.
struct StatusCallbackRecord {
    // Fills the pane's text (up to 255 characters).
    int (*paneText)(QrnbPane* pane, char* text, void* reserved);
    // The pane's bitmap or null; the two outs are not used by this library.
    HBITMAP (*paneBitmap)(QrnbPane* pane, int* outA, int* outB, void* reserved);
    // A click (or double click) on an enabled pane without a pop-up list.
    void (*paneClick)(QrnbPane* pane, void* reserved);
    // Before a pop-up list opens: the item count in the low word and the
    // index to start on; a count of 0 makes the click a plain click.
    long (*listPrepare)(QrnbPane* pane, int* start, uint16_t* a, uint16_t* b, uint16_t* c, void* reserved);
    // The text of item `index` (up to 255 characters); 1 when it exists.
    int (*listItemText)(QrnbPane* pane, int index, char* text, void* reserved);
    // The item chosen (-1 none) and its text; 1 when the choice was applied.
    int (*listChoose)(QrnbPane* pane, int index, const char* text, void* reserved);
};

// Pane flags. A pane's width is given in pixels; a stretching pane takes
// what is left of the bar after the others.
constexpr uint32_t kQrnbMeterBar = 0x00000001;   // filled to the meter position
constexpr uint32_t kQrnbButton = 0x00000002;     // can be shown pressed
constexpr uint32_t kQrnbPopupList = 0x00000004;  // a click opens the pop-up list
constexpr uint32_t kQrnbBitmap = 0x00000010;     // shows the callback's bitmap
constexpr uint32_t kQrnbSunken = 0x00000020;     // sunken border
constexpr uint32_t kQrnbStretch = 0x00080000;    // takes the remaining width

// The control id of every bar window (frames lay it out at their bottom).
constexpr int kQrnbBarControlId = 0xE801;

extern "C" {
// 2: a bar on `parent`; `size` is the callback record's size, which must be
// at least the size of the record.
using QrnbCreateBarFn = HWND (*)(HWND parent, int size, const StatusCallbackRecord* callbacks);
// 5
using QrnbDestroyBarFn = void (*)(HWND bar);
// 3: places the bar; right <= left hides its area. A bottom of 0 keeps the
// bar's own height.
using QrnbPlaceBarFn = void (*)(HWND bar, int left, int top, int right, int bottom);
// 6: the bar's rectangle in its parent's client coordinates; right is 0
// while the bar is hidden.
using QrnbBarRectFn = void (*)(HWND bar, int* left, int* top, int* right, int* bottom);
// 8
using QrnbTextWidthFn = int (*)(HWND bar, const char* text);
// 4 and 17: 1 when the bar was hidden (shown) before.
using QrnbShowBarFn = uint16_t (*)(HWND bar);
using QrnbHideBarFn = uint16_t (*)(HWND bar);
// 7: redraws the bar; 1 asks every pane's text again at once.
using QrnbRedrawBarFn = void (*)(HWND bar, int now);
// 9: the bar's font (null: the GUI font); the library does not own it.
using QrnbSetFontFn = void (*)(HWND bar, HFONT font);
// 10: the bar's height in pixels (also while hidden).
using QrnbBarHeightFn = void (*)(HWND bar, int* height);
// 11: adds a pane after `previous` (null: first), inside `parent` when one
// is given; width in the low word.
using QrnbAddPaneFn = QrnbPane* (*)(HWND bar, QrnbPane* parent, QrnbPane* previous, uint32_t width, uint32_t flags);
// 14: removes a pane and those inside it.
using QrnbRemovePaneFn = void (*)(QrnbPane* pane);
// 12
using QrnbRedrawPaneFn = void (*)(QrnbPane* pane, int now);
// 15
using QrnbEnablePaneFn = void (*)(QrnbPane* pane, int enabled);
// 13: the pane's rectangle in the bar.
using QrnbPaneRectFn = BOOL (*)(QrnbPane* pane, RECT* rect);
// 16, 19, 20: enabled, pressed, meter position.
using QrnbPaneStateFn = int (*)(QrnbPane* pane);
// 24: the meter position of a meter pane (or of the meter bar inside it).
using QrnbSetMeterFn = void (*)(QrnbPane* pane, int percent, int reserved);
// 22
using QrnbPressPaneFn = void (*)(QrnbPane* pane, int pressed);
// 27: system colours changed.
using QrnbSysColorChangeFn = void (*)();
}

inline const char* QrnbEntryName(int ordinal) {
    switch (ordinal) {
    case 2: return "QrnbCreateBar";
    case 3: return "QrnbPlaceBar";
    case 4: return "QrnbShowBar";
    case 5: return "QrnbDestroyBar";
    case 6: return "QrnbBarRect";
    case 7: return "QrnbRedrawBar";
    case 8: return "QrnbTextWidth";
    case 9: return "QrnbSetFont";
    case 10: return "QrnbBarHeight";
    case 11: return "QrnbAddPane";
    case 12: return "QrnbRedrawPane";
    case 13: return "QrnbPaneRect";
    case 14: return "QrnbRemovePane";
    case 15: return "QrnbEnablePane";
    case 16: return "QrnbPaneEnabled";
    case 17: return "QrnbHideBar";
    case 19: return "QrnbPanePressed";
    case 20: return "QrnbMeterPosition";
    case 22: return "QrnbPressPane";
    case 24: return "QrnbSetMeter";
    case 27: return "QrnbSysColorChange";
    default: return nullptr;
    }
}
