// The scratch table: a private temporary table whose records live in a .ZZZ
// heap, whose memo values live in a .MMM file of 32-byte blocks and whose
// indexes are B-trees in a .XXX file. A scratch table may also stand in
// front of a slow source table as its cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "qengine.h"
#include "qengine_index.h"

struct ExpressionList;
struct RecordBuffer;

namespace lqzdb {

inline constexpr uint32_t kNone = 0x3FFFFFFF;            // no position
inline constexpr uint32_t kCompanionBit = 0x80000000u;   // record lives in the companion table
inline constexpr uint32_t kUnresolvedBits = 0xC0000000u; // source part of the id not filled in
inline constexpr uint32_t kPositionMask = 0x3FFFFFFFu;
inline constexpr uint32_t kMemoAtSource = 0x12345678u;
inline constexpr uint32_t kNoMemo = 0xFFFFFFFFu;
inline constexpr uint32_t kHeaderSize = 14;
// The smallest room listed as a free block: its 16-byte head and the 5-byte
// boundary tag at its end must not overlap.
inline constexpr uint32_t kMinFreeBlock = 21;
inline constexpr uint32_t kTypeCode = 16;
inline constexpr int kBatchBuffers = 10;
inline constexpr uint32_t kDataTailLimit = 256 * 1024;

inline constexpr int kStatusNoRecord = -1013;
inline constexpr int kStatusSeek = -1006;
inline constexpr int kStatusIo = -5;
inline constexpr int kStatusInsertWrite = -1009;
inline constexpr int kStatusMemoRead = -1035;
inline constexpr int kStatusMemoWrite = -1036;
inline constexpr int kStatusMemoOpen = -1037;
inline constexpr int kStatusMemoExists = -1011;
inline constexpr int kStatusMemoKey = -1038;
inline constexpr int kStatusIndexOpen = -28;
inline constexpr int kStatusNoIndex = -1021;
inline constexpr int kStatusEnd = -1025;
inline constexpr int kStatusBufferSmall = -2000;
inline constexpr int kStatusSourceGone = -1005;

enum ValueKind : uint32_t {
    kNumber = 0, kText = 1, kDate = 2, kTime = 3, kMemo = 4, kBoolean = 5, kPicture = 6,
};

inline bool IsMemoType(uint32_t type) { return type == kMemo || type == kPicture; }

// One local index: the engine's B-tree state and what the driver keeps beside it.
struct IndexSlot {
    enum State : int32_t { kValid = 0, kRebuild = 1, kFree = 2, kBuilding = 3 };
    IndexState bt{};
    int32_t state = kFree;
    int32_t keep = 3;            // 1: may be rebuilt on demand
    ExpressionList* expr = nullptr;
    std::vector<uint8_t> leaf, node;
    uint32_t* path = nullptr;    // search path the engine grows
    uint32_t pathCapacity = 0;
};

// Everything a table keeps in its files. A transaction swaps whole contents
// between the open handle and its held copy.
struct Storage {
    std::string path;  // the .ZZZ file
    HANDLE data = INVALID_HANDLE_VALUE;
    uint32_t first = kNone, firstLength = 0, last = kNone, lastLength = 0;
    uint32_t endOfData = 0, freeHead = kNone, count = 0;
    // The next link the last record carries in the file, when known.
    uint32_t lastNext = kNone;
    bool lastNextKnown = false;
    std::vector<std::unique_ptr<IndexSlot>> slots;
    IndexFileDescription indexFile{};
    int indexPoolSlot = -1;
    bool indexFileMade = false;
    uint32_t lastIndexId = 0;
    // Appends past the data file's end wait in `tail` and reach the file
    // in one write once it holds `tailLimit` bytes (or another write needs
    // the file): every data-file transfer goes through DataRead/DataWrite.
    uint64_t fileSize = 0;  // bytes of the data file on disk
    std::vector<uint8_t> tail;
    uint32_t tailLimit = kDataTailLimit;
    HANDLE memo = INVALID_HANDLE_VALUE;
    uint32_t memoFreeHead = 0;
    int memoPoolSlot = -1;
    bool memoFileMade = false;
};

// For each index number the source gave out, its key expression.
struct KeyEntry {
    int32_t number = 0;
    int32_t local = 0;  // the index built for it in the companion table
    ExpressionList* expr = nullptr;
};

struct ScratchTable {
    TableHandle head{};
    std::vector<FieldDescriptor> fields;
    std::vector<uint8_t> image, spare;  // current and spare record images
    uint32_t maxRecord = 0, fixedEnd = 0, textCount = 0, sourceIdAt = 0;
    bool hasMemos = false;
    std::unique_ptr<Storage> st;

    // Cache of a source.
    bool cache = false, readOnly = false, copyingIn = false, exhausted = false, detached = false;
    uint32_t sourceIdSize = 0;  // R
    CacheSourceBlock block{};
    TableHandle* source = nullptr;
    std::vector<uint8_t> sourceBuffers;
    uint32_t sourceBufferSize = 0;
    SlotWord readCursor = 0;
    bool readOpen = false;
    SlotWord searchCursor = 0;  // the source search of Search and SearchNext
    bool searchOpen = false;
    int32_t lastFullRead = 0;  // -1 chain order, 0 none, else the source index
    bool memosReread = false;
    std::unique_ptr<Storage> held;  // contents before a source transaction
    bool holding = false;
    bool heldExhausted = false;
    int32_t heldLastFullRead = 0;
    std::vector<KeyEntry> keys;
    // Source cursors of searches that deliver record ids (types 17 and 20),
    // each with the index number it serves.
    struct IdSearch {
        SlotWord cursor = 0;
        int32_t index = 0;  // 0: free entry
    };
    std::vector<IdSearch> idSearches;
    ScratchTable* companion = nullptr;         // records found by related-record searches
    ScratchTable* pendingCompanion = nullptr;  // set aside by Hold 2

    ScratchTable* next = nullptr;
    int openCount = 0;
};

// Open tables and the current table.
ScratchTable* OpenList();
void PushOpen(ScratchTable* t);
void UnlinkOpen(ScratchTable* t);
ScratchTable* AsTable(TableHandle* h);
inline ScratchTable* AsTable(SlotWord w) { return AsTable(reinterpret_cast<TableHandle*>(w)); }

// Files (positioned reads and writes; true when every byte moved).
bool ReadAt(HANDLE f, uint64_t offset, void* bytes, uint32_t size, uint32_t* got = nullptr);
bool WriteAt(HANDLE f, uint64_t offset, const void* bytes, uint32_t size);
// The data file as the table sees it: what is on disk with the pending
// tail after it. DataWrite fails with nothing written when the tail cannot
// be put on disk; what was written before stays readable.
bool DataRead(Storage* s, uint64_t offset, void* bytes, uint32_t size, uint32_t* got = nullptr);
bool DataWrite(Storage* s, uint64_t offset, const void* bytes, uint32_t size);
bool FlushDataTail(Storage* s);
void DropDataTail(Storage* s);  // the file was emptied
std::string WithExtension(const std::string& path, const char* extension);
int CreateDataFile(const std::string& path, HANDLE* file);
int MakeScratchFile(std::string* path, HANDLE* file);
void CloseStorage(Storage* s, bool deleteFiles);
int NewStorage(ScratchTable* t, std::unique_ptr<Storage>* out);

// Record ids inside record buffers.
uint8_t* BufferRecordId(const ScratchTable* t, RecordBuffer* b);
uint32_t BufferUsedBytes(const RecordBuffer* b);
uint32_t IdPosition(const ScratchTable* t, const uint8_t* id);
uint32_t IdLength(const ScratchTable* t, const uint8_t* id);
void SetIdPlace(const ScratchTable* t, uint8_t* id, uint32_t position, uint32_t length);

// Storage (records and free space).
int ReadStoredRecord(ScratchTable* t, uint32_t position, uint32_t length, bool headerOnly);
int PackRecord(ScratchTable* t, RecordBuffer* b, bool newRecord, bool memosAtSource, uint32_t* length);
int UnpackRecord(ScratchTable* t, RecordBuffer* b, uint32_t space);
int StoreNewImage(ScratchTable* t, uint32_t length, uint32_t* position, uint32_t* stored);
int InsertLocal(ScratchTable* t, RecordBuffer* b);
int InsertRow(ScratchTable* t, const uint8_t* sourceId, uint32_t* position, uint32_t* length);
int RewriteRecord(ScratchTable* t, uint8_t* id, uint32_t newLength);
int ModifyLocal(ScratchTable* t, RecordBuffer* b, bool memosAtSource);
int DeleteStoredRecord(ScratchTable* t, uint32_t position, uint32_t length);
int AllocateSpace(ScratchTable* t, uint32_t* length, uint32_t* position);
int FreeSpace(ScratchTable* t, uint32_t position, uint32_t size);
uint32_t ImageLength(const ScratchTable* t);
uint32_t ImageNext(const ScratchTable* t);
uint32_t ImagePrev(const ScratchTable* t);
bool ImageIsRow(const ScratchTable* t);
const uint8_t* ImageSourceId(const ScratchTable* t);
bool IsChainEnd(const ScratchTable* t, uint32_t position);
void ResetStorage(ScratchTable* t);

// Memo values.
int WriteMemoData(ScratchTable* t, uint32_t* block, uint32_t length, const uint8_t* data, bool picture);
int ReadMemoData(ScratchTable* t, uint32_t block, uint32_t* size, uint8_t* buffer, uint32_t* length, bool picture,
                 uint8_t* extra);
int CreateMemoFile(ScratchTable* t);
int OpenMemoFile(ScratchTable* t);
uint32_t MemoWord(const ScratchTable* t, uint32_t field);
void SetMemoWord(ScratchTable* t, uint32_t field, uint32_t word);

// File-slot pool of index and memo files.
int InitFileSlots(int count);
int AcquireFileSlot(Storage* owner, int kind);
void TouchFileSlot(int slot);
void ReleaseFileSlot(int slot);
void ReleaseSlotsOf(Storage* owner);
inline constexpr int kSlotKindIndex = 2;
inline constexpr int kSlotKindMemo = 3;
int OpenIndexFile(ScratchTable* t);
void CloseIndexFile(Storage* s);
void CloseMemoFile(Storage* s);

// Indexes.
int AddRecordKeys(ScratchTable* t, uint32_t position, uint32_t length);
int ReplaceRecordKeys(ScratchTable* t, uint32_t oldPosition, uint32_t oldLength, bool deleting, uint32_t newPosition,
                      uint32_t newLength);
void ResetIndexFile(ScratchTable* t);
inline constexpr int32_t kRecordIdKey = -2;  // the key source of the source-record-id index
// The index on the source record ids of a cache, built on first use.
int BuildIdIndex(ScratchTable* t, int32_t* number);
// Where the copy of a source record is kept; kStatusNoRecord when none.
int FindBySourceId(ScratchTable* t, const uint8_t* sourceId, uint32_t* position, uint32_t* length);
void FreeIndexSlots(Storage* s);

// Cache steps.
bool Attached(const ScratchTable* t);
bool CanFetch(const ScratchTable* t);
int FetchMore(ScratchTable* t);
int FillCache(ScratchTable* t);
void CloseSourceRead(ScratchTable* t);
void CloseSourceSearch(ScratchTable* t);
void ForgetContentsAfterRollback(ScratchTable* t);
int InsertFromSource(ScratchTable* target, const ScratchTable* from, int32_t count, std::vector<uint32_t>* positions);

// Reference rows: the row at `position` and the rows after it along the
// chain (ten in all at most) become full records read from the source; the
// first one's new place is returned. -1005 when the source no longer has one.
int CompleteRowsFrom(ScratchTable* t, uint32_t position, uint32_t* newPosition, uint32_t* newLength);
// The rows named by `count` record ids (`stride` bytes apart) are completed;
// each id receives its record's new place.
int CompleteRowsAt(ScratchTable* t, uint8_t* ids, int32_t count, uint32_t stride);

// SearchIdx and SearchNextIdx (with the current record) on an attached cache.
int SearchIdsAtSource(ScratchTable* t, SlotWord index, const void* key, SlotWord type, int32_t* count, uint8_t* out,
                      bool more, const uint8_t* current, const void* currentKey);
void CloseIdSearches(ScratchTable* t);

// Sibling caches of the same source table.
int DropSiblingCopies(ScratchTable* t, SlotWord count, const uint8_t* sourceIds, uint32_t stride);
int UpdateSiblingCopies(ScratchTable* t, const uint8_t* oldSourceId, RecordBuffer* buffer);

// Caches fed by callbacks.
bool CallbackSource(const ScratchTable* t);
bool HasCallback(const ScratchTable* t, int word);
int FetchFromCallback(ScratchTable* t);
int CopyMemosFromBuffer(ScratchTable* t, RecordBuffer* b);
// Re-reads a record through the read-direct callback; `delivered` is false
// when the cache has none.
int CallbackReRead(ScratchTable* t, const uint8_t* id, bool refetch, uint32_t space, RecordBuffer* buffer,
                   bool* delivered);
int ReReadRecord(ScratchTable* t, uint8_t* id, uint32_t space, RecordBuffer* buffer, bool store, bool refetch);
int CallbackCount(ScratchTable* t, int32_t* count, SlotWord exact);
int CallbackUnlock(ScratchTable* t);
bool CallbackClose(ScratchTable* t);

// Companion tables.
inline bool IsCompanionId(uint32_t position) { return (position & kUnresolvedBits) == kCompanionBit; }
// The related-record search of types 18 and 21: 0 with the companion table
// and its index, 1000 when nothing was found, or a failure.
int CompanionSearch(ScratchTable* t, int32_t index, const void* key, bool firstBatchOnly, ScratchTable** companion,
                    int32_t* localIndex);
void CloseCompanion(ScratchTable** companion);
void ClearLocalKeys(ScratchTable* t);

// A pointer passed in a slot word of a driver call.
inline SlotWord AsWord(const void* p) { return reinterpret_cast<SlotWord>(p); }

// Longest text value of a field.
inline constexpr uint32_t kMaxTextLength = 256;
// What a blank number and a blank boolean are stored as.
inline constexpr uint64_t kNullNumberBits = 0x27A3E95C7B7E09F4ull;
inline constexpr uint8_t kNullBoolean = 0x66;

}  // namespace lqzdb
