// TabbedTextOut and GetTabbedTextExtent: text whose tab characters advance
// to the next tab stop, measured from a tab origin.
#include <algorithm>

#include "platform/win_text_tabs.h"

namespace {

int RunWidth(HDC dc, LPCSTR text, int count) {
    SIZE size{0, 0};
    if (count > 0) GetTextExtentPoint32A(dc, text, count, &size);
    return size.cx;
}

// The next stop right of `x` (relative to the origin). No stops: every
// 8 average character widths; one stop: multiples of it; several: the
// listed positions, then a single space's advance past the last one.
int NextStop(HDC dc, int x, int count, const INT* stops) {
    if (count <= 1) {
        int every = 0;
        if (count == 1 && stops && stops[0] > 0) every = stops[0];
        if (every <= 0) {
            TEXTMETRICA tm{};
            GetTextMetricsA(dc, &tm);
            every = std::max(1, 8 * static_cast<int>(tm.tmAveCharWidth));
        }
        return (x / every + 1) * every;
    }
    for (int i = 0; i < count; ++i)
        if (stops[i] > x) return stops[i];
    return x + std::max(1, RunWidth(dc, " ", 1));
}

// Draws (when `draw`) or measures the text; MAKELONG(width, height).
LONG Tabbed(HDC dc, int x, int y, LPCSTR text, int count, int nStops, const INT* stops, int origin, bool draw) {
    if (!text || count <= 0) {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        return MAKELONG(0, tm.tmHeight);
    }
    if (!stops) nStops = 0;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    int pen = x;  // absolute position of the next run
    int start = 0;
    for (int i = 0; i <= count; ++i) {
        if (i < count && text[i] != '\t') continue;
        const int run = i - start;
        if (draw && run > 0) TextOutA(dc, pen, y, text + start, run);
        pen += RunWidth(dc, text + start, run);
        if (i < count) pen = origin + NextStop(dc, pen - origin, nStops, stops);
        start = i + 1;
    }
    return MAKELONG(static_cast<WORD>(pen - x), static_cast<WORD>(tm.tmHeight));
}

}  // namespace

extern "C" {

PLATFORM_API LONG TabbedTextOutA(HDC dc, int x, int y, LPCSTR text, int count, int nTabPositions,
                                 const INT* tabStops, int tabOrigin) {
    if (!dc) return 0;
    // The text is drawn run by run from the current alignment's left edge.
    UINT align = GetTextAlign(dc);
    SetTextAlign(dc, (align & ~TA_UPDATECP) & ~(TA_CENTER | TA_RIGHT));
    LONG r = Tabbed(dc, x, y, text, count, nTabPositions, tabStops, tabOrigin, true);
    SetTextAlign(dc, align);
    return r;
}

PLATFORM_API DWORD GetTabbedTextExtentA(HDC dc, LPCSTR text, int count, int nTabPositions, const INT* tabStops) {
    if (!dc) return 0;
    return static_cast<DWORD>(Tabbed(dc, 0, 0, text, count, nTabPositions, tabStops, 0, false));
}

}  // extern "C"
