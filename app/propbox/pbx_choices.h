// Choice-list builders over texts, string ids, list windows and dialog
// controls, and the small dialog queries the panel families share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pbx_target.h"
#include "platform/win_types.h"

namespace pbx {

// Item values 0 to count-1.
void PbxChoicesFromTexts(Request& request, size_t count, const char* const* texts);
// The items of a combo box, list box or "Quarn_HListbox32_01" list (any
// other class: an empty list); an item's value is its item data with
// `useItemData`, else its position.
void PbxChoicesFromListWindow(Request& request, HWND window, bool useItemData);
// Item i: string stringIds[i] formatted with argumentTexts[i] when both are
// there, the argument text alone when the id is 0, else empty; value
// values[i]. The first item's text is kept in the context. Any of the three
// arrays may be null.
void PbxChoicesFromStringIds(Request& request, size_t count, const int* stringIds, const int32_t* values,
                             const char* const* argumentTexts);
// One item per enabled control with an id in [firstId, lastId]: its window
// text without mnemonic marks; the value is the control id with `useIds`, else the item's ordinal.
void PbxChoicesFromDialogItems(Request& request, HWND dialog, int firstId, int lastId, bool useIds);

// The id of the first existing, enabled, checked button in the range; 0
// when none.
int PbxCheckedRadio(HWND dialog, int firstId, int lastId);
// The number of existing, enabled controls in the range.
int PbxCountEnabled(HWND dialog, int firstId, int lastId);

}  // namespace pbx
