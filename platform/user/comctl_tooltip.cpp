// Tooltips: a pop-up that shows a tool's text once the mouse has rested on
// the tool for the initial delay, and hides it after the auto-pop delay.
// Mouse messages reach it through TTM_RELAYEVENT, or by subclassing the
// tool's window (TTF_SUBCLASS). Timers follow the message clock.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comctl_notify.h"
#include "platform/win_resources.h"

namespace platform::user {
namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
// Names of the window properties that hold the tip window and the previous window procedure. They
// sit on the tool's window because RelayProc gets nothing but that handle to find them by.
constexpr const char* kRelayTip = "PlatformTooltipRelayTip";
constexpr const char* kRelayProc = "PlatformTooltipRelayProc";

// One registered tool. window and id together identify it. text is our own copy, and with callback
// set it is empty and the text is asked for when the tip is due.
struct Tool {
    UINT flags = 0;
    HWND window = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE module = nullptr;
    std::string text;
    bool callback = false;
    LPARAM param = 0;
};

// candidate and shown are indexes into tools, -1 for none, and ForgetTip must keep them right.
// They differ on purpose: when a tip times out, shown is cleared but candidate stays, so the tip
// does not come back until the mouse has left the tool.
struct Tips {
    std::vector<Tool> tools;
    bool active = true;
    int initial = 500, autopop = 5000, reshow = 100;
    COLORREF back = RGB(255, 255, 225), fore = RGB(0, 0, 0);
    // Not above zero means a single line; a positive width wraps the text.
    int maxWidth = -1;
    int candidate = -1;  // the tool under the mouse
    int shown = -1;      // the tool whose tip is showing
    // A copy of the text on display, which PaintTip draws without asking the tool again.
    std::string showing;
    HFONT font = nullptr;
};

// Resolves the three forms a text can take: the callback marker or null gives an empty string, a
// small value is a string resource of the module, and the rest is a plain pointer. A resource that
// cannot be loaded leaves the zeroed buffer, so it is empty too.
std::string TipTextOf(HINSTANCE module, LPCSTR text) {
    if (!text || text == LPSTR_TEXTCALLBACKA) return "";
    if (IS_INTRESOURCE(text)) {
        char buffer[512] = {};
        LoadStringA(module, static_cast<UINT>(reinterpret_cast<uintptr_t>(text)), buffer, sizeof buffer);
        return buffer;
    }
    return text;
}

void Store(Tool& tool, const TOOLINFOA* in) {
    tool.flags = in->uFlags;
    tool.window = in->hwnd;
    tool.id = in->uId;
    tool.rect = in->rect;
    tool.module = in->hinst;
    tool.callback = in->lpszText == LPSTR_TEXTCALLBACKA;
    tool.text = TipTextOf(in->hinst, in->lpszText);
    // Callers may pass the shorter structure that ends before lParam; it must not be read past its
    // size.
    if (in->cbSize > offsetof(TOOLINFOA, lParam)) tool.param = in->lParam;
}

// The reverse of Store. The caller sets cbSize and, if it wants the text, a buffer in lpszText
// that is large enough for it.
void FillTip(const Tool& tool, TOOLINFOA* out) {
    out->uFlags = tool.flags;
    out->hwnd = tool.window;
    out->uId = tool.id;
    out->rect = tool.rect;
    out->hinst = tool.module;
    if (tool.callback) out->lpszText = LPSTR_TEXTCALLBACKA;
    else if (out->lpszText && out->lpszText != LPSTR_TEXTCALLBACKA) std::strcpy(out->lpszText, tool.text.c_str());
    if (out->cbSize > offsetof(TOOLINFOA, lParam)) out->lParam = tool.param;
}

int FindTip(const Tips& t, HWND window, UINT_PTR id) {
    for (size_t i = 0; i < t.tools.size(); ++i)
        if (t.tools[i].window == window && t.tools[i].id == id) return static_cast<int>(i);
    return -1;
}

// With TTF_IDISHWND the id is the tool's own window handle, and window is the one that gets the
// notifications.
HWND ToolWindow(const Tool& tool) {
    return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.window;
}

// The tool under a point given in `from`'s client coordinates.
int ToolAt(const Tips& t, HWND from, POINT p) {
    for (size_t i = 0; i < t.tools.size(); ++i) {
        const Tool& tool = t.tools[i];
        if (tool.flags & TTF_IDISHWND) {
            // Such a tool covers its whole window, so the handle decides and the rectangle is not
            // used.
            if (reinterpret_cast<HWND>(tool.id) == from) return static_cast<int>(i);
            continue;
        }
        POINT q = p;
        // The rectangle is in the tool window's client coordinates, while the point may come from
        // another window.
        if (from != tool.window) MapWindowPoints(from, tool.window, &q, 1);
        if (PtInRect(&tool.rect, q)) return static_cast<int>(i);
    }
    return -1;
}

// The relay installed by TTF_SUBCLASS: mouse messages go to the tooltip.
LRESULT CALLBACK RelayProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the clean-up below, so the last message still reaches the previous procedure
    // after its property is gone.
    auto proc = reinterpret_cast<WNDPROC>(GetPropA(w, kRelayProc));
    HWND tip = static_cast<HWND>(GetPropA(w, kRelayTip));
    if (tip && message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
        MSG m{};
        m.hwnd = w;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    if (message == WM_NCDESTROY) {
        RemovePropA(w, kRelayTip);
        RemovePropA(w, kRelayProc);
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    }
    return proc ? CallWindowProcA(proc, w, message, wParam, lParam) : DefWindowProcA(w, message, wParam, lParam);
}

// A window that already has the relay is left alone. Doing it twice would save RelayProc as its
// own predecessor, and it would then call itself without end.
void Subclass(HWND tip, HWND target) {
    if (!target || GetPropA(target, kRelayProc)) return;
    LONG_PTR old = GetWindowLongPtrA(target, GWLP_WNDPROC);
    // Both properties must be in place before the procedure is switched, since RelayProc looks
    // them up on its first message.
    SetPropA(target, kRelayProc, reinterpret_cast<HANDLE>(old));
    SetPropA(target, kRelayTip, tip);
    SetWindowLongPtrA(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RelayProc));
}

void Unsubclass(HWND tip, HWND target) {
    if (!target || GetPropA(target, kRelayTip) != tip) return;
    // If someone else has subclassed the window since, putting the old procedure back would cut
    // theirs out, so the relay stays in the chain.
    if (GetWindowLongPtrA(target, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(RelayProc)) return;
    // The procedure goes back first, while the property that holds it still exists.
    SetWindowLongPtrA(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropA(target, kRelayProc)));
    RemovePropA(target, kRelayProc);
    RemovePropA(target, kRelayTip);
}

void Hide(HWND w, Tips& t) {
    KillTimer(w, kPopTimer);
    if (t.shown < 0) return;
    const Tool& tool = t.tools[static_cast<size_t>(t.shown)];
    // Cleared before the window is hidden and the tool told, so a second Hide that arrives
    // meanwhile returns at once.
    t.shown = -1;
    ShowWindow(w, SW_HIDE);
    NMHDR n{};
    SendNotify(w, &n, TTN_POP, tool.window);
}

// The text to show: stored, or asked of the tool's window.
std::string TipText(HWND w, Tips& t, size_t index) {
    Tool& tool = t.tools[index];
    if (!tool.callback) return tool.text;
    NMTTDISPINFOA info{};
    info.lParam = tool.param;
    info.uFlags = tool.flags;
    info.hdr.hwndFrom = w;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFOA;
    SendMessageA(tool.window, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    // The answer may be a pointer or resource in lpszText, or text written into szText. That array
    // need not end in a zero when full, hence the bounded length.
    std::string text = info.lpszText ? TipTextOf(info.hinst, info.lpszText) : std::string(info.szText, strnlen(info.szText, sizeof info.szText));
    // The tool's window asks for its answer to be kept, so it will not be asked again.
    if (info.uFlags & TTF_DI_SETITEM) {
        tool.callback = false;
        tool.text = text;
    }
    return text;
}

// Window size for a text: its extent plus 4 pixels on each side and 3 above and below, the same
// margins PaintTip takes off. A text of 60 by 13 needs 68 by 19. The format flags must match those
// in PaintTip too, or the lines would break differently.
SIZE MeasureTip(HWND w, const Tips& t, const std::string& text) {
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, t.font ? reinterpret_cast<HGDIOBJ>(t.font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT r{0, 0, t.maxWidth > 0 ? t.maxWidth : 10000, 0};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (t.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return SIZE{r.right - r.left + 8, r.bottom - r.top + 6};
}

void ShowTip(HWND w, Tips& t, size_t index, POINT at) {
    std::string text = TipText(w, t, index);
    // A tool without text shows nothing, and no notification is sent.
    if (text.empty()) return;
    t.showing = text;
    // Set before TTN_SHOW so that a handler asking for the current tool gets this one.
    t.shown = static_cast<int>(index);
    const Tool& tool = t.tools[index];
    NMHDR n{};
    SendNotify(w, &n, TTN_SHOW, tool.window);
    SIZE size = MeasureTip(w, t, text);
    SetWindowPos(w, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(w, nullptr, TRUE);
    // A tracked tip stays up until its owner takes it down, so it gets no auto-pop timer.
    if (!(tool.flags & TTF_TRACK)) SetTimer(w, kPopTimer, static_cast<UINT>(t.autopop), nullptr);
}

// Follows the mouse through the relayed messages: entering a tool starts the show timer, leaving
// it or using a button takes the tip down.
void Relay(HWND w, Tips& t, const MSG& m) {
    if (!t.active) return;
    switch (m.message) {
    case WM_MOUSEMOVE: {
        int hit = ToolAt(t, m.hwnd, POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
        // Moves within one tool change nothing, so the delay runs from entering the tool and is
        // not restarted.
        if (hit == t.candidate) return;
        // Read before Hide clears it. From a tool whose tip was up, the next one follows after the
        // reshow delay, 100 instead of 500 by default.
        bool wasShowing = t.shown >= 0;
        Hide(w, t);
        t.candidate = hit;
        KillTimer(w, kShowTimer);
        if (hit >= 0) SetTimer(w, kShowTimer, static_cast<UINT>(wasShowing ? t.reshow : t.initial), nullptr);
        return;
    }
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // The candidate is kept, so after a click the tip stays away until the mouse reaches a
        // different tool.
        KillTimer(w, kShowTimer);
        Hide(w, t);
        return;
    default: return;
    }
}

void ForgetTip(HWND w, Tips& t, int index) {
    // Must come before the erase, because Hide still reads the tool through its index.
    if (index == t.shown) Hide(w, t);
    if (index == t.candidate) {
        KillTimer(w, kShowTimer);
        t.candidate = -1;
    }
    // A copy, since the flags and window are needed after the entry is gone.
    const Tool tool = t.tools[static_cast<size_t>(index)];
    t.tools.erase(t.tools.begin() + index);
    // Indexes behind the removed tool move down: with tool 1 removed, a candidate of 3 becomes 2.
    if (t.candidate > index) --t.candidate;
    if (t.shown > index) --t.shown;
    if (tool.flags & TTF_SUBCLASS) {
        HWND target = ToolWindow(tool);
        // Several tools can share one subclassed window, so the relay is removed with the last of
        // them.
        bool stillUsed = std::any_of(t.tools.begin(), t.tools.end(),
                                     [&](const Tool& o) { return (o.flags & TTF_SUBCLASS) && ToolWindow(o) == target; });
        if (!stillUsed) Unsubclass(w, target);
    }
}

void PaintTip(HWND w, const Tips& t) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT c;
    GetClientRect(w, &c);
    HBRUSH back = CreateSolidBrush(t.back);
    FillRect(dc, &c, back);
    DeleteObject(back);
    FrameRect(dc, &c, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HGDIOBJ old = SelectObject(dc, t.font ? reinterpret_cast<HGDIOBJ>(t.font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, t.fore);
    InflateRect(&c, -4, -3);
    DrawTextA(dc, t.showing.c_str(), -1, &c, DT_NOPREFIX | (t.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

// The setting behind a TTDT_ code, or null for other codes, TTDT_AUTOMATIC included; that one is
// handled by its caller.
int* Delay(Tips& t, WPARAM which) {
    switch (which) {
    case TTDT_RESHOW: return &t.reshow;
    case TTDT_AUTOPOP: return &t.autopop;
    case TTDT_INITIAL: return &t.initial;
    default: return nullptr;
    }
}

}  // namespace

LRESULT CALLBACK TooltipProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Tips* t = TrackState<Tips>(w, message);
    if (!t) return DefWindowProcA(w, message, wParam, lParam);
    // Meaningful just for the messages that pass a TOOLINFOA; in the others lParam is something
    // else and info must not be touched.
    auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
    switch (message) {
    case WM_NCCREATE:
        // Always a pop-up, whatever the caller asked for.
        SetWindowLongA(w, GWL_STYLE, static_cast<LONG>((StyleOf(w) & ~WS_CHILD) | WS_POPUP));
        // Keeps the tip from taking the activation away from the window the user works in.
        SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
        return DefWindowProcA(w, message, wParam, lParam);
    // Removing the tools one by one also takes the relay off their windows. Going from the end
    // means no index has to be moved.
    case WM_DESTROY:
        while (!t->tools.empty()) ForgetTip(w, *t, static_cast<int>(t->tools.size()) - 1);
        return 0;
    case TTM_ACTIVATE:
        t->active = wParam != 0;
        if (!t->active) {
            KillTimer(w, kShowTimer);
            Hide(w, *t);
            // Otherwise the first move after switching on again would find its tool unchanged and
            // start no timer.
            t->candidate = -1;
        }
        return 0;
    case TTM_ADDTOOLA: {
        if (!info) return FALSE;
        Tool tool;
        Store(tool, info);
        if (tool.flags & TTF_SUBCLASS) Subclass(w, ToolWindow(tool));
        // No check for an existing tool with the same window and id, so callers must delete the
        // old one first.
        t->tools.push_back(tool);
        return TRUE;
    }
    case TTM_DELTOOLA: {
        int i = info ? FindTip(*t, info->hwnd, info->uId) : -1;
        if (i >= 0) ForgetTip(w, *t, i);
        return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(t->tools.size());
    case TTM_GETTOOLINFOA: {
        int i = info ? FindTip(*t, info->hwnd, info->uId) : -1;
        if (i < 0) return FALSE;
        FillTip(t->tools[static_cast<size_t>(i)], info);
        return TRUE;
    }
    case TTM_SETTOOLINFOA: {
        int i = info ? FindTip(*t, info->hwnd, info->uId) : -1;
        if (i >= 0) Store(t->tools[static_cast<size_t>(i)], info);
        return 0;
    }
    case TTM_ENUMTOOLSA:
        if (!info || wParam >= t->tools.size()) return FALSE;
        FillTip(t->tools[wParam], info);
        return TRUE;
    case TTM_GETCURRENTTOOLA:
        if (t->shown < 0) return FALSE;
        if (info) FillTip(t->tools[static_cast<size_t>(t->shown)], info);
        return TRUE;
    case TTM_NEWTOOLRECTA: {
        int i = info ? FindTip(*t, info->hwnd, info->uId) : -1;
        if (i >= 0) t->tools[static_cast<size_t>(i)].rect = info->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXTA: {
        int i = info ? FindTip(*t, info->hwnd, info->uId) : -1;
        if (i < 0) return 0;
        Tool& tool = t->tools[static_cast<size_t>(i)];
        tool.callback = info->lpszText == LPSTR_TEXTCALLBACKA;
        tool.text = TipTextOf(info->hinst, info->lpszText);
        // The visible text is a separate copy and has to be replaced as well.
        if (i == t->shown) {
            t->showing = tool.text;
            InvalidateRect(w, nullptr, TRUE);
        }
        return 0;
    }
    case TTM_GETTEXTA: {
        int i = info ? FindTip(*t, info->hwnd, info->uId) : -1;
        if (i < 0 || !info->lpszText) return 0;
        const std::string& text = t->tools[static_cast<size_t>(i)].text;
        // wParam is the buffer size with the closing zero; 0 means the caller vouches for enough
        // room. A size of 4 turns "Ready" into "Rea".
        size_t room = wParam ? wParam : text.size() + 1;
        size_t n = std::min(text.size(), room - 1);
        std::memcpy(info->lpszText, text.data(), n);
        info->lpszText[n] = 0;
        return 0;
    }
    case TTM_HITTESTA: {
        auto* hit = reinterpret_cast<TTHITTESTINFOA*>(lParam);
        if (!hit) return FALSE;
        int i = ToolAt(*t, hit->hwnd, hit->pt);
        if (i < 0) return FALSE;
        hit->ti.cbSize = sizeof(TOOLINFOA);
        // Keeps FillTip from copying the text into a pointer the caller never set; the size above
        // lets it fill in lParam.
        hit->ti.lpszText = nullptr;
        FillTip(t->tools[static_cast<size_t>(i)], &hit->ti);
        return TRUE;
    }
    case TTM_RELAYEVENT:
        if (lParam) Relay(w, *t, *reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_TRACKACTIVATE: {
        int i = info ? FindTip(*t, info->hwnd, info->uId) : -1;
        if (!wParam) {
            if (i >= 0 && i == t->shown) Hide(w, *t);
            return 0;
        }
        if (i >= 0) {
            RECT r;
            GetWindowRect(w, &r);
            // A tracked tip appears where its window already is, which TTM_TRACKPOSITION decides.
            ShowTip(w, *t, static_cast<size_t>(i), POINT{r.left, r.top});
        }
        return 0;
    }
    case TTM_TRACKPOSITION:
        // The coordinates are read as signed because screens to the left of or above the main one
        // have negative positions.
        SetWindowPos(w, nullptr, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    case TTM_SETDELAYTIME: {
        int value = static_cast<SHORT>(LOWORD(lParam));
        if (wParam == TTDT_AUTOMATIC) {
            // A negative value restores the defaults: 500 gives an auto-pop of 5000 and a reshow
            // of 100.
            if (value < 0) value = 500;
            t->initial = value;
            t->autopop = value * 10;
            t->reshow = value / 5;
        } else if (int* d = Delay(*t, wParam)) {
            *d = value >= 0 ? value : (wParam == TTDT_INITIAL ? 500 : wParam == TTDT_AUTOPOP ? 5000 : 100);
        }
        return 0;
    }
    case TTM_GETDELAYTIME: { int* d = Delay(*t, wParam); return d ? *d : 0; }
    case TTM_SETTIPBKCOLOR: t->back = static_cast<COLORREF>(wParam); return 0;
    case TTM_SETTIPTEXTCOLOR: t->fore = static_cast<COLORREF>(wParam); return 0;
    case TTM_GETTIPBKCOLOR: return t->back;
    case TTM_GETTIPTEXTCOLOR: return t->fore;
    case TTM_SETMAXTIPWIDTH: { int old = t->maxWidth; t->maxWidth = static_cast<int>(lParam); return old; }
    case TTM_GETMAXTIPWIDTH: return t->maxWidth;
    case TTM_POP: Hide(w, *t); return 0;
    case TTM_UPDATE: InvalidateRect(w, nullptr, TRUE); return 0;
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // Window timers repeat until they are killed, and this one should fire once.
            KillTimer(w, kShowTimer);
            if (t->candidate >= 0 && t->active) {
                POINT at{};
                GetCursorPos(&at);
                // Placed 20 pixels lower so that the pointer does not cover the text.
                ShowTip(w, *t, static_cast<size_t>(t->candidate), POINT{at.x, at.y + 20});
            }
        } else if (wParam == kPopTimer) {
            Hide(w, *t);
        }
        return 0;
    // Mouse input passes through to the window below, so a tip under the pointer does not take the
    // moves away from its tool.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_SETFONT: t->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    // PaintTip fills the whole client area, so erasing first would just add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintTip(w, *t); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
