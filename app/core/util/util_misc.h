// Window, dialog-number, sorting, temporary-file and drawing helpers used
// across the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace app {

void UtilScreenToClient(HWND window, POINT* points, int count);  // window → screen
void UtilClientFromScreen(HWND window, POINT* points, int count);
void UtilMapPoint(HWND from, HWND to, POINT* point);
size_t UtilCopyBytes(void* target, const void* source, size_t n);
int UtilCompareBytes(const void* a, const void* b, size_t n);
void UtilIgnoreMessage(intptr_t, intptr_t, intptr_t, intptr_t);

// The item's decimal value (text at most 11 characters, blanks trimmed,
// with `isSigned` a sign taken); ok 0 and result 0 for anything else.
long DlgGetItemInt(HWND dialog, int item, int* ok, bool isSigned);
void DlgSetItemInt(HWND dialog, int item, long value, bool isSigned);
// The same parse over a text (what DlgGetItemInt reads from the item).
long ParseItemInt(const char* text, int* ok, bool isSigned);

using CompareFn = int (*)(const void*, const void*);
void UtilQuickSort(void* array, size_t count, size_t elementSize, CompareFn compare);

UINT UtilGetTempFileName(const char* folder, const char* prefix, UINT unique, char* name);
bool UtilIsNewShell();
bool UtilIsNewShellFor(unsigned major, unsigned minor);
bool MdiIsActiveChildMaximized();
int AppQueueMenuRefresh(intptr_t, intptr_t);

void WndMoveDeferred(HDWP* deferral, HWND window, HWND after, int x, int y, int width, int height, UINT flags);
void WndMoveDeferredRect(HDWP* deferral, HWND window, HWND after, const RECT& rect, UINT flags);
HWND WndFindChildEdit(HWND window);

void DrawGrayText(HDC dc, COLORREF background, const char* text, int count, const RECT& rect);
// Draws the bitmap stretched, leaving the pixels of `transparent` unpainted.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, COLORREF transparent,
                           int srcX, int srcY, int srcWidth, int srcHeight);

void UtilNoOp(HWND = nullptr, HWND = nullptr);
intptr_t UtilIdentity(intptr_t value);

}  // namespace app
