// The tab-order display of design mode switched from the Layout menu.
#pragma once

#include "platform/win_types.h"

namespace browse {

inline constexpr UINT kCmdShowTabOrder = 4505, kCmdTabOrderDone = 4547, kCmdTabOrderEnter = 3403;

// Drops the selection and the design undo record, then hides the tab-order
// display when it shows or shows it. The view's mode after; 0 without a view.
uint16_t ViewToggleTabOrder();

// Show Tab Order switches the display; Done, and Enter while the display
// shows, end it. False for other commands (Enter outside the display too).
bool ViewTabOrderCommand(UINT id, LRESULT* result);

}  // namespace browse
