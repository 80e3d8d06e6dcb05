// The country lists of the display-format dialog (its list of named number
// formats and the combo of their format texts) and the decimal separator of
// the named format chosen there.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace pbx {

// Controls of the display-format dialog: the countries' names and their
// currency format texts (item data: the locale id).
inline constexpr int kFormatCountryList = 151;
inline constexpr int kFormatNamedCombo = 114;
// The remembered-value map that marks the locales the lists hold.
inline constexpr uint32_t kCountryValueMap = 105;
inline constexpr uint8_t kCountryListed = 17;

// Empties and fills both controls of `dialog` from the application's country
// map (built first when it is empty); 1.
int FmtFillCountryLists(HWND dialog);
// The decimal separator of the named format chosen in `dialog`'s combo 114,
// else the user's.
char FmtNamedDecimalSeparator(HWND dialog);

}  // namespace pbx
