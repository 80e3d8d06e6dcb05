// Variable fields made for program code and the values they hold while the
// document is open: a new variable takes a spare one or is made with a
// unique name, and values follow their variable through a new field list,
// converted to its type.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"

namespace schemaops {

// Field flags of a variable made for program code: a variable (0x20)
// that is in use (0x40).
inline constexpr uint32_t kVariableMade = 0x20;
inline constexpr uint32_t kVariableInUse = 0x40;
inline constexpr uint32_t kVariableNewFlags = 0x61;
// The name of a new variable ("_2", "_3" ... make it unique).
inline constexpr int kStringNewVariable = 32742;

// The current values of the variable table, each with the id its field
// will have afterwards (the field's remap id; 0: the value goes).
struct HeldValue {
    uint32_t newId = 0;
    uint32_t type = 0;
    bool blank = true;
    std::vector<uint8_t> bytes;
};
std::vector<HeldValue> HoldVariableValues(DocumentRecord* doc);
// Rebuilds the variable table's record buffer for its present fields and
// puts the held values back, each converted to its field's type (a value
// that does not convert stays empty). False when memory runs out.
bool RestoreVariableValues(DocumentRecord* doc, const std::vector<HeldValue>& held);

// The id of a variable of the given data type for program code: a spare
// one is taken, or a new one is added. 0 when none can be made.
uint32_t VariableFieldNew(DocumentRecord* doc, uint16_t dataType);

// The base table of every alias group takes the use marks of the
// same-numbered fields of the group's other tables.
void DocShareAliasUseFlags(DocumentRecord* doc);

}  // namespace schemaops
