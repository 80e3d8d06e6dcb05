// The stamps of the stored memo values a view showed. The check before a
// write compares a memo with the value the user last saw, as it compares
// the other fields with the record the row showed: another user's change of
// a memo made while this user typed into another field is then asked about.
#pragma once

#include <cstdint>

#include "edit_snapshot.h"

namespace editing {

// Remembers the stamp (16 bytes; zeros for no value) of the memo field
// (0-based) of a table's record, as the current view showed it.
void ShownMemoRemember(const DocumentRecord* doc, uint16_t table, const RecordId& recordId, uint16_t field,
                       const uint8_t* stamp);
// The entry of an existing record takes the stamps of the memo values the
// current view showed of that record, in place of the stamps just read.
void ShownMemoStampsInto(const DocumentRecord* doc, uint16_t table, TableEdit* e);
// Forgets what every view showed of the record (its values were written or
// read again): the next edit compares with the values stored then.
void ShownMemoForget(const DocumentRecord* doc, uint16_t table, const RecordId& recordId);
// Drops a view's stamps when the view goes.
void ShownMemoFreeFor(const void* view);

}  // namespace editing
