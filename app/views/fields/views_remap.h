// Field ids kept by the views follow a renumbering of the document's fields:
// every object of every page of every layout is handed the mapping routine
// (object message 70), the field-break bands of the part trees are mapped,
// and the field objects are bound again to their (new) fields.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace views {

// The new id of a field (0xAAAAAAAA: the field is gone).
using ViewFieldIdMapper = uint32_t (*)(uint32_t fieldId, void* context);

// The views' pass of a field-id remap. Calls do not nest.
void ViewsRemapFieldIds(DocumentRecord* doc, ViewFieldIdMapper map, void* context);

}  // namespace views
