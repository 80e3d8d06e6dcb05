// The display-format dialog (template 32724): one procedure for the modal
// dialog and the Propbox's format panel.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace pbx {

// One run of the dialog; the host owns it.
struct FormatDialogState {
    HWND dialog = nullptr;
    uint8_t* format = nullptr;  // the display format edited (room for a whole one), in and out
    uint16_t kindMask = 0;      // in: the value types to suit; out: those the built format suits
    bool modal = true;          // false: the Propbox panel, which OK and Cancel only hide
    int initialising = 0;
    bool echoing = false;  // 152 is being set from the active combo
    // The panel's host: told of every format built (OK, Apply, a typed pattern).
    void (*applied)(FormatDialogState& state) = nullptr;
};

// The window property of the dialog holding its state.
inline constexpr char kFormatStateProperty[] = "VlmFormatDialogState";

// Runs the dialog on `format` (in and out) for the value types of *kindMask
// (in and out); IDOK when OK ended it, IDCANCEL (format unchanged) or -1.
INT_PTR FmtDialogRun(uint8_t* format, uint16_t* kindMask);
INT_PTR CALLBACK FmtDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Which locale format 133's chosen pattern equals: 1 short date, 2 long date,
// 3 time, 0 none (also stored through `kind`).
int FmtLocaleFormatKind(uint16_t* kind, HWND patternCombo);

// Hands the dialog to the dialog kit as its display-format dialog.
void FmtInstallFormatDialog();

}  // namespace pbx
