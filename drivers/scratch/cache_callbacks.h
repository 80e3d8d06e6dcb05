// The callbacks through which a select feeds a scratch-table cache, by their
// words in the CacheSourceBlock, and the value descriptor a callback puts in
// a memo or picture field of the rows it delivers.
//
// Record buffers handed to and filled by the callbacks have the cache's own
// layout (its field list and record-id size R + 8; the source record id in
// the first R bytes of the record id). Record ids passed to the delete
// callback stand record-id size (R + 8) apart.
#pragma once

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "driver_interface.h"
#include "qengine.h"

struct RecordBuffer;

namespace cache_source {

enum Word : int {
    kContext = 0, kSourceIdSize = 1, kReadOnly = 2, kIsTable = 3, kSourceTable = 4, kReadNext = 5,
    kReadDirect = 6, kUnlock = 7, kClose = 8, kCount = 9, kInsert = 10, kModify = 11, kDelete = 12,
    kWriteMemo = 13, kProperty9 = 14,
};

// What a source's ReadNextFn returns past its last record.
inline constexpr int kNoMoreRows = 1000;

inline RecordBuffer* AsRecordBuffer(uint8_t* p) { return reinterpret_cast<RecordBuffer*>(p); }

// 0: one record in the buffer; greater than 0: no more records; less: failure.
using ReadNextFn = int (*)(TableHandle* cache, SlotWord context, SlotWord size, RecordBuffer* buffer);
using ReadDirectFn = int (*)(TableHandle* cache, SlotWord context, const uint8_t* id, SlotWord refetch,
                             SlotWord size, RecordBuffer* buffer);
using UnlockFn = int (*)(SlotWord context);
using CloseFn = int (*)(TableHandle* cache, SlotWord context);
// -2008: the count is not known without reading every row.
using CountFn = int (*)(TableHandle* cache, SlotWord context, int32_t* count, SlotWord exact);
using InsertFn = int (*)(TableHandle* cache, SlotWord context, RecordBuffer* buffer);
using ModifyFn = int (*)(TableHandle* cache, SlotWord context, RecordBuffer* buffer, SlotWord size);
using DeleteFn = int (*)(TableHandle* cache, SlotWord context, SlotWord count, const uint8_t* ids);
using WriteMemoFn = int (*)(TableHandle* cache, SlotWord context, const uint8_t* id, SlotWord field,
                            const uint8_t* data, SlotWord length);

template <typename Fn>
Fn Callback(const CacheSourceBlock& block, Word word) {
    return reinterpret_cast<Fn>(block.words[word]);
}

// A memo or picture value carried by a delivered row: the field's value is
// this descriptor (marker, pointer to the data, length) instead of a memo
// reference. The data stays the callback's; the cache copies it at once.
inline constexpr uint32_t kMemoValueMarker = 0x4F4D454Du;  // "MEMO"
inline constexpr uint32_t kMemoValueSize = 4 + sizeof(void*) + 4;

// Puts a memo value descriptor into field `field` of a row; set memo values
// after the other values. Returns the bytes needed when the buffer is too
// small, else 0.
inline uint32_t SetMemoValue(const FieldDescriptor* field, RecordBuffer* buffer, uint32_t capacity,
                             const void* data, uint32_t length) {
    DataBuffSetValue(field, buffer, capacity, nullptr);
    auto* b = reinterpret_cast<uint8_t*>(buffer);
    const uint32_t used = bytes::Get32(b);
    if (used + kMemoValueSize > capacity) return used + kMemoValueSize;
    bytes::Put32(b + used, kMemoValueMarker);
    std::memcpy(b + used + 4, &data, sizeof data);
    bytes::Put32(b + used + 4 + sizeof data, length);
    bytes::Put32(b + 8 + 4 * field->valueSlot, used);
    bytes::Put32(b, used + kMemoValueSize);
    return 0;
}

// The data and length of a memo value descriptor; false for anything else.
inline bool GetMemoValue(const FieldDescriptor* field, RecordBuffer* buffer, const uint8_t** data,
                         uint32_t* length) {
    const auto* v = static_cast<const uint8_t*>(DataBuffGetValuePtr(field, buffer));
    if (!v || bytes::Get32(v) != kMemoValueMarker) return false;
    std::memcpy(data, v + 4, sizeof *data);
    *length = bytes::Get32(v + 4 + sizeof *data);
    return *data != nullptr && *length > 0;
}

}  // namespace cache_source
