// Fields presented with a value list (drop-down 0x100, combo 0x300, list
// 0x200) are edited through a list window over their value box (see
// list_window.h): a combo box, or a list box for the list shown in place.
// The keys that leave a field reach the view as from the edit window.
#pragma once

#include <string>

#include "fields/field_list_window.h"
#include "list_window.h"
#include "platform/win_types.h"

namespace views {

inline constexpr int kFieldListControlId = kFldComboBoxId;
inline constexpr int kFieldInPlaceListId = kFldInPlaceListId;
inline constexpr int kPrefDropListAtOnce = 849;

// The list window of a field of `presentation` over the box (pixels) with
// the values the descriptor names, showing its value text: a combo outside
// find mode only picks items, a drop-down or combo in find mode also takes
// typing; at most 8 lines drop. The in-place list (0x200) picks several
// values in find mode. Null when it could not be made.
HWND FldCreateFieldList(HWND view, const RECT& box, uint16_t presentation, bool findMode, FldListDescriptor* descriptor,
                        int lineHeight);
// Whether a window is one of these list windows.
bool IsFieldListWindow(HWND window);
// The value a list window holds now: the stored value of the chosen item
// (or the typed text of a list that takes typing).
std::string FieldListText(HWND list);
// That value and whether it differs from the one the window started with.
bool FieldListChanged(HWND list, std::string* text);

}  // namespace views
