// Push-down of a find to a driver that runs queries itself: the find's
// conditions go to the driver as one compiled formula, and the driver's
// result is read in batches of entries by FndExecMore.
#pragma once

#include <cstdint>
#include <vector>

#include "find/find_block.h"
#include "find/find_result.h"

namespace qengine::find {

// Sort source that delivers no entry.
inline int EmptySortSource(void*, const void**, const void**) { return 1; }

inline constexpr int kNoPushDown = -1;
inline constexpr int kNotTranslated = -1000;
inline constexpr SlotWord kTablePropertyExtendedQueries = 12;
inline constexpr int kSearchOrderedEntries = 16;
inline constexpr int kSearchGroupedEntries = 20;

struct PushDownRequest {
    EngineFind* find;          // null: no conditions (a sort only)
    const FindPart* first;     // the part the table's chains start at
    uint16_t table;
    DocumentRecord* doc;
    const ExpressionList* sortList;
    const uint8_t* formula = nullptr;  // a formula find's compiled condition (then `find` is null)
    uint16_t formulaSize = 0;
    const ExpressionList* groupList = nullptr;    // grouped entries (search kind 20), never counted
    const ExpressionList* summaryList = nullptr;
    bool wholeRecords = false;   // the caller's record callback may look at the whole record
};

// Makes the driver's query and, on success, turns `result` into a driver-side
// result (kind 3) delivering into `sortHandle`. 0, kNoPushDown (the table
// takes no queries), kNotTranslated, or the driver's failure.
int PushDown(const PushDownRequest& request, FindResult* result, uint32_t entrySize, uint32_t* sortHandle);

// A result (kind 3) that delivers the entries of an index of a table (a
// driver's query or a field's index) in its order: search kind 16 for a
// query, 5 or 6 for an index read forwards or backwards.
struct IndexEntries {
    TableHandle* table;
    int32_t index;
    int mode;
    bool ownsIndex;            // deleted with the result
    uint32_t keySize;          // bytes of key after each entry's record id
    int32_t count;             // the records it delivers, -1 when unknown
    const std::vector<uint32_t>* filter = nullptr;  // record numbers delivered (null: all)
    // The index's key list over the table's fields by engine number (null:
    // none): it gives the continuation key after a batch of record images.
    const ExpressionList* keyList = nullptr;
    // The caller's record callback may look at the whole record: entries
    // delivered one by one have their records read in batches for it.
    bool wholeRecords = false;
};
// The record numbers as one bit each.
std::vector<bool> IdBitmap(const std::vector<uint32_t>& ids);
// A result (kind 3) reading the query `index` of the table's driver in its
// order (search kind 16), its entries keyed by `sortList` (may be null). The
// result owns the query; on failure the query is ended here.
int QueryResult(TableHandle* h, int32_t index, const ExpressionList* sortList, bool wholeRecords, FindResult* result,
                uint32_t entrySize, uint32_t* sortHandle);
// Opens an empty sort file in `sortHandle` (when given) for the entries.
int IndexEntriesResult(const IndexEntries& source, FindResult* result, uint32_t entrySize, uint32_t* sortHandle);

// A query of the table's driver for the records that satisfy the chain at
// part `first` (one request), whose entries (search kind 17) carry the value
// of `keyList` after the record id. 0 with the query's index handle (the
// caller ends it with XDeleteIndex), kNoPushDown (the table takes no
// queries), kNotTranslated, or the driver's failure.
inline constexpr int kSearchKeyedEntries = 17;
// Whether the table's driver runs queries itself (table property 12).
bool TakesQueries(TableHandle* h);
// The handle that names the table in queries (table property 2, else the table's own).
TableHandle* QueryName(TableHandle* h);
// A new query of the table's driver (XExtCreate) ordered by `sortList` (may
// be null), whose fields the driver places through the document.
int CreateQuery(TableHandle* h, const ExpressionList* sortList, const DocumentRecord* doc, int32_t* index);
int KeyQuery(const DocumentRecord* doc, uint16_t table, EngineFind* f, uint32_t first, const ExpressionList* keyList,
             int32_t* index);

// FndExecMore of a driver-side result: the next batch of entries through the
// record callback into the sort file; grouped entries come into the caller's
// buffer when it gives one (as many as *wanted and the buffer allow; *wanted
// becomes the number delivered). When the caller asks for record images
// (`wanted` given and above 0, a buffer) and the result can continue after
// one (no filter; a key list or no key), they come into its buffer and
// *wanted becomes the number delivered. 0 more may follow, kFindMoreDone,
// or a failure.
int PushDownMore(FindResult* result, FindRecordFn recordFn, void* context, int32_t* wanted = nullptr,
                 uint32_t bufferSize = 0, void* buffer = nullptr);
int PushDownCount(FindResult* result);
void PushDownFree(FindResult* result);

}  // namespace qengine::find
