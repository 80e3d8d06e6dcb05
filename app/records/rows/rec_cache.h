// The related-record cache of a view: per table of the document an index
// of record nodes keyed by the record's key image (its record id), and
// for every cached parent record a doubly linked window of its related
// records of each child table; the main table has one window of its own.
// Each window end says whether the data is known to end there (1) or was
// not read (2). What the cache does not hold is read from the table in
// batches of up to 50 records (related records through the child table's
// related index, whose records wait in the table's temporary file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "rows.h"

struct DocumentRecord;
struct TableRecord;

namespace rows {

inline constexpr uint8_t kEndKnown = 1;     // no data beyond
inline constexpr uint8_t kEndUnread = 2;    // not read yet
inline constexpr int32_t kOrdinalUnknown = static_cast<int32_t>(0x80000000u);
inline constexpr int kBatchRecords = 50;
inline constexpr size_t kPreparedNodes = 100;

struct CacheNode;

// A link to a neighbour, or (node null) an end marker.
struct CacheLink {
    CacheNode* node = nullptr;
    uint8_t mark = kEndUnread;
};

struct CacheWindow {
    CacheLink first;
    CacheLink last;
};

struct CacheNode {
    CacheLink prev, next;
    int32_t references = 0;
    int32_t ordinal = kOrdinalUnknown;
    uint8_t state = kStateLoaded;
    bool live = false;
    std::vector<uint8_t> image;            // the image without its state byte
    std::string key;                       // the record id bytes
    CacheNode* owner = nullptr;            // the parent record whose window holds it (null: the root window)
    std::vector<CacheWindow> children;     // one window per child table
    CacheNode* keyNext = nullptr;          // the next node in its bucket of the table's key index
};

// A child table's records grouped by join key, in file order within a key:
// the stand-in for the found set's related records. One pass over the table
// writes them, key after key, to the table's temporary file; memory keeps
// where each record lies and where each key's run starts. The snapshot is
// dropped when the cache's upkeep changes the table.
struct RelatedEntry {
    uint64_t offset = 0;   // in the file
    uint32_t size = 0;
    std::string id;        // the record's id bytes (RecordKey)
};
struct RelatedRun {
    uint32_t first = 0;    // index into the entries
    uint32_t count = 0;
};
struct RelatedIndex {
    bool built = false;
    std::vector<RelatedEntry> entries;
    // The join keys in ascending order, each with its run at the same place.
    std::vector<std::string> keys;
    std::vector<RelatedRun> runs;
    // The bytes last read from the file: windows are read one after another
    // in key order, so one read serves many of them.
    std::vector<uint8_t> readAhead;
    uint64_t readAheadStart = 0;
};

struct CacheTable {
    uint16_t table = 0;
    uint16_t parent = 0;        // in the view's join tree (0 for the root)
    uint16_t childIndex = 0;    // among the parent's children
    TableRecord* record = nullptr;
    std::vector<uint16_t> children;
    std::vector<std::unique_ptr<CacheNode>> nodes;
    std::vector<CacheNode*> freeNodes;
    // The live nodes by key: a hash table chained through the nodes, so that
    // linking a node allocates nothing. Nodes of one key keep the order they
    // were linked in.
    std::vector<CacheNode*> keyBuckets;
    CacheWindow rootWindow;
    CacheNode* current = nullptr;
    CacheNode* editNode = nullptr;
    bool editInUse = false;
    size_t liveCount = 0;
    HANDLE tempFile = nullptr;
    char tempPath[260] = {};
    RelatedIndex related;
};

struct RecCache {
    DocumentRecord* doc = nullptr;
    uint16_t root = 0;
    std::vector<CacheTable> tables;   // table t at t - 1
    CacheTable* Table(uint16_t t) { return t && t <= tables.size() ? &tables[t - 1] : nullptr; }
};

// Made for the current view's document with the given root; null when out
// of memory.
RecCache* RecCacheCreate(DocumentRecord* doc, uint16_t root);
// Frees the cache: closes and deletes each table's temporary file.
void DocFreeTableScratch(RecCache* cache);

// Answers from the cache (modes 0 first, 1 next, 2 previous, 3 last): 1 when
// it knows (*found: a record was produced; with fill in modes 0 and 3 a
// known-empty window sets the image to state 2 and counts as found), 0 when
// it does not.
int RecCacheStep(RecCache* cache, Row* row, uint16_t table, int mode, bool fill, bool* found);
// Makes the table's current node the node of the row's record; 1 when it is
// cached in the right window.
int RecCacheLocate(RecCache* cache, const Row* row, uint16_t table);
// Reads a batch from the table (type 0 from the start, 1 after the row's
// record, 2 before it, 3 from the end) into the row's window; 1 when records
// were inserted, 0 when none (the window end is then known), negative: the
// engine's status.
int RecCacheReadBatch(RecCache* cache, Row* row, uint16_t table, int type);
// Moves the row's table by a distance: through the cache as far as it
// knows, then with one relative read of the table (the records it brings
// join the window as a run of their own). The distance moved (short of the
// distance at an end); negative statuses are not distances: *status gets
// them.
int32_t RecCacheJump(RecCache* cache, Row* row, uint16_t table, int32_t distance, int* status);
// Upkeep after commit: an inserted record (the row shows it) linked at the
// end of its window when that end is known, a changed record re-keyed, a
// deleted record's node freed.
void RecCacheInsertRecord(RecCache* cache, const Row* row, uint16_t table);
int RecCacheRecordChanged(RecCache* cache, const uint8_t* oldImage, const Row* row, uint16_t table);
void RecCacheRemoveRecord(RecCache* cache, const Row* row, uint16_t table);
// Drops every window and node of the table (and of the tables below it).
void RecCacheReleaseAll(RecCache* cache, uint16_t table);
// The position of row B's record in the window list that starts at row A's
// record: the count of steps, or -1 when not found.
int RecCacheDistance(RecCache* cache, const Row* rowA, const Row* rowB, uint16_t table);
// Frees the table's nodes no row holds, window by window (not the current one).
void RecCachePurge(RecCache* cache, uint16_t table);

// Engine reads made by all caches (batches and related-index passes).
uint64_t RecCacheReadCount();
// The status of the last failed engine read (0 none).
int RecCacheLastStatus();

}  // namespace rows
