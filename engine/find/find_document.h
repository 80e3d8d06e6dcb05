// What the find code reads of a document: tables and fields by id, formula
// references, and the names of condition formulas.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace qengine::find {

// A table of the document itself (not a column number or "every table").
inline bool IsOrdinaryTable(uint16_t table) { return table >= 1 && table <= 255; }

TableRecord* TableById(const DocumentRecord* doc, uint16_t table);
// Table 0x7FFD is first replaced by the calculated field of the placed instance.
uint32_t ResolvePlaced(const DocumentRecord* doc, uint32_t fieldId);
FieldRecord* FieldById(const DocumentRecord* doc, uint32_t fieldId);
inline FieldRecord* FieldOf(const DocumentRecord* doc, uint16_t table, uint16_t index0) {
    return FieldById(doc, MakeFieldId(table, static_cast<uint16_t>(index0 + 1)));
}
// Compiled code of a calculated field (null without a formula or when it is
// not evaluated per record).
const uint8_t* CalcCode(const DocumentRecord* doc, uint32_t fieldId);
// The case sensitivity the driver reports for a table (0 outside 1..255 or on failure).
int TableCaseSensitive(const DocumentRecord* doc, uint16_t table);

// A reference of the code to a field of a table 1..255 other than `table`,
// following calculated fields unless they are not evaluated per record.
bool FormulaRefersToOtherTable(const uint8_t* code, uint16_t table, const DocumentRecord* doc);
// The code names no field but variable fields and no function whose value
// changes from call to call (random, time, summaries): its value is the
// same for every record of a run.
bool FormulaSameForEveryRecord(const uint8_t* code, const DocumentRecord* doc);
// A reference to a calculated field that is not evaluated per record or is evaluated as a whole.
bool FormulaUsesUnusableCalc(const uint8_t* code, const DocumentRecord* doc);

struct NameContext {
    const DocumentRecord* doc;
    uint16_t table;
    uint16_t oneTable;
};
// The name resolver of condition formulas.
int ResolveName(const char* qualifier, const char* name, uint32_t* fieldId, uint32_t* valueType, uint32_t* length,
                uint32_t* caseSensitive, void* context);

}  // namespace qengine::find

// The expression library's calculated-field callback: the compiled formula of a field.
const uint8_t* FindCalcFieldCode(uint32_t fieldId, void* documentRecord);
