// The splash: the language bundle's "splash" picture with a few text lines
// over it, shown modelessly while the program starts; it closes itself on
// a timer once the main frame exists and hands control to the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"

#include "VLMRES_ids.h"

// Template 32722 (IDD_SPLASH) and its first text line.
#define IDC_SPLASH_LINE_FIRST IDC_SPLASH_VERSION
// Posted to the main frame when the splash closes: process the start-up arguments.
#define WM_SPLASH_CLOSED (WM_USER + 4)
#define SPLASH_TIMER 1
#define SPLASH_TIMER_MS 2000

// The dialog procedure of template 32722 (also the timer's callback).
INT_PTR CALLBACK AppSplashDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The static texts' colours: 0 for the OK button, a hollow brush for the rest.
HBRUSH SplashCtlColorStatic(HWND dialog, HDC dc, HWND control);
// Centres `window` over the first visible window of `reference`'s parent
// chain that lies on the screen, kept within the screen.
void WndCenterOver(HWND window, HWND reference, BOOL repaint);

// A splash picture read from its resource bytes; every size is bounded by
// the resource: at most 256 colours that the resource holds, rows of
// DWORD-aligned length, bits never beyond the resource's end.
struct SplashDib {
    bool valid = false;
    BITMAPINFOHEADER header{};
    uint32_t colours = 0;    // colour-table entries kept
    size_t imageBytes = 0;   // the copy's image size (biSizeImage)
    size_t bitsCopied = 0;   // bytes of it the resource supplied
    std::vector<uint8_t> block;  // header, colour table and bits, ready for the system
};
SplashDib SplashReadDib(const uint8_t* data, size_t size);
// The divisor the splash's text placement uses for a dialog font's average
// character width.
int SplashWidthDivisor(int averageCharWidth);
