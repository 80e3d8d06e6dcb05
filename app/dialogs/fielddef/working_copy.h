// What the field definition dialog asks of its working copy of a
// document's schema (the changes themselves are the records subsystem's
// FldAddToDoc, FldChangeKind and FldDeleteFromDoc).
#pragma once

#include <cstdint>

#include "document_records.h"

namespace fielddef {

// Whether the table has at least one named field.
bool TableHasNamedField(DocumentRecord* doc, uint16_t tableId);

}  // namespace fielddef
