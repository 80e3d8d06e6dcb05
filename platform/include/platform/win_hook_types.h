// What the window manager hands to hook procedures at its event points.
#pragma once

#include "platform/win_hooks.h"

#ifndef MSGF_DIALOGBOX
#define MSGF_DIALOGBOX 0
#endif
#ifndef MSGF_MENU
#define MSGF_MENU 2
#endif

// WH_CBT, HCBT_CREATEWND: wParam is the new window, lParam this.
struct CBT_CREATEWNDA {
    CREATESTRUCTA* lpcs;
    HWND hwndInsertAfter;
};
using LPCBT_CREATEWNDA = CBT_CREATEWNDA*;
#define CBT_CREATEWND CBT_CREATEWNDA

// WH_CBT, HCBT_ACTIVATE: wParam is the window to activate, lParam this.
struct CBTACTIVATESTRUCT {
    BOOL fMouse;
    HWND hWndActive;
};

// WH_MOUSE: wParam is the mouse message, lParam this.
struct MOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd;
    UINT wHitTestCode;
    ULONG_PTR dwExtraInfo;
};
