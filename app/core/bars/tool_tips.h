// The tool bar's tips: the program tracks the pointer over the bar itself
// with one timer of the bar window. After a rest of 600 ms on a button (or
// 200 ms after a click or key) tips are active: the button's name shows in
// a bubble under the pointer and, for bars with fly-by help, its prompt in
// the status bar; moving to another button shows its tip after 50 ms.
#pragma once

#include <functional>

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace app {

class ASmartButtBar;

inline constexpr UINT_PTR kToolTipTimer = 0xE000;
inline constexpr DWORD kBarStyleToolTips = 0x0010;
inline constexpr DWORD kBarStyleFlyBy = 0x0020;

// What the pointer is over, for the bar: 0 a button (its id in `hit`), -1
// no button, -2 not over the bar, -3 a capture in the bar's application
// window, -4 that window is not in front, -5 it is disabled, -6 the focus
// is in the bar.
int ToolTipPointerCheck(ASmartButtBar& bar, POINT screen, int* hit);

// Runs for every message the bar pre-translates (and for its timer) with
// the message's screen point.
void ToolTipTrack(ASmartButtBar& bar, UINT message, POINT screen);
void ToolTipCancel(ASmartButtBar& bar, bool resetStatus, bool stopTimer);
void ToolTipShow(ASmartButtBar& bar, POINT screen, int hit);

// The tracker's state, for tests.
struct ToolTipState {
    int lastHit = -1;
    ASmartButtBar* lastBar = nullptr;
    bool tipsActive = false;
    bool statusShown = false;
    bool bubbleShown = false;
    POINT lastPoint{-1, -1};
};
ToolTipState& ToolTipTracker();

// The timer the tracker sets and kills; tests replace it with a fake clock
// (null functions give the window system's timer back).
void SetToolTipTimer(std::function<void(HWND, UINT ms)> start, std::function<void(HWND)> stop);

}  // namespace app
