// Windows hooks: hook procedures kept in chains per hook type, newest
// first. CallNextHookEx passes a call along the chain.
#pragma once

#include "platform/win_user.h"

DECLARE_PLATFORM_HANDLE(HHOOK);
using HOOKPROC = LRESULT(CALLBACK*)(int code, WPARAM wParam, LPARAM lParam);

#define WH_MSGFILTER (-1)
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_SYSMSGFILTER 6
#define WH_MOUSE 7
#define WH_FOREGROUNDIDLE 11
#define WH_CALLWNDPROCRET 12

#define HC_ACTION 0

#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_QS 2
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_CLICKSKIPPED 6
#define HCBT_KEYSKIPPED 7
#define HCBT_SYSCOMMAND 8
#define HCBT_SETFOCUS 9

#define ERROR_INVALID_HOOK_FILTER 1426L
#define ERROR_INVALID_FILTER_PROC 1427L
#define ERROR_INVALID_HOOK_HANDLE 1404L

extern "C" {
// threadId 0 hooks every thread of the process; module is not used.
PLATFORM_API HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE module, DWORD threadId);
PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hook);
PLATFORM_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
}
#define SetWindowsHookEx SetWindowsHookExA

namespace platform {
// Runs the chain of `type` for the calling thread from its newest hook;
// 0 when no hook is installed. The window manager's event points call it.
PLATFORM_API LRESULT CallHookChain(int type, int code, WPARAM wParam, LPARAM lParam);
PLATFORM_API bool HasHooks(int type);
}  // namespace platform
