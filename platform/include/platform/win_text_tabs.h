// Text output with tab stops (TabbedTextOut) and its measure.
#pragma once

#include "platform/win_gdi.h"

extern "C" {
// Text whose tabs advance to stops measured from `tabOrigin` (none: every
// 8 average character widths; one: multiples of it); MAKELONG(width, height).
PLATFORM_API LONG TabbedTextOutA(HDC dc, int x, int y, LPCSTR text, int count, int nTabPositions,
                                 const INT* tabStops, int tabOrigin);
PLATFORM_API DWORD GetTabbedTextExtentA(HDC dc, LPCSTR text, int count, int nTabPositions, const INT* tabStops);
}

#define TabbedTextOut TabbedTextOutA
#define GetTabbedTextExtent GetTabbedTextExtentA
