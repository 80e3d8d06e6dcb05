// Typed text as a field's value, and value comparisons. A value is a flag
// byte (0x80 = empty) followed by the value bytes: a double for numbers, the
// zero-terminated text, a u32 day or time, a u16 boolean.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace schema {

inline constexpr uint8_t kValueEmpty = 0x80;
inline constexpr uint32_t kValueCapacity = 1 + 256;

// Field types (ValueType).
inline constexpr uint32_t kTypeNumber = 0;
inline constexpr uint32_t kTypeText = 1;
inline constexpr uint32_t kTypeDate = 2;
inline constexpr uint32_t kTypeTime = 3;
inline constexpr uint32_t kTypeMemo = 4;
inline constexpr uint32_t kTypeBoolean = 5;

// Parse statuses (message ids of the language library).
inline constexpr int kParseBadValue = 32976;
inline constexpr int kParseTextTooLong = 32977;
inline constexpr int kParseNotNumber = 32979;
inline constexpr int kParseNotDate = 32980;
inline constexpr int kParseNotTime = 32981;
inline constexpr int kParseNotLogical = 32988;

// The engine's descriptor of an open table's field, or one built from the
// field record (type, width, decimals) into scratch.
const FieldDescriptor* FldDescriptor(const TableRecord* table, const FieldRecord* field, FieldDescriptor* scratch);

// Reads a typed logical value: the locale's Yes or No word, "Yes", "No",
// "True" or "False", or a beginning of one of them (letter case ignored,
// blanks around it allowed), or "1" or "0". False, *value untouched, for any
// other text: "maybe" is no logical value.
bool ParseLogicalText(const char* text, int16_t* value);

// Parses typed text as a value of the field into value (kValueCapacity
// bytes). Empty text gives the empty value. 0 or a parse status.
int FldParseInputText(const TableRecord* table, const FieldRecord* field, const char* text, uint8_t* value);

// Compares two values of a type (text without case unless caseSensitive):
// <0, 0, >0. An empty value sorts first.
int FldCompareValues(uint32_t type, const uint8_t* a, const uint8_t* b, int caseSensitive);

// Bytes of a value after its flag byte.
uint32_t FldValueSize(uint32_t type, const uint8_t* value);

}  // namespace schema
