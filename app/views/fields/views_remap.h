// Field ids kept by the views follow a renumbering of the document's fields:
// every object of every page of every layout is handed the mapping routine
// (object message 70) and the field-break bands of the part trees are mapped.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace views {

// The new id of a field (0xAAAAAAAA: the field is gone).
using ViewFieldIdMapper = uint32_t (*)(uint32_t fieldId, void* context);

// The views' pass of a field-id remap; it runs before the document takes
// its new fields. Calls do not nest.
void ViewsRemapFieldIds(DocumentRecord* doc, ViewFieldIdMapper map, void* context);

// The new id of a table (0xAAAA: the table is gone).
using ViewTableIdMapper = uint16_t (*)(uint16_t tableId, void* context);

// The views' pass over table ids, run with the field pass when tables move:
// the table a layout's body lists and the tables of its repeating panels
// take their new ids (0xAAAA for a table that went).
void ViewsRemapTableIds(DocumentRecord* doc, ViewTableIdMapper map, void* context);

// The views' part of the clean-up after the document took its new fields:
// every field object is bound to its field again (what it keeps of the
// field's type follows the field) and an object whose field is gone shows
// no field. Runs with each layout current in turn; the current view is
// restored.
void ViewsFixAfterRemap(DocumentRecord* doc);

}  // namespace views
