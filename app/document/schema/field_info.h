// Field accessors of the field-definition dialogs and layouts: information
// with display widths, the walk over fields offered for new layouts, texts,
// variable fields, option records and setting a field's data type.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "expr_types.h"

namespace schema {

struct FieldInfo {
    uint32_t id;
    uint32_t type;
    char name[33];
    uint32_t displayWidth;
    uint16_t fieldCount;  // FldGetInfoIfValid: the table's count when the index is past it
};

// String ids whose texts give the display widths of times and booleans, and
// the first-field name left out of layouts.
inline constexpr int kStringTimeWidth = 165;
inline constexpr int kStringBooleanWidth = 166;
inline constexpr int kStringKeyFieldName = 241;

// The expression settings whose four-digit-year flag widens dates (set by
// the program once the engine has started; none: 8 characters).
void SetSchemaExpressionSettings(const ExpressionSettingsRecord* settings);

// Fills info; the display width (0 when the field does not exist).
uint32_t FldGetInfo(DocumentRecord* doc, uint32_t fieldId, FieldInfo* info);
// 1 with the information when the index is within the table's count; else
// the count in info and 0.
int FldGetInfoIfValid(DocumentRecord* doc, uint32_t fieldId, FieldInfo* info);
// Steps through the fields offered for a new layout (start 1 restarts);
// 1 with the next field's information, 0 at the end.
int FldNextForLayout(DocumentRecord* doc, int start, FieldInfo* out);

inline constexpr uint32_t kFieldMarked = 0x04;
inline constexpr uint32_t kFieldVariableStored = 0x02;
uint32_t FldGetMark(DocumentRecord* doc, uint32_t fieldId);  // flags bit 2
void* FldGetSummaryDefinition(DocumentRecord* doc, uint32_t fieldId);
char* FldGetText(DocumentRecord* doc, uint32_t fieldId);
// Replaces the field's text with a copy in the document's segment (null
// clears it). 0, -1 when the field does not exist or memory is short.
int FldSetText(DocumentRecord* doc, uint32_t fieldId, const char* text);
int VarFieldGetStored(DocumentRecord* doc, uint32_t fieldId);
int VarFieldSetStored(DocumentRecord* doc, uint32_t fieldId, int stored);  // -1 when none

struct VariableFieldEntry {
    uint32_t id;
    char name[33];
    uint16_t type;
    uint8_t stored;
};
// One entry per variable field in a block of the program's heap
// (dfreeGFixed); null when out of memory or there are none.
VariableFieldEntry* DocListVariableFields(DocumentRecord* doc, uint16_t* count);
// Writes a value (flag byte first) of a stored variable field into the
// variable table's current record. 0, or -1 without the stored flag.
int VarFieldSetValue(DocumentRecord* doc, uint32_t fieldId, const uint8_t* value);

// Option records: A {u16 choices, u16}, B {u16 three-way choice, u32 view}.
void* OptionRecordANew(uint16_t choices, uint16_t word, uint16_t segment);
void* OptionRecordBNew(uint16_t choice, uint32_t view, uint16_t segment);
void* OptionRecordCopy(const void* record);  // into the segment that owns it
// Sets a field's record A or B (freeing the previous one unless it is the
// same) and the flag bit that announces it.
void FldSetOptionRecordA(FieldRecord* field, void* record);
void FldSetOptionRecordB(FieldRecord* field, void* record);

// Sets the field's data type, width, decimals and storage size from a typed
// text {u16 type, text}, then parses the text as a value of the field and
// keeps the typed text when it parses. The parse status, -1 for a type
// that cannot be set.
int FldSetDataType(TableRecord* table, const uint8_t* typedText, FieldRecord* field);

}  // namespace schema
