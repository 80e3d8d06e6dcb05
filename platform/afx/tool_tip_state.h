// The shared tooltip control's lifetime, tied to the window that owns it.
#pragma once

#include "platform/win_types.h"

namespace afx_internal {
void DestroyToolTips();
// A window is going: drops the tooltip control it owns, or its last tool.
void ToolTipOwnerGone(HWND window);
}  // namespace afx_internal
