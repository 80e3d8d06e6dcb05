// "GasGauge": the progress dialog's bar. A sunken strip filled from the
// left in proportion to its position within its range, with the percentage
// written over it; with range -1 (a phase of unknown length) it shows a
// waiting text whose dots cycle at each paint.
#pragma once

#include "platform/win_types.h"
#include "platform/win_user.h"

inline constexpr char kGasGaugeClass[] = "GasGauge";

// Commands sent to the gauge as WM_COMMAND (command in wparam, value in lparam).
enum GasGaugeCommand : WPARAM {
    kGaugeFilledColor = 100,
    kGaugeEmptyColor = 101,
    kGaugeRange = 102,     // -1: indeterminate
    kGaugePosition = 103,  // clamped to the range; indeterminate: 0 resets the dots, -1 steps them
};
inline constexpr int kGaugeIndeterminate = -1;

ATOM GasGaugeRegisterClass(HINSTANCE instance);
// The gauge's range and position (tests and the progress dialog read them).
int GasGaugeRange(HWND gauge);
int GasGaugePosition(HWND gauge);
// The text the gauge shows now: "n%" or the waiting text with its dots.
void GasGaugeText(HWND gauge, char* buffer, int size);
