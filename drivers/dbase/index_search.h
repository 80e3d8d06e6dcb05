// Searches through an index: positioning by search mode, collecting results,
// and continuing where the last search stopped.
#pragma once

#include <cstdint>

#include "dbf_table.h"

namespace lqdbf {

enum SearchMode : int {
    kSearchEqual = 0, kSearchGreater = 1, kSearchGreaterEqual = 2, kSearchLess = 3, kSearchLessEqual = 4,
    kSearchAll = 5, kSearchAllBackward = 6, kSearchBeginsWith = 7,
};

// Receives one result: 0 taken, -2000 no room (the search stops and the next
// call starts with this entry), -1013 the record is gone (the index is stale).
class SearchSink {
public:
    virtual ~SearchSink() = default;
    // 0, kRecordDeleted (the record is passed over) or an error, which ends the search.
    virtual int Take(uint32_t record, const uint8_t* key, uint32_t keyLength) = 0;
};

// Record numbers with their keys, one after another.
class IdSink : public SearchSink {
public:
    explicit IdSink(uint8_t* out) : out_(out) {}
    int Take(uint32_t record, const uint8_t* key, uint32_t keyLength) override;
private:
    uint8_t* out_;
};

// The engine's hold of the locks across one find's searches (see SearchHold):
// on, or off (its locks let go).
int SetSearchHold(DbfTable* t, bool on);
// Whether a search of `index` now runs under the hold's locks, taken and
// checked by an earlier search of the same index.
bool SearchHeld(DbfTable* t, uint32_t index);

int didxSearch(DbfTable* t, uint32_t index, const void* key, int mode, int32_t* count, SearchSink& sink);
int didxSearchNext(DbfTable* t, uint32_t index, const void* key, const void* lastKey, uint32_t lastRecord, int mode,
                   int32_t* count, SearchSink& sink);

// Value lists: distinct keys (or last-part values under given leading parts).
int ListValues(DbfTable* t, uint32_t index, const void* leading, const void* after, int32_t* count, uint8_t* out);

}  // namespace lqdbf
