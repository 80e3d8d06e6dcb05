// The class library's window-creation hook, for dialogs created outside
// CDialog's own functions.
#pragma once

#include "platform/afx/afxwin.h"

// The next dialog window AfxDlgProc sees is bound to `wnd`. Unhooking
// answers TRUE when the hook was consumed (a window was bound) and clears
// it either way.
PLATFORM_API void AfxHookWindowCreate(CWnd* wnd);
PLATFORM_API BOOL AfxUnhookWindowCreate();
