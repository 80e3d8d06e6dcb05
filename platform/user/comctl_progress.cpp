// The progress bar: a range, a position kept inside it, a step, drawn as
// blocks (or one smooth bar) across a sunken well.
#include <algorithm>

#include "control_state.h"
#include "platform/win_commctrl.h"

namespace platform::user {
namespace {

// Painting state of one bar. The value 0xFF000000 in `bar` or `background` means no colour was set
// and a system colour is used. RGB() leaves the top byte zero, so an ordinary colour never matches
// it.
struct Progress {
    int low = 0, high = 100, pos = 0, step = 10;
    COLORREF bar = CLR_INVALID_COLOUR, background = CLR_INVALID_COLOUR;
    static constexpr COLORREF CLR_INVALID_COLOUR = 0xFF000000;
};

// Setting, delta and stepping go through here, so the position stays inside the range and callers
// get the previous one back.
LRESULT SetProgressPos(HWND w, Progress& p, int pos) {
    int old = p.pos;
    // The inner max keeps the clamp bounds in order when `high` is below `low`; the position then
    // rests at `low`.
    p.pos = std::clamp(pos, p.low, std::max(p.low, p.high));
    if (p.pos != old) InvalidateRect(w, nullptr, TRUE);
    return old;
}

LRESULT SetRange(HWND w, Progress& p, int low, int high) {
    // The old limits are packed into 16 bits apiece, so a 32-bit limit is cut to fit: 100000 is
    // reported as 65535.
    LRESULT old = MAKELRESULT(std::clamp(p.low, 0, 0xFFFF), std::clamp(p.high, 0, 0xFFFF));
    p.low = low;
    p.high = high;
    // Pulls the position into the new range: 80 becomes 50 when the range shrinks to 0..50.
    SetProgressPos(w, p, p.pos);
    // The filled share depends on the range, so a repaint is needed even when the position stayed
    // put.
    InvalidateRect(w, nullptr, TRUE);
    return old;
}

void PaintProgress(HWND w, const Progress& p) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    // System brushes are shared and must not be deleted; a brush created here is freed after use.
    HBRUSH back = p.background == Progress::CLR_INVALID_COLOUR ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(p.background);
    FillRect(dc, &r, back);
    if (p.background != Progress::CLR_INVALID_COLOUR) DeleteObject(back);
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    bool vertical = StyleOf(w) & PBS_VERTICAL;
    // At least 1, so that an empty or reversed range does not divide by zero.
    int span = std::max(1, p.high - p.low);
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    // Multiplied in 64 bits before dividing. Position 30 in 0..100 over 200 pixels fills 60.
    int filled = static_cast<int>(static_cast<long long>(p.pos - p.low) * length / span);
    RECT bar = vertical ? RECT{r.left, r.bottom - filled, r.right, r.bottom} : RECT{r.left, r.top, r.left + filled, r.bottom};
    HBRUSH brush = p.bar == Progress::CLR_INVALID_COLOUR ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(p.bar);
    if (StyleOf(w) & PBS_SMOOTH) {
        FillRect(dc, &bar, brush);
    } else {
        // Blocks are two thirds as long as the bar is thick, with 2-pixel gaps: thickness 18 gives
        // blocks of 12, starting 14 apart. The last one is cut off at `filled`.
        int block = std::max(2, (vertical ? r.right - r.left : r.bottom - r.top) * 2 / 3);
        for (int at = 0; at < filled; at += block + 2) {
            int end = std::min(filled, at + block);
            RECT b = vertical ? RECT{r.left, r.bottom - end, r.right, r.bottom - at} : RECT{r.left + at, r.top, r.left + end, r.bottom};
            FillRect(dc, &b, brush);
        }
    }
    if (p.bar != Progress::CLR_INVALID_COLOUR) DeleteObject(brush);
    EndPaint(w, &ps);
}

LRESULT SetColour(HWND w, COLORREF& slot, LPARAM colour) {
    COLORREF old = slot;
    slot = static_cast<COLORREF>(colour);
    InvalidateRect(w, nullptr, TRUE);
    return old == Progress::CLR_INVALID_COLOUR ? static_cast<LRESULT>(0xFF000000) : static_cast<LRESULT>(old);
}

}  // namespace

LRESULT CALLBACK ProgressProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Progress* p = TrackState<Progress>(w, message);
    if (!p) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case PBM_SETRANGE: return SetRange(w, *p, LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32: {
        LRESULT old = SetRange(w, *p, static_cast<int>(wParam), static_cast<int>(lParam));
        return old;
    }
    case PBM_GETRANGE: {
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{p->low, p->high};
        return wParam ? p->low : p->high;
    }
    case PBM_SETPOS: return SetProgressPos(w, *p, static_cast<int>(wParam));
    case PBM_DELTAPOS: return SetProgressPos(w, *p, p->pos + static_cast<int>(wParam));
    case PBM_GETPOS: return p->pos;
    case PBM_SETSTEP: {
        int old = p->step;
        p->step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Stepping past the end starts again from the bottom.
        int next = p->pos + p->step;
        // With range 0..100 and step 10, position 95 gives 105, which wraps to 5. The next line
        // mirrors this for negative steps.
        if (next > p->high) next = p->low + (next - p->high);
        if (next < p->low) next = p->high - (p->low - next);
        return SetProgressPos(w, *p, next);
    }
    case PBM_SETBARCOLOR: return SetColour(w, p->bar, lParam);
    case PBM_SETBKCOLOR: return SetColour(w, p->background, lParam);
    // PaintProgress fills the whole client area, so erasing first would just add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintProgress(w, *p); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user

extern "C" {
PLATFORM_API void InitCommonControls(void) {}
PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init != nullptr; }
}
