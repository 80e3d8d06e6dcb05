// Style names in list and combo controls: each non-empty style of an array
// with item data kind << 16 | index.
#pragma once

#include "platform/win_types.h"
#include "style_classes.h"

namespace styles {

// Clears the control and adds the array's styles; the number added.
int StyleFillComboBox(const AStyleArray& array, HWND combo);
int StyleFillListBox(const AStyleArray& array, HWND list);

// Fills a combo box, a list box or the program's own list box with the
// current document's styles of `kind` (-1 the document's own; with bit
// 0x8000 the "(none)" entry, item data -1, follows the styles): the number
// of styles added, -1 when the array is empty or the window is none of
// those controls.
int StyleFillListControl(HWND window, int kind);

inline constexpr int kStyleListWithNone = 0x8000;
inline constexpr int kStrNoStyle = 161;

}  // namespace styles
