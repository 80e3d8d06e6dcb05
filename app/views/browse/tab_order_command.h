// The tab-order commands of the Layout menu: showing the numbered labels of
// design mode, and clearing and adding to the order while they show.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace browse {

inline constexpr UINT kCmdShowTabOrder = 4505, kCmdTabOrderDone = 4547, kCmdTabOrderEnter = 3403;
inline constexpr UINT kCmdClearTabOrder = 4545, kCmdAddToTabOrder = 4546, kCmdButtonInTabOrder = 4618;

// Drops the selection and the design undo record, then hides the tab-order
// display when it shows or shows it. The view's mode after; 0 without a view.
uint16_t ViewToggleTabOrder();

// Empties the chain of the current page; the labels then show no number
// until their objects are clicked in the wanted order. False without a
// layout.
bool ViewClearTabOrder();
// Puts every selected object that is outside the chain back in it (between
// its old neighbours when they still agree, else at the end) and gives it
// its label. The number of objects added.
int ViewAddSelectionToTabOrder();
// With exactly one object selected, a button, takes it out of the chain
// when it is in it and puts it in otherwise. 1 when it ends in the chain,
// 0 when out, -1 when the selection is not one button.
int ViewToggleButtonInTabOrder();

// Show Tab Order switches the display; Done, and Enter while the display
// shows, end it; Clear and Add work while it shows; the button toggle in
// design. False for other commands (Enter outside the display too).
bool ViewTabOrderCommand(UINT id, LRESULT* result);

}  // namespace browse
