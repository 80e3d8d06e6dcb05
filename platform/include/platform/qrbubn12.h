// The bubble help library (component 8, qrbubn12): tips that float near the
// pointer over a window that registered for them, drawn in a small pop-up of
// the library's own, in the font the program gives each window.
//
// Every entry answers 1 for success. The program binds the entries by name.
#pragma once

#include "platform/win_gdi.h"
#include "platform/win_user.h"

using BubbleRegisterFn = LONG (*)(HWND window);
using BubbleUnregisterFn = LONG (*)(HWND window);
// Shows `text` with its top-left at (x, y) in the window's client
// coordinates until BubbleEnd; `reserved`, `placement` and `flags` are
// taken as the program passes them (0, 3, 0): below-right of the point.
using BubbleHelpFn = LONG (*)(HWND window, LPCSTR text, LONG reserved, LONG x, LONG y, LONG placement, LONG flags);
using BubbleEndFn = LONG (*)(HWND window);
using BubbleSetFontFn = LONG (*)(HWND window, HFONT font);
// The font set for the window (null when none); not owned by the caller.
using BubbleGetFontFn = HFONT (*)(HWND window);
using BubbleSetTextColorFn = LONG (*)(HWND window, COLORREF color);
// For tests: the bubble pop-up of a window while it is shown, else null.
using BubbleShownWindowFn = HWND (*)(HWND window);

inline constexpr const char kBubbleRegister[] = "BubbleRegister";
inline constexpr const char kBubbleUnregister[] = "BubbleUnregister";
inline constexpr const char kBubbleHelp[] = "BubbleHelp";
inline constexpr const char kBubbleEnd[] = "BubbleEnd";
inline constexpr const char kBubbleSetFont[] = "BubbleSetFont";
inline constexpr const char kBubbleGetFont[] = "BubbleGetFont";
inline constexpr const char kBubbleSetTextColor[] = "BubbleSetTextColor";
inline constexpr const char kBubbleShownWindow[] = "BubbleShownWindow";
