// Turning a template's field lines into the fields of a new table.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "template_catalog.h"

namespace fields {

// How the table's data source takes names and types (the engine's by
// default; tests install their own).
struct FieldNameRules {
    // Converts a typed name in place to the data source's form.
    int (*convert)(int typeIndex, char* name);
    // 0 when the data source accepts the name for a field of `type`.
    int (*check)(int typeIndex, char* name, uint32_t type);
    // Whether the data source can create a field of `type`.
    bool (*canCreate)(int typeIndex, uint32_t type);
};
const FieldNameRules& EngineFieldNameRules();

// Repairs a name the data source refuses: for n = 1 up to its length,
// whenever the first n characters alone fail, the n-th becomes "_" when it
// is not alphanumeric (or is the last); done once the whole name passes.
void FieldNameRepair(char* name, uint32_t type, int typeIndex, const FieldNameRules& rules);

// Replaces the table's fields and the document's calculated and variable
// fields with the entry's field lines. 1, or 0 when a field cannot be added
// (after the low-memory box).
int TblDefineFromFieldLines(DocumentRecord* doc, uint16_t tableId, const TemplateCatalogEntry* entry,
                            const FieldNameRules& rules = EngineFieldNameRules());

}  // namespace fields
