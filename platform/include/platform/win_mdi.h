// Multiple-document windows: the "MDICLIENT" class, the frame and child
// default procedures, the window-list menu and the Ctrl+F4 / Ctrl+F6 keys.
#pragma once

#include "platform/win_menus.h"
#include "platform/win_user.h"

#define MDICLIENT_CLASS_NAME "MDICLIENT"

// WM_MDITILE and WM_MDICASCADE flags.
#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDITILE_SKIPDISABLED 0x0002
#define MDITILE_ZORDER 0x0004

// Client window style: children keep the styles they were created with.
// (A client created with WS_HSCROLL/WS_VSCROLL shows those bars while
// children lie outside its area.)
#define MDIS_ALLCHILDSTYLES 0x0001


// The window menu lists this many children; with more, a final
// "More Windows..." item opens a dialog listing them all. Tests answer that
// dialog under MDI_MORE_WINDOWS_DIALOG; its list box is MDI_IDC_LISTBOX.
#define MDI_MOREWINDOWSLIMIT 9
#define MDI_MORE_WINDOWS_DIALOG "MDI_MOREWINDOWS"
#define MDI_IDC_LISTBOX 100

// lpCreateParams of the client's CREATESTRUCT.
struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu;   // the popup that lists the children (may be null)
    UINT idFirstChild;   // command id of the first child in that list
};
using LPCLIENTCREATESTRUCT = CLIENTCREATESTRUCT*;

// lParam of WM_MDICREATE; the child's CREATESTRUCT carries it in lpCreateParams.
struct MDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
};
using MDICREATESTRUCT = MDICREATESTRUCTA;
using LPMDICREATESTRUCTA = MDICREATESTRUCTA*;

extern "C" {
PLATFORM_API LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT DefMDIChildProcA(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes and Ctrl+F6 / Ctrl+Tab (with Shift: backwards) cycles the
// children of `client`; TRUE when the key was one of those.
PLATFORM_API BOOL TranslateMDISysAccel(HWND client, LPMSG msg);
PLATFORM_API HWND CreateMDIWindowA(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                                   HWND client, HINSTANCE instance, LPARAM lParam);
}

#define DefFrameProc DefFrameProcA
#define DefMDIChildProc DefMDIChildProcA
#define CreateMDIWindow CreateMDIWindowA
