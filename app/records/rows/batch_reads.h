// Reading records for the related-record cache: batches of up to 50 records
// of a table in file order through the engine, and the related records of a
// parent record through the child table's related index (built with one
// pass over the child table; its records wait, key after key, in the
// table's temporary file, created exclusively in the temporary folder,
// readable only by the user, removed with the cache).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rec_cache.h"

namespace rows {

// Bytes of the table's record ids (0: its records have none).
uint32_t RecordIdSize(const TableRecord* table);
// Bytes of one packed record (an engine RecordBuffer) of the table.
uint32_t RecordSizeOf(const TableRecord* t);
// The key image of a record: its record id bytes (the whole record when the
// id does not fit the bytes given).
std::string RecordKey(const TableRecord* table, const uint8_t* record, uint32_t size);

struct BatchRequest {
    int type = 0;                             // 0 first, 1 after, 2 before, 3 last, 4 relative
    int32_t distance = 0;                     // type 4: records to move from the reference
    const std::string* referenceKey = nullptr;
    int32_t referenceOrdinal = kOrdinalUnknown;
};
struct BatchRecord {
    const uint8_t* bytes = nullptr;   // a RecordBuffer in the shared batch area
    uint32_t size = 0;
    int32_t ordinal = kOrdinalUnknown;
};
struct BatchResult {
    std::vector<BatchRecord> records;   // in the direction of travel
    bool atEnd = false;                 // nothing lies beyond the last one
    int32_t moved = 0;                  // type 4: the distance the engine moved
};

// 0 or the engine's status. Records stay valid until the next read.
int ReadTableBatch(TableRecord* table, const BatchRequest& request, BatchResult* out);
int ReadRelatedBatch(RecCache* cache, CacheTable& child, CacheNode* parent, const BatchRequest& request,
                     BatchResult* out);
// The 1-based position of a record among a parent's related records.
int32_t RelatedOrdinal(RecCache* cache, CacheTable& child, CacheNode* parent, const std::string& key);
// The join key of a table's record towards another table (empty: a blank
// key, which matches nothing).
std::string JoinKeyOf(DocumentRecord* doc, uint16_t table, uint16_t other, const uint8_t* record);

void CloseTableTemp(CacheTable* table);
// Forgets a child table's related records (read again when next needed).
void DropRelatedIndex(CacheTable* table);

// Records per batch for a record size: at most 50, never below one (the
// shared area grows to hold one record when it must).
int BatchRecordsFor(uint32_t recordSize);

}  // namespace rows
