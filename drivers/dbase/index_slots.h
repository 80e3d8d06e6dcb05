// The driver's index, value-list, sequence, direct-access and search slots.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "vlmr_export.h"

// Incomplete types are enough here, as the slots only pass pointers to them.
struct ExpressionList;
struct RecordBuffer;

// The number handed back is the index's position plus one, so the first index is 1. It is written
// only on success, and a null indexNumber is accepted.
VLMR_EXPORT int Index(TableHandle* h, const ExpressionList* key, int32_t* indexNumber, SlotWord kind, SlotWord);
// kinds needs one byte per table field; fields without a valid index of their own read 0.
VLMR_EXPORT int GetIndexes(TableHandle* h, uint8_t* kinds);
// Numbers count from 1, and 0 drops every index. An index that is no longer valid gives 0 with
// nothing done.
VLMR_EXPORT int DeleteIndex(TableHandle* h, SlotWord indexNumber);

VLMR_EXPORT int List(TableHandle* h, SlotWord index, const void* leading, int32_t* count, uint8_t* buffer);
VLMR_EXPORT int ListNext(TableHandle* h, SlotWord index, const void* leading, const void* last, int32_t* count,
                         uint8_t* buffer);

VLMR_EXPORT int WriteSequence(TableHandle* h, uint32_t* outField, SlotWord field, SlotWord next, SlotWord upper,
                              SlotWord lower, SlotWord step, SlotWord wrap);
VLMR_EXPORT int ReadSequence(TableHandle* h, SlotWord field, int32_t* next, int32_t* upper, int32_t* lower,
                             int32_t* step, int32_t* wrap, uint32_t* exhausted);
VLMR_EXPORT int GetSequence(TableHandle* h, SlotWord field, int32_t* value);
VLMR_EXPORT int DeleteSequence(TableHandle* h, SlotWord field);
VLMR_EXPORT int FieldSequence(TableHandle* h, SlotWord field, uint32_t* outField);

// The caller keeps the state between calls (DirectState of direct_access.h).
VLMR_EXPORT int DirectInit(TableHandle* h, void* state);
// Sets the caller's pointer to null after the delete, so closing twice does no harm.
VLMR_EXPORT int DirectClose(TableHandle* h, void* state);
VLMR_EXPORT int DirectInc(TableHandle* h, void* state, const uint8_t** record, uint32_t* recordNumber);
VLMR_EXPORT int DirectConvFld(SlotWord table, SlotWord xField, SlotWord valueType, SlotWord length, SlotWord decimals,
                              const uint8_t* bytes, void* value, uint32_t* blank);

VLMR_EXPORT int SearchIdx(TableHandle* h, SlotWord index, const void* key, SlotWord mode, int32_t* count,
                          uint8_t* buffer);
// A null lastRecord counts as record 0, and a count of zero or less returns 0 before anything is
// read.
VLMR_EXPORT int SearchNextIdx(TableHandle* h, SlotWord index, const void* key, const void* lastKey,
                              const uint32_t* lastRecord, SlotWord mode, int32_t* count, uint8_t* buffer);
