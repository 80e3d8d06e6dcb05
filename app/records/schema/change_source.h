// Pointing a table of a document at another file: the table (and, unless
// asked otherwise, every table of its alias group) is opened at the new
// location, its fields are paired with the new file's by name or through a
// given map, the definitions follow their fields and every stored id
// follows its field to its new place.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "field_id_map.h"

namespace schemaops {

// Flag: change only the given table, not the rest of its alias group.
inline constexpr uint32_t kChangeSourceTableOnly = 0x01;

// 1 on success; 0 when the new file cannot be opened, its fields cannot be
// read or the user cancelled (the document then keeps its old source).
int TblChangeSource(DocumentRecord* doc, uint16_t tableId, uint32_t flags, const char* location,
                    const FieldIdMap* map);

}  // namespace schemaops
