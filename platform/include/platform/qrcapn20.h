// The caption bar library (component 18, qrcapn20): draws the program's
// caption bitmap at the right end of the main frame's caption, left of the
// caption buttons, and keeps it there when the caption is repainted.
//
// The program binds the entries by ordinal; this platform resolves entries
// by name only, so each ordinal has one exported name (QrCapEntryName).
#pragma once

#include "platform/win_gdi.h"
#include "platform/win_user.h"

// 1: the frame was created. The library takes the bitmap (deleted when the
// frame closes); text stands in for it when the bitmap is null.
using QrCapFrameCreatedFn = BOOL (*)(HWND frame, HBITMAP bitmap, LPCSTR text);
// 2: the frame is closing; the caption is the platform's own again.
using QrCapFrameClosingFn = void (*)(HWND frame);
// 6: a window's caption text changed; the frame's caption is drawn again.
using QrCapTextChangedFn = void (*)(HWND window);
// 7: where the bitmap is drawn, in window coordinates (FALSE when the frame
// is not one of the library's or the caption has no room).
using QrCapBitmapRectFn = BOOL (*)(HWND frame, RECT* rect);

inline const char* QrCapEntryName(int ordinal) {
    switch (ordinal) {
    case 1: return "QrCapFrameCreated";
    case 2: return "QrCapFrameClosing";
    case 6: return "QrCapTextChanged";
    case 7: return "QrCapBitmapRect";
    default: return nullptr;
    }
}
