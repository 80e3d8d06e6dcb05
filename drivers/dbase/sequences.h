// Per-field serial numbers kept in the own index file's sequence table.
#pragma once

#include <cstdint>

#include "dbf_table.h"
#include "own_index_layout.h"

namespace lqdbf {

// The next value after handing out e.next: rules for limits, overflow and
// wrapping; sets e.exhausted instead of moving when it cannot go on.
void AdvanceSequence(SequenceEntry& e);

int SequenceWrite(DbfTable* t, uint32_t field, const SequenceEntry& values);
int SequenceRead(DbfTable* t, uint32_t field, SequenceEntry* out);
int SequenceGet(DbfTable* t, uint32_t field, int32_t* value);
int SequenceDelete(DbfTable* t, uint32_t field);

}  // namespace lqdbf
