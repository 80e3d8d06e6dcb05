// The up-down control: a pair of arrows stepping a position through a
// range, optionally shown in a buddy window's text. A held arrow repeats,
// faster the longer it is held; with UDS_ARROWKEYS the buddy's arrow keys
// step it too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comctl_notify.h"
#include "platform/win_dialogs.h"
#include "window.h"

namespace platform::user {
namespace {

// Steps an integer through a range whose ends may stand in either order, and keeps it in step with
// a buddy window's text. Arrow presses, timer repeats and keys, including those caught in a
// subclassed buddy, meet in StepUpDown. That rereads the buddy, asks the parent through
// UDN_DELTAPOS, applies wrap or clamp, writes the text back and sends a scroll message. UpDownProc
// owns the state and the timer, while SetBuddy manages attachment: the old buddy must be unhooked
// before the new one is recorded and hooked.
struct UpDown {
    int lower = 100, upper = 0;  // the default range runs backwards
    int pos = 0;
    int base = 10;
    HWND buddy = nullptr;
    // Pairs of seconds held and step size. Increment scans them in order, so times should ascend.
    std::vector<UDACCEL> accel{UDACCEL{0, 1}, UDACCEL{2, 5}, UDACCEL{5, 20}};
    bool held = false;
    bool heldUp = false;
    uint64_t heldSince = 0;
};

constexpr UINT_PTR kUpDownRepeatTimer = 1;
// A longer first wait separates a click from a hold; after it, WM_TIMER switches to the shorter
// period, about ten steps a second.
constexpr UINT kUpDownFirstRepeatMs = 400;
constexpr UINT kUpDownRepeatMs = 100;
// A subclassed buddy keeps its own procedure and its up-down in properties.
constexpr const char* kBuddyProcProp = "UpDownBuddyProc";
constexpr const char* kBuddyOwnerProp = "UpDownBuddyOwner";

bool Horizontal(HWND w) { return StyleOf(w) & UDS_HORZ; }

// Hexadecimal is padded to four digits, so 255 becomes 0x00FF. Decimal digits are grouped without
// their sign, which is put back last so that it can't shift the commas: -1234567 becomes
// -1,234,567.
std::string Format(HWND w, const UpDown& u) {
    char buffer[32];
    if (u.base == 16) {
        std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(u.pos) & 0xFFFFFFFFu);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%d", std::abs(u.pos));
    std::string digits = buffer, out;
    bool group = !(StyleOf(w) & UDS_NOTHOUSANDS);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left form whole groups of three: with seven
        // digits, at indexes 1 and 4. Testing i avoids a leading comma for 123.
        if (group && i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return u.pos < 0 ? "-" + out : out;
}

void ShowInBuddy(HWND w, const UpDown& u) {
    if (u.buddy && (StyleOf(w) & UDS_SETBUDDYINT)) SetWindowTextA(u.buddy, Format(w, u).c_str());
}

// Reads the buddy's number into the position; false when it holds none.
bool ReadBuddy(HWND w, UpDown& u) {
    // Without a buddy to mirror, the stored position is already authoritative, which counts as
    // success.
    if (!u.buddy || !(StyleOf(w) & UDS_SETBUDDYINT)) return true;
    char text[64] = {};
    GetWindowTextA(u.buddy, text, sizeof text);
    // Drops the separators that Format inserts, so 1,234 parses as 1234.
    std::string clean;
    for (const char* c = text; *c; ++c)
        if (*c != ',' && *c != ' ') clean += *c;
    if (clean.empty()) return false;
    char* end = nullptr;
    long value = std::strtol(clean.c_str(), &end, u.base == 16 ? 16 : 10);
    // Trailing characters, as in 12a, reject the whole text. Failures here or in the range check
    // below leave the position as it was.
    if (*end) return false;
    int low = std::min(u.lower, u.upper), high = std::max(u.lower, u.upper);
    if (value < low || value > high) return false;
    u.pos = static_cast<int>(value);
    return true;
}

// Orders the limits first, since std::clamp requires it and the default range has lower above
// upper.
int Clamped(const UpDown& u, int value) {
    return std::clamp(value, std::min(u.lower, u.upper), std::max(u.lower, u.upper));
}

// The step for an arrow held `seconds` long: the last acceleration entry
// whose time has come.
int Increment(const UpDown& u, uint64_t seconds) {
    // With the default table, a hold of 0 or 1 seconds steps by 1, 2 to 4 by 5, and 5 or more by
    // 20. The first entry applies even before its own time, and an empty table steps by 1.
    int step = u.accel.empty() ? 1 : static_cast<int>(u.accel[0].nInc);
    for (const UDACCEL& a : u.accel)
        if (a.nSec <= seconds) step = static_cast<int>(a.nInc);
    return step;
}

// One step towards `upper` (up) or `lower` (down), asked of the parent first.
void StepUpDown(HWND w, UpDown& u, bool up, uint64_t heldSeconds = 0) {
    // Picks up a number typed since the last step. The result is ignored: unreadable text means
    // stepping from the stored position.
    ReadBuddy(w, u);
    int delta = Increment(u, heldSeconds);
    // Up means towards upper, which lowers the number in a reversed range: with lower 100 and
    // upper 0, up gives -1 and down gives +1.
    if (up != (u.upper >= u.lower)) delta = -delta;
    NMUPDOWN n{};
    n.iPos = u.pos;
    n.iDelta = delta;
    // A nonzero answer cancels the step, with no scroll message either. The parent may instead
    // change iDelta, which is why it is read back from the structure below.
    if (SendNotify(w, &n.hdr, UDN_DELTAPOS)) return;
    int low = std::min(u.lower, u.upper), high = std::max(u.lower, u.upper);
    int to = u.pos + n.iDelta;
    // Wrapping lands on the opposite end and discards the overshoot: in 0 to 100, 98 plus 5
    // becomes 0. Without UDS_WRAP the clamp stops it at 100.
    if (StyleOf(w) & UDS_WRAP) {
        if (to > high) to = low;
        else if (to < low) to = high;
    }
    to = Clamped(u, to);
    if (to != u.pos) {
        u.pos = to;
        ShowInBuddy(w, u);
    }
    SendMessageA(GetParent(w), Horizontal(w) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(u.pos)),
                 reinterpret_cast<LPARAM>(w));
}

// Sits beside the buddy, taking its width from the buddy's edge.
void Attach(HWND w, UpDown& u) {
    DWORD style = StyleOf(w);
    if (!u.buddy || !(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT))) return;
    RECT b, me;
    GetWindowRect(u.buddy, &b);
    GetWindowRect(w, &me);
    HWND parent = GetParent(u.buddy);
    // SetWindowPos takes a child's position in its parent's coordinates, while GetWindowRect gives
    // screen ones. The control's own rectangle needs no mapping because just its width is used.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
    int width = me.right - me.left;
    if (width <= 0) width = 16;
    // With a buddy from 10 to 110 and a width of 16, the buddy shrinks to 84 and the control
    // starts at 94. Right alignment wins if both styles are set.
    if (style & UDS_ALIGNRIGHT) {
        SetWindowPos(u.buddy, nullptr, b.left, b.top, b.right - b.left - width, b.bottom - b.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(w, nullptr, b.right - width, b.top, width, b.bottom - b.top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(u.buddy, nullptr, b.left + width, b.top, b.right - b.left - width, b.bottom - b.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(w, nullptr, b.left, b.top, width, b.bottom - b.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

bool VerticalUpDown(HWND w) { return !Horizontal(w); }

LRESULT CALLBACK BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<WNDPROC>(GetPropA(buddy, kBuddyProcProp));
    auto w = reinterpret_cast<HWND>(GetPropA(buddy, kBuddyOwnerProp));
    // The buddy can outlive its up-down, so the stored handle is checked before its state is
    // looked up.
    UpDown* u = IsWindow(w) ? ControlState<UpDown>(w) : nullptr;
    // The buddy comparison makes this procedure a plain pass-through once the control has moved to
    // another buddy. Arrow keys along the control's axis are consumed; other keys reach the
    // buddy's own procedure.
    if (message == WM_KEYDOWN && u && u->buddy == buddy) {
        bool up = VerticalUpDown(w) ? wParam == VK_UP : wParam == VK_RIGHT;
        bool down = VerticalUpDown(w) ? wParam == VK_DOWN : wParam == VK_LEFT;
        if (up || down) {
            StepUpDown(w, *u, up);
            return 0;
        }
    }
    // Properties must go before the window does. The original procedure was already read into
    // proc, so this last message can still be forwarded to it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        RemovePropA(buddy, kBuddyProcProp);
        RemovePropA(buddy, kBuddyOwnerProp);
    }
    return proc ? CallWindowProcA(proc, buddy, message, wParam, lParam) : DefWindowProcA(buddy, message, wParam, lParam);
}

// UDS_ARROWKEYS: the buddy's arrow keys step the control.
void HookBuddy(HWND w, HWND buddy) {
    // An existing procedure property means the buddy is already hooked. Hooking again would save
    // BuddyProc as the original, and it would then call itself without end.
    if (!buddy || !(StyleOf(w) & UDS_ARROWKEYS) || GetPropA(buddy, kBuddyProcProp)) return;
    SetPropA(buddy, kBuddyOwnerProp, reinterpret_cast<HANDLE>(w));
    LONG_PTR old = SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
    SetPropA(buddy, kBuddyProcProp, reinterpret_cast<HANDLE>(old));
}

void UnhookBuddy(HWND w, HWND buddy) {
    if (!buddy || !IsWindow(buddy) || reinterpret_cast<HWND>(GetPropA(buddy, kBuddyOwnerProp)) != w) return;
    auto proc = reinterpret_cast<LONG_PTR>(GetPropA(buddy, kBuddyProcProp));
    // Restoring is possible just while BuddyProc is still the outermost procedure. Otherwise the
    // properties stay, because BuddyProc needs them to go on forwarding messages.
    if (GetWindowLongPtrA(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(BuddyProc)) SetWindowLongPtrA(buddy, GWLP_WNDPROC, proc);
    else return;  // subclassed again since: leave the chain alone
    RemovePropA(buddy, kBuddyProcProp);
    RemovePropA(buddy, kBuddyOwnerProp);
}

// The field is set before Attach and ShowInBuddy because both read it. A null buddy detaches: the
// helpers each return without acting on it.
HWND SetBuddy(HWND w, UpDown& u, HWND buddy) {
    HWND old = u.buddy;
    UnhookBuddy(w, old);
    u.buddy = buddy;
    HookBuddy(w, buddy);
    Attach(w, u);
    ShowInBuddy(w, u);
    return old;
}

void PaintUpDown(HWND w, const UpDown& u) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT c, first, second;
    GetClientRect(w, &c);
    first = second = c;
    if (Horizontal(w)) first.right = second.left = (c.left + c.right) / 2;
    else first.bottom = second.top = (c.top + c.bottom) / 2;
    for (RECT* r : {&first, &second}) {
        FillRect(dc, r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, r, EDGE_RAISED, BF_RECT);
    }
    // Arrow marks: a small triangle in each half, its tip towards the
    // half's end (up and left first, then down and right).
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int half = 0; half < 2; ++half) {
        const RECT& r = half ? second : first;
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Three parallel lines of 1, 3 and 5 pixels build the triangle; LineTo leaves out its end
        // point, hence the + 1. The second half counts backwards so that its tip faces the other
        // way.
        for (int i = 0; i < 3; ++i) {
            if (Horizontal(w)) {
                int x = half ? cx + 1 - i : cx - 1 + i;
                MoveToEx(dc, x, cy - i, nullptr);
                LineTo(dc, x, cy + i + 1);
            } else {
                int y = half ? cy + 1 - i : cy - 1 + i;
                MoveToEx(dc, cx - i, y, nullptr);
                LineTo(dc, cx + i + 1, y);
            }
        }
    }
    SelectObject(dc, old);
    (void)u;
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    UpDown* u = TrackState<UpDown>(w, message);
    if (!u) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // The automatic buddy is the sibling just before this control in Z-order.
        if (StyleOf(w) & UDS_AUTOBUDDY) SetBuddy(w, *u, GetWindow(w, GW_HWNDPREV));
        return 0;
    case UDM_SETRANGE:
        // Upper sits in the low word and lower in the high word, both signed 16-bit, whereas
        // UDM_SETRANGE32 passes lower first.
        u->upper = static_cast<SHORT>(LOWORD(lParam));
        u->lower = static_cast<SHORT>(HIWORD(lParam));
        u->pos = Clamped(*u, u->pos);
        return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(u->upper), static_cast<WORD>(u->lower));
    case UDM_SETRANGE32:
        u->lower = static_cast<int>(wParam);
        u->upper = static_cast<int>(lParam);
        u->pos = Clamped(*u, u->pos);
        return 0;
    case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = u->lower;
        if (lParam) *reinterpret_cast<int*>(lParam) = u->upper;
        return 0;
    case UDM_SETPOS: case UDM_SETPOS32: {
        int old = u->pos;
        int value = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam);
        u->pos = Clamped(*u, value);
        ShowInBuddy(w, *u);
        return message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(old)) : old;
    }
    case UDM_GETPOS: {
        bool ok = ReadBuddy(w, *u);
        // A high word of 1 signals that the buddy's text couldn't be used; the low word then holds
        // the last good position.
        return MAKELONG(static_cast<WORD>(u->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        bool ok = ReadBuddy(w, *u);
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = !ok;
        return u->pos;
    }
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(SetBuddy(w, *u, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(u->buddy);
    case UDM_SETBASE: {
        if (wParam != 10 && wParam != 16) return 0;
        int old = u->base;
        u->base = static_cast<int>(wParam);
        ShowInBuddy(w, *u);
        return old;
    }
    case UDM_GETBASE: return u->base;
    case UDM_SETACCEL: {
        auto* list = reinterpret_cast<const UDACCEL*>(lParam);
        if (!wParam || !list) return FALSE;
        // The entries are copied, so the caller's array needn't outlive the call.
        u->accel.assign(list, list + wParam);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* out = reinterpret_cast<UDACCEL*>(lParam);
        // Copies no more than fits the caller's array, but returns the full count, so a call with
        // no room can be used to learn the size.
        for (size_t i = 0; out && i < std::min<size_t>(wParam, u->accel.size()); ++i) out[i] = u->accel[i];
        return static_cast<LRESULT>(u->accel.size());
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        if ((!Horizontal(w) && (wParam == VK_UP || wParam == VK_DOWN)) || (Horizontal(w) && (wParam == VK_LEFT || wParam == VK_RIGHT)))
            StepUpDown(w, *u, wParam == VK_UP || wParam == VK_RIGHT);
        return 0;
    case WM_LBUTTONDOWN: {
        RECT c;
        GetClientRect(w, &c);
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        bool up = Horizontal(w) ? x >= (c.left + c.right) / 2 : y < (c.top + c.bottom) / 2;
        SetCapture(w);
        // The hold is recorded before the first step, because that step calls out to the parent.
        u->held = true;
        u->heldUp = up;
        u->heldSince = Now();
        StepUpDown(w, *u, up);
        // A press whose button is already up (sent by a program) steps once.
        if (GetKeyState(VK_LBUTTON) < 0) SetTimer(w, kUpDownRepeatTimer, kUpDownFirstRepeatMs, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wParam != kUpDownRepeatTimer || !u->held) return 0;
        // Reusing the timer's id replaces the first, longer delay. Rearming before the step means
        // that if the parent's handler ends the hold, its KillTimer isn't undone afterwards.
        SetTimer(w, kUpDownRepeatTimer, kUpDownRepeatMs, nullptr);
        StepUpDown(w, *u, u->heldUp, (Now() - u->heldSince) / 1000);
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture to another window ends the repeat as well, so the arrow doesn't keep
        // stepping without a button release.
        if (u->held) {
            u->held = false;
            KillTimer(w, kUpDownRepeatTimer);
        }
        return 0;
    // Gives the buddy its own procedure back while this window's handle and state still exist.
    case WM_DESTROY: UnhookBuddy(w, u->buddy); return 0;
    case WM_LBUTTONUP:
        if (!u->held) return 0;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler then
        // finds nothing left to stop.
        u->held = false;
        KillTimer(w, kUpDownRepeatTimer);
        if (GetCapture() == w) ReleaseCapture();
        SendMessageA(GetParent(w), Horizontal(w) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(u->pos)),
                     reinterpret_cast<LPARAM>(w));
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintUpDown(w, *u); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
