// The Paradox column a field of the engine's field list becomes, shared by
// table creation and restructuring.
#pragma once

#include <string>
#include <vector>

#include "driver_interface.h"
#include "px_create.h"

namespace lqpdx {

// The column's Paradox name (with the suffix of a type the format lacks)
// and type text: -1038 for an unknown value type, -5016 for a text width
// of 0 or above 255.
// With `dbqMemos` (old-format tables) memo and picture columns are number
// columns naming values in the .DBQ file.
int PxColumnDefinition(const FieldDescriptor& d, PxColumnDef* out, bool dbqMemos = false);
// Memo and picture widths asked as the default (65535) take the settings'
// widths, written back into `callers` (the same fields, or null).
// The type text that creates a column like the stored field `f` (memo
// and picture widths without the 10 bytes of the reference).
std::string PxTypeTextOf(const PxField& f);
void PxApplyDefaultWidths(std::vector<FieldDescriptor>* fields, FieldDescriptor* callers);

}  // namespace lqpdx
