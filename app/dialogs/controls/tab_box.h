// The tab box "TabBoxVellomar": a row of bitmap-drawn tabs over the list
// box's message protocol (LB_ADDSTRING, LB_SETCURSEL, LB_GETCURSEL ...),
// with disabled tabs, in-place texts, an auto-repeat scroll arrow and
// dragging of the selected tab.
#pragma once

#include "platform/win_controls.h"
#include "platform/win_user.h"

// Styles read by the tab box (beside LBS_NOTIFY and LBS_NOREDRAW).
#define TBXS_ALWAYSARROWS 0x0200
#define TBXS_AUTOARROWS 0x0800
#define TBXS_FRAMED 0x1000
#define TBXS_DRAGTABS 0x8000

// Private messages; each takes a valid tab index in wParam.
#define TBXM_ENABLETAB 0x01B1     // lParam nonzero: enable, 0: disable
#define TBXM_ISTABENABLED 0x01B2
#define TBXM_SETTABTEXT 0x01B3    // lParam: the new text

// Notifications (with LBS_NOTIFY), in the high word of WM_COMMAND's wParam.
#define TBXN_SELCHANGE 1
#define TBXN_DBLCLK 2
#define TBXN_RBUTTONDOWN 3
#define TBXN_SETFOCUS 4
#define TBXN_KILLFOCUS 5
#define TBXN_TABDROPPED 111       // lParam: 111 << 16 | the release point's x

#define TABBOX_CLASS_NAME "TabBoxVellomar"

// The arrow button's control id.
#define IDC_TABBOX_ARROWS 1234
// Longest tab text; longer ones are refused.
#define TABBOX_MAX_TEXT 89

// The record of one tab, kept as the list box's own item data.
struct TabBoxItem {
    uint32_t flags;   // bit 0: disabled
    uint16_t width;   // text width + 2 x the edge bitmap's width
    uint16_t height;  // the larger of the text and edge bitmap heights
    LPARAM data;      // the caller's item data
};

// Registers the class once; later calls report success.
BOOL TabBoxRegisterClass(HINSTANCE instance);
LRESULT CALLBACK TabBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window words after the list box's own bytes.
int TabBoxGetFirstTab(HWND tabBox);
int TabBoxGetScrollOffset(HWND tabBox);
int TabBoxGetCurrentTab(HWND tabBox);
int TabBoxGetRowHeight(HWND tabBox);
class AAutoRepeatButton;
AAutoRepeatButton* TabBoxGetArrowButton(HWND tabBox);

// Width and height of `bitmap`, or of the edge bitmap the window's font
// chooses (the normal one without a window); 0, 0 when unreadable.
SIZE TabBoxGetEdgeMetrics(HWND tabBox, HBITMAP bitmap);
// The tab under a client point, or -1.
int TabBoxHitTest(HWND tabBox, POINT point);
// The tab's rectangle in client coordinates; FALSE for an index outside the tabs.
BOOL TabBoxGetTabRect(HWND tabBox, int index, RECT* rect);
// Scrolls the row by `pixels` (negative: towards the first tab); -1 without tabs.
int TabBoxScroll(HWND tabBox, int pixels);
