// Calculated fields made, changed and deleted by program code and scripts
// (outside the field definition dialog).
#pragma once

#include <cstdint>

#include "document_records.h"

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

}  // namespace schemaops
