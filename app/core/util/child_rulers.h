// The rulers a document window may show: the vertical ruler (id 20) down
// its left edge and the horizontal one (id 21) across its top, below the
// view tab bar. The views make and place them; the window leaves room for
// them when it lays its view pane out.
#pragma once

#include "platform/win_types.h"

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

}  // namespace app
