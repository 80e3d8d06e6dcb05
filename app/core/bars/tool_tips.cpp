/*
 * Decides when a button's tip appears and goes, from the messages and screen points handed to
 * ToolTipTrack. ToolTipPointerCheck sorts the pointer's situation into a code, and that code
 * chooses between cancelling, restarting the timer and showing. One state is shared between the
 * bars, so it records the last bar along with the last hit. ToolTipShow runs ToolTipCancel before
 * it shows anything new, and rest is recognised by a timer message at the same point as the
 * message before.
 */
#include "tool_tips.h"

#include <cstring>
#include <memory>

#include "bubble_help.h"
#include "platform/win_commctrl.h"
#include "platform/win_system.h"
#include "preferences.h"
#include "smart_butt_bar.h"

namespace app {

namespace {

constexpr UINT kRestMs = 600, kAfterInputMs = 200, kRecheckMs = 200, kNextButtonMs = 50;
constexpr int kFindRequest = 4401, kFindRequestButton = 4435;
constexpr int kBubbleLift = 18;
constexpr size_t kTipTextMax = 80;

struct TipTimer {
    std::function<void(HWND, UINT)> start;
    std::function<void(HWND)> stop;
};

// Empty functions mean the window system's timer; StartTimer and StopTimer test their own function
// separately, so a fake clock should supply both.
TipTimer& Timer() {
    static TipTimer timer;
    return timer;
}

// Setting a timer id that already runs on the window replaces it, so a new delay does not add a
// second timer.
void StartTimer(ASmartButtBar& bar, UINT ms) {
    if (Timer().start) Timer().start(bar.m_hWnd, ms);
    else ::SetTimer(bar.m_hWnd, kToolTipTimer, ms, nullptr);
}

void StopTimer(ASmartButtBar& bar) {
    if (Timer().stop) Timer().stop(bar.m_hWnd);
    else ::KillTimer(bar.m_hWnd, kToolTipTimer);
}

// The bar's application window: up through parents and owners (a floating
// bar's frame is owned by the main frame).
HWND TopLevelOf(HWND window) {
    // top trails one step behind up: the climb ends when up is null, and top then holds the last
    // real window.
    HWND top = window;
    for (HWND up = window; up; up = (::GetWindowLongA(up, GWL_STYLE) & WS_CHILD) ? ::GetParent(up) : ::GetWindow(up, GW_OWNER))
        top = up;
    return top;
}

bool InBar(HWND bar, HWND window) { return window && (window == bar || ::IsChild(bar, window)); }

int ToolHit(ASmartButtBar& bar, POINT screen) {
    POINT client = screen;
    ::ScreenToClient(bar.m_hWnd, &client);
    return static_cast<int>(bar.OnToolHitTest(CPoint(client), nullptr));
}

bool IsInputMessage(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP: return true;
    default: return message >= WM_KEYFIRST && message <= WM_KEYLAST;
    }
}

bool SamePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

}  // namespace

ToolTipState& ToolTipTracker() {
    static ToolTipState state;
    return state;
}

void SetToolTipTimer(std::function<void(HWND, UINT)> start, std::function<void(HWND)> stop) {
    Timer() = TipTimer{std::move(start), std::move(stop)};
}

// The first reason that applies wins: with the focus in the bar the answer is -6 even if the
// pointer is elsewhere. *hit stays -1 unless the result is 0.
int ToolTipPointerCheck(ASmartButtBar& bar, POINT screen, int* hit) {
    *hit = -1;
    HWND top = TopLevelOf(bar.m_hWnd);
    // With a modal dialog in front, the foreground window is the last active popup, so this test
    // passes and the disabled window is reported as -5 below.
    if (::GetForegroundWindow() != ::GetLastActivePopup(top)) return -4;
    if (!::IsWindowEnabled(top)) return -5;
    if (HWND capture = ::GetCapture(); capture && TopLevelOf(capture) == top) return -3;
    if (InBar(bar.m_hWnd, ::GetFocus())) return -6;
    if (!InBar(bar.m_hWnd, ::WindowFromPoint(screen))) return -2;
    *hit = ToolHit(bar, screen);
    return *hit == -1 ? -1 : 0;
}

void ToolTipCancel(ASmartButtBar& bar, bool resetStatus, bool stopTimer) {
    ToolTipState& s = ToolTipTracker();
    // Tested and cleared together, so repeated cancels send the idle prompt once.
    if (resetStatus && s.statusShown) {
        s.statusShown = false;
        if (CWnd* owner = bar.CommandOwner()) owner->SendMessage(kMsgSetMessageString, kIdlePromptString, 0);
    }
    if (stopTimer) {
        StopTimer(bar);
        s.tipsActive = false;
    }
    // Bubble, not EnsureBubble: cancelling must not create a binding.
    if (BubbleHelpBinding* bubble = bar.Bubble()) bubble->End();
    s.bubbleShown = false;
}

void ToolTipShow(ASmartButtBar& bar, POINT screen, int hit) {
    ToolTipState& s = ToolTipTracker();
    // The 200 ms re-check comes through here again and again; the return keeps the standing tip
    // from flickering and its prompt from being sent twice.
    if (hit == s.lastHit && &bar == s.lastBar) return;
    ToolTipCancel(bar, false, false);
    // Follows the bar's style, not the screen: it is set even if the text turns out empty or the
    // preference is off.
    if (bar.GetBarStyle() & kBarStyleToolTips) s.bubbleShown = true;
    s.lastHit = hit;
    s.lastBar = &bar;
    if (s.bubbleShown) {
        // The text comes from the bar's own tip request.
        NMTTDISPINFOA request{};
        request.hdr.hwndFrom = bar.m_hWnd;
        request.hdr.idFrom = static_cast<UINT_PTR>(hit);
        request.hdr.code = static_cast<UINT>(TTN_NEEDTEXTA);
        // The bar may fill szText or point lpszText at a text of its own; both ways are read
        // below.
        request.lpszText = request.szText;
        bar.SendMessage(WM_NOTIFY, static_cast<WPARAM>(hit), reinterpret_cast<LPARAM>(&request));
        const char* text = request.lpszText ? request.lpszText : request.szText;
        if (text[0] != '\0' && std::strlen(text) <= kTipTextMax) {
            ToolHit(bar, screen);
            // With a menu height of 20 and the pointer at y = 100 this gives 100 + 25 = 125; less
            // the lift of 18, the bubble is placed 7 pixels below the pointer.
            POINT at{screen.x, screen.y + ::GetSystemMetrics(SM_CYMENU) * 5 / 4};
            ::ScreenToClient(bar.m_hWnd, &at);
            at.y -= kBubbleLift;
            if (GetPreference(kPrefBubbles, 1)) bar.EnsureBubble().Call(text, at.x, at.y);
        }
    }
    if (bar.GetBarStyle() & kBarStyleFlyBy) {
        if (CWnd* owner = bar.CommandOwner()) owner->SendMessage(kMsgSetMessageString, static_cast<WPARAM>(hit), 0);
        s.statusShown = true;
    }
}

void ToolTipTrack(ASmartButtBar& bar, UINT message, POINT screen) {
    ToolTipState& s = ToolTipTracker();
    if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE || message == WM_TIMER) {
        int hit = -1;
        const int check = ToolTipPointerCheck(bar, screen, &hit);
        if (hit == kFindRequestButton) hit = kFindRequest;
        switch (check) {
        case -6: case -4: case -2:
            ToolTipCancel(bar, true, true);
            s.lastHit = -1;
            s.lastBar = nullptr;
            break;
        case -5: case -3:
            // The timer and the prompt are left alone, so tips can go on once the capture ends or
            // the window is enabled.
            ToolTipCancel(bar, false, false);
            s.lastHit = ToolHit(bar, screen);
            if (s.lastHit == -1) s.lastBar = nullptr;
            break;
        case -1:
            // Active tips stay active over a gap between buttons, so the next button still gets
            // its tip after 50 ms.
            ToolTipCancel(bar, true, !s.tipsActive);
            s.lastHit = -1;
            s.lastBar = nullptr;
            break;
        default:
            if (s.tipsActive) {
                if (message == WM_TIMER && SamePoint(screen, s.lastPoint)) {
                    StartTimer(bar, kRecheckMs);
                    ToolTipShow(bar, screen, hit);
                } else if (hit != s.lastHit) {
                    ToolTipCancel(bar, false, true);
                    // The cancel above stopped the timer and cleared this flag with it, so it has
                    // to be set again.
                    s.tipsActive = true;
                    StartTimer(bar, kNextButtonMs);
                }
            } else if (!SamePoint(screen, s.lastPoint)) {
                // Each move to a new point starts the 600 ms afresh; a repeated move at the same
                // point does not.
                ToolTipCancel(bar, false, true);
                StartTimer(bar, kRestMs);
            }
            break;
        }
    } else if (IsInputMessage(message)) {
        ToolTipCancel(bar, true, true);
        // Noting the hit makes ToolTipShow return early if the timer finds the same hit again.
        s.lastHit = ToolHit(bar, screen);
        s.lastBar = s.lastHit != -1 ? &bar : nullptr;
        int hit = -1;
        const int check = ToolTipPointerCheck(bar, screen, &hit);
        if (check != -2 && check != -4 && check != -6) {
            StartTimer(bar, kAfterInputMs);
            s.tipsActive = true;
        }
    }
    // Written last, because the branches above compare the new point with the old one.
    s.lastPoint = screen;
}

}  // namespace app
