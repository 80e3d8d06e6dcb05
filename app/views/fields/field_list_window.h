// The list window of a field presenting its value list in place (flags
// 0x200): made over the value box while the view shows data, the current
// value chosen, placed again as the view moves (message 66), hidden while
// the field is redrawn (65) and dropped when the presentation or the mode
// changes. A choice in it goes to the field of the current record.
#pragma once

#include <string>
#include <vector>

#include "objects/obj_default.h"
#include "platform/win_types.h"

struct FieldRecord;

namespace views {

inline constexpr int kFldInPlaceListId = 11114;
// Message 127: an item of the in-place list was chosen (lparam the list).
inline constexpr UINT kFldMsgListChosen = 127;
// The list window's property naming its field object (index in the page).
inline constexpr char kFldListObjectProp[] = "pObjProp";

// Messages a field's list window answers:
// show a text as the current choice (wparam -1, lparam the text): the
// item's index, LB_ERR when no item has that text (nothing is chosen then);
inline constexpr UINT kFldListShowText = 0x482;
// lparam 0: 1 when an item is chosen, else 0; lparam a buffer of wparam
// bytes: the chosen item's text copied (cut to the room, always ended by a
// zero), its length returned (0 with no item, no room or no buffer);
inline constexpr UINT kFldListChosen = 0x483;
// the length of the chosen item's text, 0 when none is chosen;
inline constexpr UINT kFldListChosenLength = 0x484;
// lparam a text buffer: replaces a shown text by the stored value of a
// two-column list; the field lists hold stored values themselves, so the
// text stays and 0 is returned.
inline constexpr UINT kFldListStoredValue = 0x486;

// A list block of items (u16 count, u16 item size, then the items, each
// zero-padded to the size): what a definition lends a field object for the
// time of an edit. Null when out of memory.
HGLOBAL FieldListBlock(const std::vector<std::string>& items);
// The list window property marking a definition's list lent to the object
// in edit (given back when the edit ends).
inline constexpr char kFldLentListProp[] = "XBR14Validation";

// Whether the view shows data outside design mode and preview, where the
// in-place list stands.
bool FldListShownInView();
// Paints a field of presentation 0x200 in data display: its list window is
// made when missing, placed over the value box, shown and given the current
// text. False when the field is drawn as text instead (no items, design,
// printing, another presentation, a repeating panel). A list related to
// the row (`row`, the record painted) is filled again when the row's
// compare text differs from the one it was filled for.
bool FldObjPaintList(ObjSlot* slot, const std::string& current, const void* row);
// Message 66's placing of a field's list window: over the value box and
// shown (when asked) in data display, else hidden.
void FldObjPlaceList(ObjSlot* slot, bool show);
// Destroys the field's list window.
void FldObjDropList(ObjSlot* slot);
// The field object whose in-place list a window is (index), 0 when none.
uint16_t FldListObject(HWND list);
// The chosen item's text of an in-place list ("" when none).
std::string FldListChosenText(HWND list);
// What scripts read of a field's list window (the in-place list, or the
// list of the field in edit): the field's whole list built again from its
// source (so values added since the window was filled are there), as a
// text block: each item ended by a zero, the block by a second zero; its
// size is the length. Empty for a window that is no field's list or a field
// without items.
std::string FldObjListText(HWND list);
// Lets scripts reach FldObjListText through the objects interface.
void InstallFieldListScripts();

}  // namespace views
