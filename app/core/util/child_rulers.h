// The rulers a document window may show: the vertical ruler (id 20) down
// its left edge and the horizontal one (id 21) across its top, below the
// view tab bar. The views make and place them; the window leaves room for
// them when it lays its view pane out.
#pragma once

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace app {

inline constexpr int kRulerDownId = 20;
inline constexpr int kRulerAcrossId = 21;

struct ChildRulerHooks {
    // Places the rulers in the window's client area; null: nothing shows them.
    void (*layout)(HWND child) = nullptr;
};
inline ChildRulerHooks& ChildRulers() {
    static ChildRulerHooks hooks;
    return hooks;
}

// Places the rulers (through the hook) and gives the room they take: the
// width on the left (cx) and the height at the top (cy); 0 for a ruler
// that is not shown.
inline SIZE ChildRulersPlace(HWND child) {
    if (ChildRulers().layout) ChildRulers().layout(child);
    SIZE room{0, 0};
    RECT r{};
    if (HWND across = ::GetDlgItem(child, kRulerAcrossId); across && ::IsWindowVisible(across)) {
        ::GetWindowRect(across, &r);
        room.cy = r.bottom - r.top;
    }
    if (HWND down = ::GetDlgItem(child, kRulerDownId); down && ::IsWindowVisible(down)) {
        ::GetWindowRect(down, &r);
        room.cx = r.right - r.left;
    }
    return room;
}

}  // namespace app
