// One-line services the whole program calls: refresh requests to the idle
// processing, script outcomes, control and memory helpers.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "util_misc.h"

namespace app {

void AppQueueBarRefresh();
void AppRequestMenuRefresh();
void PropboxSyncSelection(int what);
void AppSetScriptOutcome(int code);

// The item data of a list or combo selection: -1 nothing selected, -2 not
// a list or combo window.
LRESULT CtlGetSelectedData(HWND control);
LRESULT DlgDefDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL UtilMapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

// A copy of a block whose first word is its own handle and whose second is
// its size, in new zeroed moveable memory; null for null or no memory.
HGLOBAL GlobalDupBlock(HGLOBAL block);

}  // namespace app
