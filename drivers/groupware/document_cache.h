// The table's cache of one open document: reads of a record's fields and
// memo values open its document once.
#pragma once

#include <cstdint>

#include "vorlo_records.h"

namespace lqvorlo {

// The open document of the record id (opened and unsealed when it is not the
// cached one); 0 or the driver's result for the client status.
int CachedDocument(VorloTable& t, uint32_t id, uint32_t& document);
// One record image of the record id's document into `out` (room bytes),
// asking the user once per field whose text is longer than the field (No
// ends the read with -999); -2000 when it does not fit.
int DocumentRecord(VorloTable& t, uint32_t id, uint8_t* out, uint32_t room);
// The same with the truncation check asked for or not.
int DocumentRecord(VorloTable& t, uint32_t id, uint8_t* out, uint32_t room, bool check);
// Closes the cached document without saving it: unsaved changes are lost.
void DropCachedDocument(VorloTable& t);

}  // namespace lqvorlo
