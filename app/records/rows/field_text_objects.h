// The objects interface's field texts over the rows of a view: a memo
// field's text for a row as a text block, for the field objects that show
// it and the formulas that read it.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace rows {

// A new moveable block holding the memo text of the field for the row
// (the pending edit's, else the stored one) and a terminating zero; its
// length without the zero in *length. Null for a field that is not a memo,
// in find mode (the conditions are the find code's), or when the row cannot
// be read.
HGLOBAL FieldMemoTextBlock(uint32_t fieldId, void* row, uint32_t* length);

// Puts the field texts behind the core's objects interface.
void InstallFieldTextObjects();

}  // namespace rows
