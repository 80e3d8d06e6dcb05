// The status bar: a strip along the bottom of its parent, split into parts
// by right edges (-1: to the end), each with its text, or one simple part.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "control_state.h"
#include "platform/win_commctrl.h"

namespace platform::user {
namespace {

constexpr int kMaxParts = 256;

// `style` holds the SBT_ drawing bits, already in the upper byte of the low word.
struct Part {
    std::string text;
    UINT style = 0;
};

// `edges` and `parts` have the same length and are never empty: they start with one entry, and
// SetParts rejects a count of zero. That is why `parts[0]` can be used without a check.
// `simpleText` is kept apart, so leaving simple mode brings the old parts back.
struct Status {
    std::vector<int> edges{-1};
    std::vector<Part> parts{Part{}};
    Part simpleText;
    bool simple = false;
    int minHeight = 0;
    HFONT font = nullptr;
    bool docking = false;
};

// Text height plus 6 pixels of room for borders, or the minimum height if that is larger. The
// previous font is selected back before the DC is released.
int StatusHeight(HWND w, const Status& s) {
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, s.font ? reinterpret_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return std::max(s.minHeight, static_cast<int>(tm.tmHeight) + 6);
}

// Sits along the bottom of the parent's client area, full width.
void Dock(HWND w, const Status& s) {
    RECT parent;
    GetClientRect(GetParent(w), &parent);
    int h = StatusHeight(w, s);
    SetWindowPos(w, nullptr, 0, parent.bottom - h, parent.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A part starts at the previous part's edge and ends at its own, cut to the client width. With
// edges 100, 200, -1 in a 300-pixel bar, part 1 spans 100..200 and part 2 spans 200..300. The
// caller must pass an index below `edges.size()` unless in simple mode.
RECT PartRect(HWND w, const Status& s, size_t index) {
    RECT client;
    GetClientRect(w, &client);
    if (s.simple) return client;
    int left = index ? s.edges[index - 1] : 0;
    int right = s.edges[index] < 0 ? client.right : s.edges[index];
    return RECT{left, client.top, std::min<int>(right, client.right), client.bottom};
}

// The low byte of `wParam` picks the part. In simple mode the index is ignored; SB_SIMPLEID
// reaches the simple text in either mode. Null means there is no such part.
Part* StatusPartAt(Status& s, WPARAM wParam) {
    size_t index = LOBYTE(LOWORD(wParam));
    if (s.simple || index == SB_SIMPLEID) return &s.simpleText;
    return index < s.parts.size() ? &s.parts[index] : nullptr;
}

LRESULT GetPartText(Status& s, WPARAM wParam, char* out) {
    Part* p = StatusPartAt(s, wParam);
    if (!p) return 0;
    if (out) std::memcpy(out, p->text.c_str(), p->text.size() + 1);
    // Length in the low word, style in the high word. The cap stops a length of 65536 from reading
    // as 0.
    return MAKELRESULT(std::min<size_t>(p->text.size(), 0xFFFF), p->style);
}

LRESULT SetParts(HWND w, Status& s, int count, const int* edges) {
    if (count <= 0 || count > kMaxParts || !edges) return FALSE;
    s.edges.assign(edges, edges + count);
    // Parts that survive keep their text and style; added ones start empty.
    s.parts.resize(static_cast<size_t>(count));
    InvalidateRect(w, nullptr, TRUE);
    return TRUE;
}

void PaintStatus(HWND w, const Status& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, s.font ? reinterpret_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    size_t count = s.simple ? 1 : s.parts.size();
    for (size_t i = 0; i < count; ++i) {
        const Part& p = s.simple ? s.simpleText : s.parts[i];
        RECT r = PartRect(w, s, i);
        // Shrinking by one pixel per side leaves a 2-pixel gap between neighbouring borders.
        InflateRect(&r, -1, -1);
        if (!(p.style & SBT_NOBORDERS)) DrawEdge(dc, &r, (p.style & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        r.left += 3;
        DrawTextA(dc, p.text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
    }
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK StatusBarProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Status* s = TrackState<Status>(w, message);
    if (!s) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (cs && cs->lpszName) s->parts[0].text = cs->lpszName;
        return DefWindowProcA(w, message, wParam, lParam);
    }
    case WM_CREATE: Dock(w, *s); return 0;
    case WM_SIZE:  // parents forward their WM_SIZE so that the bar follows
        // Dock() resizes this same window, which sends WM_SIZE back here before SetWindowPos
        // returns. The flag stops that nested message from docking again. The size in the message
        // is not used, as Dock() measures the parent itself.
        if (!s->docking) {
            s->docking = true;
            Dock(w, *s);
            s->docking = false;
        }
        return 0;
    case WM_PARENTNOTIFY: return 0;
    case SB_SETTEXTA: {
        Part* p = StatusPartAt(*s, wParam);
        if (!p) return FALSE;
        p->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // The style sits in the second byte: `wParam` 0x0102 addresses part 2 with style 0x0100.
        p->style = HIBYTE(LOWORD(wParam)) << 8;
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETTEXTA: return GetPartText(*s, wParam, reinterpret_cast<char*>(lParam));
    case SB_GETTEXTLENGTHA: return GetPartText(*s, wParam, nullptr);
    case SB_SETPARTS: return SetParts(w, *s, static_cast<int>(wParam), reinterpret_cast<const int*>(lParam));
    case SB_GETPARTS: {
        auto* out = reinterpret_cast<int*>(lParam);
        for (size_t i = 0; out && i < std::min<size_t>(wParam, s->edges.size()); ++i) out[i] = s->edges[i];
        // The full number of parts is returned even if fewer edges were copied, so a null buffer
        // can be used to ask for the count.
        return static_cast<LRESULT>(s->edges.size());
    }
    case SB_SIMPLE: s->simple = wParam != 0; InvalidateRect(w, nullptr, TRUE); return 0;
    case SB_ISSIMPLE: return s->simple;
    // Takes effect the next time the bar is docked, for example on a forwarded WM_SIZE.
    case SB_SETMINHEIGHT: s->minHeight = static_cast<int>(wParam); return 0;
    case SB_GETRECT: {
        if (wParam >= s->parts.size() || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = PartRect(w, *s, wParam);
        return TRUE;
    }
    case WM_SETTEXT:
        s->parts[0].text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        InvalidateRect(w, nullptr, TRUE);
        return DefWindowProcA(w, message, wParam, lParam);
    case WM_SETFONT:
        // The font is borrowed: the bar never deletes it, so it must outlive its use here.
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintStatus(w, *s); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
