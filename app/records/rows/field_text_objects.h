// The objects interface's field texts over the rows of a view: a field's
// value for a row as a text block (a memo's whole text, any other value in
// its display form, in find mode the condition typed for it), for the field objects and check boxes that show it and
// the formulas that read it.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace rows {

// The longest value text a block holds (memos excepted).
inline constexpr uint32_t kFieldTextBlockMax = 4095;

// A new moveable block holding the memo text of the field for the row
// (the pending edit's, else the stored one) and a terminating zero; its
// length without the zero in *length. Null for a field that is not a memo,
// in find mode (the conditions are the find code's), or when the row cannot
// be read.
HGLOBAL FieldMemoTextBlock(uint32_t fieldId, void* row, uint32_t* length);

// A new moveable block holding the value of a field that is not a memo as
// the display formats show it without a format of their own (numbers,
// dates, times and logical values in the locale's forms, texts as stored),
// at most kFieldTextBlockMax characters and a terminating zero; the length
// without the zero in *length. Null for memos and pictures, no field, no
// row, a blank value, and in find mode.
HGLOBAL FieldValueTextBlock(uint32_t fieldId, void* row, uint32_t* length);

// Find mode's text of a field: the condition typed for it in the row's find
// request, in a new moveable block of 4096 bytes; its length counting the
// terminating zero in *length. Null without a condition.
HGLOBAL FieldConditionTextBlock(uint32_t fieldId, void* row, uint32_t* length);

// A field's text for a row as field objects, worksheet cells, merges and
// scripts show it, into buffer (at most length - 1 characters, always
// terminated); returns the characters written. Empty for no field
// (0xAAAAAAAA), no row or a blank value; in find mode the condition typed
// for the field in the row's request; for a calculated field or placed
// instance whose summary definition carries kSummaryShownAsLabel, the text
// of string 10300; else the value in `format` (0: the plain display form).
int FldGetValueText(char* buffer, int length, uint32_t fieldId, uint16_t format, void* row);
// The summary definition's mark (in its second word) that shows the
// summary's label in place of a value.
inline constexpr uint16_t kSummaryShownAsLabel = 0x0008;
inline constexpr int kStringSummaryLabel = 10300;

// Puts the field texts behind the core's objects interface.
void InstallFieldTextObjects();

}  // namespace rows
