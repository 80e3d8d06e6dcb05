// A text typed into a field, converted to the field's type in a work buffer
// (a null-flag byte, 0x80 for no value, then the value).
#pragma once

#include <cstdint>

#include "document_records.h"

namespace records {

// Messages of typed text that cannot be stored.
inline constexpr int kMsgNotNumber = 32979;
inline constexpr int kMsgDoesNotFit = 32976;
inline constexpr int kMsgNotDate = 32980;
inline constexpr int kMsgNotTime = 32981;
inline constexpr int kMsgNotLogical = 32988;
inline constexpr int kMsgCannotType = 32769;

// The bytes a work buffer of the field needs (flag byte included).
uint32_t FldWorkBufferSize(const FieldRecord* field);

// Converts `text` into `buffer` (FldWorkBufferSize bytes, holding the field's
// current value) by the field's type; *changed is set only when the new value
// differs from the one the buffer held. 0, or the message id of why the text
// cannot be stored (the buffer is then left as it was). `table` may be null
// (the field's own sizes are used).
int FldParseInputText(uint8_t* buffer, const char* text, const TableRecord* table, const FieldRecord* field,
                      int* changed);

}  // namespace records
