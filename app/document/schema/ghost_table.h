// The GHOSTTABLE record: the document's placed calculated-field instances
// in the document file.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace schema {

// Bytes per entry: u32 calculated field, u16 view index, u16 part code,
// u32 part position.
inline constexpr uint32_t kGhostEntrySize = 12;
// Status of a record whose count does not fit its length.
inline constexpr int kGhostDamaged = -1;

// Gives the stored view index (1-based; 0xFFFF for a view not being saved)
// and the position index of an entry. Without a mapper the entry's view and
// position are written as they stand (entries read and not yet resolved).
using GhostEntryMapper = void (*)(const CalcInstance& entry, uint16_t* viewIndex, uint32_t* position, void* user);

// Writes the record (type 16) into the current record stream; nothing for
// an empty list. 0 or the primitives' status.
int CalcInstanceWriteRecord(const DocumentRecord* doc, GhostEntryMapper mapper, void* user);
// Reads the record's payload (after its header) into the document's list,
// which it replaces; the view indexes stay in the entries until the views
// are resolved. 0, kGhostDamaged, 1 (out of memory) or the read status.
int CalcInstanceReadRecord(DocumentRecord* doc, uint32_t payloadLength);

}  // namespace schema
