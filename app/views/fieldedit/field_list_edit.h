// Fields presented with a value list (drop-down 0x100, combo 0x300, list
// 0x200) are edited through a list window over their value box: the
// platform's combo and list boxes in place of the program's own list
// windows until those are built.
// The keys that leave a field reach the view as from the edit window.
#pragma once

#include <string>
#include <vector>

#include "fields/field_list_window.h"
#include "platform/win_types.h"

struct FieldRecord;

namespace views {

inline constexpr int kFieldListControlId = 11113;
inline constexpr int kFieldInPlaceListId = kFldInPlaceListId;
inline constexpr int kPrefDropListAtOnce = 849;

// A list window over the box (pixels) with the items, showing `text`
// (chosen when it is an item; typed when the list takes typing): a combo
// outside find mode only picks items, a drop-down or any list in find mode
// also takes typing. At most 8 lines drop. Null when it could not be made.
HWND FldCreateListWindow(HWND view, const RECT& box, bool combo, bool findMode, const std::vector<std::string>& items,
                         const std::string& text, int lineHeight);
// The in-place list of presentation 0x200: every item shown over the value
// box, the current value chosen; null when it could not be made.
HWND FldCreateInPlaceList(HWND view, const RECT& box, const std::vector<std::string>& items, const std::string& text);
// Whether a window is one of these list windows.
bool IsFieldListWindow(HWND window);
// The text a list window holds now: the chosen item of a list that only
// picks, else the typed text.
std::string FieldListText(HWND list);
// That text and whether it differs from the one the window was made with.
bool FieldListChanged(HWND list, std::string* text);

}  // namespace views
