// The local reads and searches that the cache slots fall back on.
#pragma once

#include "scratch_table.h"

int ReadFirstLocal(lqzdb::ScratchTable* t, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
int SearchLocalRecords(lqzdb::ScratchTable* t, SlotWord index, const void* key, SlotWord type, int32_t* count,
                       SlotWord space, RecordBuffer* buffers, const uint8_t* current, const void* currentKey);
int SearchLocalIds(lqzdb::ScratchTable* t, SlotWord index, const void* key, SlotWord type, int32_t* count,
                   uint8_t* out, const uint8_t* current, const void* currentKey);
