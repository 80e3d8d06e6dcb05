// The format-options window of the Propbox's format panel: the time
// separator and suffixes, or the pattern text, edited in a small modal
// window whose changes go straight to the panel (Cancel puts back what the
// panel had when the window opened).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace pbx {

// Property of the text family holding the format panel's format choice.
inline constexpr uint16_t kPropFormatChoice = 297;
// Private message: answers the panel's kind radio + 1000.
inline constexpr UINT kMsgFormatOptionsKind = 1997;
// Main-frame command posted by the window's button 11.
inline constexpr int kCmdFormatOptionsHelp = 2007;

// Runs the window over `panel` (the hosted display-format dialog); the
// dialog kit's result, -1 without a panel.
INT_PTR PbxRunFormatOptions(HWND panel);
INT_PTR CALLBACK PbxFormatOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pbx
