// Calculated fields made, changed and deleted by program code and scripts
// (outside the field definition dialog).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document_records.h"
#include "expr_types.h"

namespace schemaops {

// A new calculated field of the formula's value type (the document takes
// the compiled block); its id, or 0 (the caller keeps the block).
uint32_t CalcFieldCreate(DocumentRecord* doc, const char* name, uint8_t* formula, uint16_t options);
// Replaces a calculated field's formula (the document takes the block);
// 1, or 0 for a missing field or formula.
int CalcFieldSetFormula(DocumentRecord* doc, uint32_t fieldId, uint8_t* formula);
// Deletes a calculated field nothing uses (no use mark) through a working
// copy of the schema, so that every reference follows; 1 when it went.
int CalcFieldDeleteUnused(DocumentRecord* doc, uint32_t fieldId);

// The name pattern of calculated fields made by program code (language
// string), and the option flag of such fields that may be shared.
inline constexpr int kStringCalcNamePattern = 9961;
inline constexpr uint16_t kCalcShared = 0x10;
// A field made for one owner (a grid's formula column or summary heading):
// never reused as an equal shared summary.
inline constexpr uint16_t kCalcTemporary = 0x01;
inline constexpr size_t kCalcNameSize = 33;  // 32 characters and the end

// Whether two compiled formulas compute the same: equal result type, flags
// (those the calculation order derives left out), code length and code; the
// base table that the document writes into a field's block is not compared.
// Two absent blocks are the same; one absent block never is.
bool CalcFormulasSame(const uint8_t* a, const uint8_t* b);

// A name for a new calculated field, free among the document's calculated
// fields (compared without case): kind -1 the name pattern alone, else the
// pattern with "_" and the base field's name. A taken name gets "_2", "_3"
// ... within 31 characters.
void CalcMakeUniqueName(DocumentRecord* doc, int kind, uint32_t baseFieldId, char name[kCalcNameSize]);
// Whether a calculated field of the document has the name (without case).
bool CalcNameTaken(DocumentRecord* doc, const char* name);
// `base` (cut to 32 characters) made free among the names `taken` answers
// for: a taken name gets "_2", "_3" ... within 31 characters.
void CalcMakeNameFree(DocumentRecord* doc, std::string base, char name[kCalcNameSize],
                      bool (*taken)(DocumentRecord*, const char*));
// The name of a field made for an import: the pattern, "_" and the base
// field's name when the base field exists, made free as above.
void CalcMakeImportName(DocumentRecord* doc, uint32_t baseFieldId, char name[kCalcNameSize]);

// The calculated field of summary function `code` (4425 average to 4430
// standard deviation, the function-name table's entry code - 4364) over the
// field: an equal shared field is reused unless ungrouped. 0 on failure.
uint32_t CalcFindOrCreateSummary(DocumentRecord* doc, const ExpressionSettingsRecord* settings, int code,
                                 uint32_t fieldId, int ungrouped);
// The calculated field of a formula text: with flag 0 an equal shared field
// is reused and a new one named after the base field, else always a new one
// by the standard naming. `text` (capacity at least 33) then holds the
// field's name. 0 when the text does not compile or no field was made.
uint32_t CalcFindOrCreateFromText(DocumentRecord* doc, char* text, size_t capacity, uint32_t baseFieldId, int flag);
// The field divided by 100, as a calculated field; 0 on failure.
uint32_t CalcMakePercentOf(DocumentRecord* doc, uint32_t fieldId);

}  // namespace schemaops
