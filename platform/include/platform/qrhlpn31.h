// The help-owner component (shared component 19, qrhlpn31): the program
// registers its help file with the window that owns it before each help
// request, so that the help file's windows belong to that window and close
// with it. Entries are bound by name.
#pragma once

#include "platform/win_types.h"

// "RegisterOwningFile": TRUE when the file was registered for the owner
// (a missing file name or a destroyed window is refused).
using QrHlpRegisterOwningFileFn = BOOL (*)(LPCSTR helpFile, HWND owner);
// "OwnerOfFile": the window that owns the help file (compared ignoring
// case), or null.
using QrHlpOwnerOfFileFn = HWND (*)(LPCSTR helpFile);
// "ForgetOwner": drops every file of a window (it is being destroyed).
using QrHlpForgetOwnerFn = void (*)(HWND owner);
