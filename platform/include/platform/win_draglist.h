// Drag lists: a single-selection list box whose items the user drags; the
// parent hears about the drag through the registered DRAGLISTMSGSTRING
// message, with the list's id in wParam and a DRAGLISTINFO in lParam.
#pragma once

#include "platform/win_user.h"

#define DRAGLISTMSGSTRING "commctrl_DragListMsg"

#define DL_BEGINDRAG (WM_USER + 133)
#define DL_DRAGGING (WM_USER + 134)
#define DL_DROPPED (WM_USER + 135)
#define DL_CANCELDRAG (WM_USER + 136)

// Answers to DL_DRAGGING: the cursor to show.
#define DL_CURSORSET 0
#define DL_STOPCURSOR 1
#define DL_COPYCURSOR 2
#define DL_MOVECURSOR 3

struct DRAGLISTINFO {
    UINT uNotification;
    HWND hWnd;
    POINT ptCursor;  // screen coordinates
};
using LPDRAGLISTINFO = DRAGLISTINFO*;

extern "C" {
PLATFORM_API BOOL MakeDragList(HWND list);
// The item under a screen point, or -1. With autoScroll, a point just above
// or below the list scrolls it one line.
PLATFORM_API int LBItemFromPt(HWND list, POINT point, BOOL autoScroll);
}
