// Field changes on the working copy of a document's schema, as the field
// definition dialog makes them: adding a field to its table (calculated
// fields to the calculated table, variable fields to the variable table),
// changing one in place or moving it between those kinds, and deleting one
// (its slot stays, nameless, so that the other ids keep their meaning).
#pragma once

#include <cstdint>

#include "document_records.h"

namespace fielddef {

// Which table a field record belongs in: 0x7FFF with a formula, 0x7FFE with
// a variable value, else the given table.
uint16_t FieldHomeTable(const FieldRecord& field, uint16_t tableId);

// Takes over the record's sub-records; the new field id, or 0 when memory
// runs out (the record then still owns them).
uint32_t CopyAddField(DocumentRecord* copy, FieldRecord* field, uint16_t tableId);
// Replaces the field's definition with the record's (taking over its
// sub-records); the field's id afterwards, which is new when it moved
// between the ordinary, calculated and variable kinds. 0 when memory runs out.
uint32_t CopyChangeField(DocumentRecord* copy, FieldRecord* field, uint16_t tableId, uint32_t oldId);
// Frees the field's definition and clears its name.
void CopyDeleteField(DocumentRecord* copy, uint32_t fieldId);
// Whether the table has at least one named field.
bool TableHasNamedField(DocumentRecord* doc, uint16_t tableId);

}  // namespace fielddef
