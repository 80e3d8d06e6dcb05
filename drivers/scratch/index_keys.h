// Local index slots: keys of stored images, building and the current index.
#pragma once

#include <vector>

#include "scratch_table.h"

namespace lqzdb {

const void* ImageValue(const ScratchTable* t, const uint8_t* image, uint32_t field, int16_t* boolean);
int RecordKey(const ScratchTable* t, const IndexSlot* s, const uint8_t* image, std::vector<uint8_t>* key);
uint32_t ExpressionKeyLength(const ExpressionList* expr);
// The value of a key expression over a record buffer's values.
int BufferKey(const ScratchTable* t, const ExpressionList* expr, RecordBuffer* b, uint8_t* out);
IndexSlot* SlotOf(ScratchTable* t, int32_t number);
int MakeIndexCurrent(ScratchTable* t, int32_t number, bool rebuild, IndexSlot** out);
int BuildIndex(ScratchTable* t, const ExpressionList* key, int keep, int32_t* number);

}  // namespace lqzdb
