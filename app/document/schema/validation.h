// Validation definitions of fields: the record and its value lists, the
// checks in their order with their message ids, the table-wide check at
// commit and the definition's form in the document file.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "error_report.h"
#include "expr_types.h"

namespace schema {

// In the document's segment; the items follow the head.
struct ValueList {
    uint16_t count;
    uint16_t itemSize;  // longest text + 1
    uint8_t kind;       // 0 member list, 1 range
};
inline constexpr uint8_t kListMembers = 0;
inline constexpr uint8_t kListRange = 1;

struct ValidationRecord {
    uint8_t notEmpty;
    uint8_t unique;
    ValueList* range;
    ValueList* members;
    uint32_t lookupField;
    uint8_t* formula;
};

// Message ids.
inline constexpr int kValidEmpty = 32982;
inline constexpr int kValidUnique = 32983;
inline constexpr int kValidRange = 32984;
inline constexpr int kValidMembers = 32985;
inline constexpr int kValidLookup = 32986;
inline constexpr int kValidFormula = 32987;
inline constexpr int kValidBadBound = 55624;
inline constexpr int kValidBadItem = 55625;
inline constexpr int kValidFormulaNotBoolean = 32888;
// A unique rule on a field without stored values (calculated or variable):
// no index can hold them, so the rule could never refuse a value.
inline constexpr int kValidUniqueNotStored = 55627;
inline constexpr uint16_t kFieldHasValidation = 0x0008;
// Kind of the engine indexes the unique and lookup rules search: made on
// demand, dropped by the driver when it finds one stale.
inline constexpr int32_t kFieldIndexOnDemand = 3;

// The row a value is checked for: the record's id in its table (for the
// unique rule) and the field values for the formula rule.
// Entry flag of a table in the view's edit snapshot: its record is held there.
inline constexpr uint8_t kSnapshotTaken = 0x80;

struct ValidationRow {
    const uint8_t* recordId = nullptr;  // the table's record id bytes, null for a new record
    uint32_t recordIdSize = 0;
    ExprFieldFn fieldValue = nullptr;
    void* userData = nullptr;
};

ValueList* ValueListNew(uint8_t kind, uint16_t count, uint16_t itemSize, uint16_t segment);
// A list of texts (item size from the longest); null when out of memory.
ValueList* ValueListFromTexts(uint8_t kind, const char* const* texts, uint16_t count, uint16_t segment);
char* ArrStrideItem(ValueList* list, uint16_t n);
const char* ArrStrideItem(const ValueList* list, uint16_t n);

ValidationRecord* ValidationNew(uint16_t segment);
void ValidationFree(ValidationRecord* record);
void ValidationSetRange(ValidationRecord* record, ValueList* range);
void ValidationSetList(ValidationRecord* record, ValueList* members);
void FormulaSet(ValidationRecord* record, uint8_t* formula);
ValidationRecord* ValidationCopy(const ValidationRecord* record);
ValidationRecord* ValidationCopyTo(const ValidationRecord* record, uint16_t segment);
ValidationRecord* ValidationGet(const FieldRecord* field);

// Checks a definition against the field and attaches it (a definition
// without rules is freed). 0 or 55624, 55625, 32888.
int ValidationCheckBounds(TableRecord* table, ValidationRecord* record, FieldRecord* field);
// 0 or the message id of the first rule the value (flag byte first) breaks.
int ValidationCheck(DocumentRecord* doc, uint32_t fieldId, const uint8_t* value, const ValidationRow* row);
// Whether another record of the table holds the value in the field's index
// (also when the index cannot be searched; a dropped index is asked for
// again first).
bool FldValueIsDuplicate(DocumentRecord* doc, uint32_t fieldId, const uint8_t* value, const ValidationRow* row);

struct ValidationError {
    int messageId;
    DocumentRecord* doc;
    uint32_t fieldId;
};
// Every field of the table with a definition, in order; 1, or 0 with the
// first failure in error.
int TblValidateRecord(DocumentRecord* doc, RecordBuffer* image, uint16_t tableId, const ValidationRow* row,
                      ValidationError* error);

// For the range message: the field's two bounds as its definition holds
// them, as the report's fourth and fifth arguments. Other messages, and a
// field without a range, are left as they are.
void ValidationAddReportArgs(app::ErrorReportRecord* report);

// File form (inside a field definition, on the document file context).
uint32_t ValidationStoredSize(const ValidationRecord* record);
int ValidationWrite(const ValidationRecord* record);
int ValidationRead(uint32_t version, uint16_t segment, ValidationRecord** record);

}  // namespace schema
