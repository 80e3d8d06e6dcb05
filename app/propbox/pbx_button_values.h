// The values of check boxes and radio buttons: the dialog that gives each
// button its checked value, unchecked value and label, and the conversions
// of a field object into buttons and of buttons between the two kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "model/view_records.h"
#include "platform/win_types.h"

namespace pbx {

// Kind bits of a button request (a button group's flags): check boxes,
// radio buttons.
inline constexpr uint16_t kButtonsCheck = 2, kButtonsRadio = 6;
// The most buttons taken from a value list.
inline constexpr size_t kButtonRowsMax = 128;

// 1 when the field's record flags have bit 0x20: such a field takes no value
// check and offers no fill from its values.
bool PbxFieldHasFlag20(DocumentRecord* doc, uint32_t field);

// The values a field object offers: its own lines, else the stored values
// of its lookup's value field (listed through `scratch`, a list box; a
// hidden one of its own when null), else none.
std::vector<std::string> PbxFieldObjectValues(views::ObjSlot* object, DocumentRecord* doc, HWND scratch);

// Runs the values dialog for a field object, a check box or a button
// group (one without members: a new binding to a field of table
// `tableNumber`). `mode` 0 takes the kind from the object, 1 asks for check
// boxes, another value for radio buttons. The button that ended the dialog
// (1 OK), 0 when nothing was shown.
int PbxDefineButtonValues(views::ObjSlot* object, uint16_t tableNumber, int mode);

// A field object becomes one button per value of its list (several in a
// group), bound to its field; a check box or a button group takes the kind
// `kind` (kButtonsCheck or kButtonsRadio). The resulting object, null when
// the field has no values or the object is neither.
views::ObjSlot* PbxConvertToButtons(views::ObjSlot* object, uint16_t kind);

// A check box or a button group becomes one field object bound to the same
// field, in the group's part and rectangle, with the first button's look,
// the labels as its value list and the list style `listFlags` (flags-word
// bits 0x300). The new object, null when the object is neither.
views::ObjSlot* PbxConvertToField(views::ObjSlot* object, uint16_t listFlags);

// The button-labels block: u16 count, u16 item size (longest label + 1),
// the labels each padded with zeros to the item size, then 81 spare bytes.
HGLOBAL PbxButtonLabelsBlock(const std::vector<std::string>& labels);

}  // namespace pbx
