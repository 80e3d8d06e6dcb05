// The indexes of one table in its own index file: the file's open state, the
// index states the B-tree operations work on, and the workers over them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dbf_table.h"
#include "own_index_layout.h"
#include "qengine_index.h"

struct ExpressionList;

namespace lqdbf {

enum IndexStateStatus : int { kIdxValid = 0, kIdxInvalid = 1, kIdxFreeState = 2, kIdxBuilding = 3 };
inline constexpr uint32_t kKindKept = 1;      // rebuilt by the driver when found invalid
inline constexpr uint32_t kKindOnDemand = 3;  // dropped for good when found invalid

struct TableIndexes;

// One index. Standard layout with the engine's state first, so that the
// block callbacks find their index from the state they are given.
struct OwnIndex {
    IndexState bt;
    TableIndexes* owner;
    int status;
    uint32_t kind;
    int32_t field;               // engine field number, -1 for an expression key
    ExpressionList* expr;        // expression keys only (owned)
    uint32_t* path;              // search path the engine grows
    uint32_t pathCapacity;
    uint8_t* leaf;
    uint8_t* node;
    uint32_t lockMark;
    bool treeChecked;            // the tree was found sound since the table's open
};

// Where the last search or index-order read of a table stopped.
struct SearchPosition {
    int32_t index = -1;              // index number, -1: none
    uint32_t record = 0;
    std::vector<uint8_t> key;        // the last entry's key
    std::vector<uint8_t> spareKey;   // room for the next search's last key (no allocation per search)
    int mode = 0;
    bool atEnd = false;
    bool bufferFull = false;
};

// The read lock of index `number` (1-based) on a shared table for the time
// of one index walk; nothing on a table of one user.
class IndexReadLock {
public:
    IndexReadLock(DbfTable* t, uint32_t number);
    ~IndexReadLock();
    int status() const { return status_; }
    // Lets the lock go for a while (a rebuild needs every index's lock) and
    // takes it again; Retake answers the lock's status.
    void Release();
    int Retake();
    IndexReadLock(const IndexReadLock&) = delete;
    IndexReadLock& operator=(const IndexReadLock&) = delete;

private:
    DbfTable* table_ = nullptr;
    uint32_t index_ = 0;
    int slot_ = 0;
    int status_ = 0;
    bool held_ = false;
};

// The locks one find keeps across its searches of one index on a shared
// table (the engine asks for it around a gather of index entries): the
// table's edit lock and the index's read lock, taken and checked by the
// first search, stay until the hold ends, another index is searched, this
// handle writes, or kSearchHoldMs pass (then the next search takes them
// again, so other users' writers never wait long).
inline constexpr uint32_t kSearchHoldMs = 100;
struct SearchHold {
    bool on = false;                       // the engine asked for it
    std::unique_ptr<IndexReadLock> lock;   // held: the next search of `index` needs no checks
    uint32_t index = 0;
    uint32_t since = 0;                    // tick count when the locks were taken
    uint32_t ownWrites = 0;                // the table's own write count then
    bool editTaken = false;                // the hold took the edit lock (else it was held already)
};

struct TableIndexes {
    DbfTable* table = nullptr;
    std::string extension = ".LOO";   // in use once the file was opened
    IndexFileHeader header;
    IndexFileDescription desc{};
    IndexTimeStamp seenDirectoryStamp{};
    std::deque<OwnIndex> states;      // index number = position + 1
    bool checkedAtOpen = false;
    bool ansi = false;
    bool probed = false;              // looked for an index file since the open
    bool headerFresh = false;         // `header` is the file's (read or written through this handle)
    // The table file's last-write time at the last index check, and the
    // table's own write count then.
    FILETIME seenWrite{};
    IndexTimeStamp seenUpdateStamp{};  // the header's update stamp then
    uint32_t seenOwnWrites = 0;
    bool seenValid = false;
    // The file's change count at this handle's last index lock.
    uint32_t seenChangeCount = 0;
    bool changeCountKnown = false;
    // A checking hold: the engine's index changes when it began.
    bool checkHold = false;
    uint64_t checkHoldChanges = 0;
    SearchPosition search;
    SearchHold hold;
};

// The table's index record (made on first use), or null when none was made.
TableIndexes& IndexesOf(DbfTable* t);
TableIndexes* FindIndexes(DbfTable* t);
// Frees a table's index states at its close.
void ForgetIndexes(DbfTable* t);
// Lets go of the locks a search hold keeps (the hold itself stays asked for).
void ReleaseSearchHold(DbfTable* t);
// Before a lock over the hold's read lock (unlocking that would drop it too):
// lets go of the read lock, which no later search reuses.
void SuspendSearchHold(DbfTable* t);

// File access.
bool IdxReadAt(HANDLE f, uint64_t offset, void* buffer, uint32_t size);
bool IdxWriteAt(HANDLE f, uint64_t offset, const void* buffer, uint32_t size);
uint64_t IdxFileSize(HANDLE f);

// At an index lock just taken on the table: blocks the engine kept from the
// index file are forgotten unless the file's change count is the one this
// handle saw last (another process may have changed the file), and are kept
// from then on for a shared file until the lock ends; a lock for writing
// moves the count.
void IdxKeptBlocksAtLock(DbfTable* t, bool writing);
// A hold of every index's lock that only checks (`checking`), or another
// hold; at the end of a checking hold that wrote to the index file after
// all, the change count moves then.
void IdxNoteCheckHold(DbfTable* t, bool checking);
void IdxEndCheckHold(DbfTable* t);

// Makes sure the own index file is open (creating it when missing):
// 0, -28, -5006, -5010, -5015.
int didxOpen(DbfTable* t);
int didxCreate(DbfTable* t, const std::string& path);
// The version check of the own index file at the table's open, without
// opening the file for use: -5010 when the file the table would use is of a
// newer version, else 0 (a missing, foreign or older file is dealt with on
// first use).
int didxVersionChk(const DbfTable* t);
// The path of the table's own index file (.OYZ, or a .VDX of ours), or ""
// when there is none; another product's .VDX is never named.
std::string OwnIndexFileInUse(DbfTable* t);
// The update stamp after a write through this driver (or a new file): the
// later of "now" plus a second and the table file's last write plus a minute.
IndexTimeStamp UpdateStampFor(DbfTable* t);
// Reads and checks the header into ti.header: 0, -1032 or -1030.
int ReadHeader(TableIndexes& ti);
int WriteHeader(TableIndexes& ti);
int ReadEntry(TableIndexes& ti, uint32_t entry, IndexDirectoryEntry* e);
int WriteEntry(TableIndexes& ti, uint32_t entry, const IndexDirectoryEntry& e);
int didxLoadDir(TableIndexes& ti);
// Writes the state's directory entry (and stores its key expression once).
int didxStoreEntry(IndexState* state);
int didxFreeNode(IndexState* state, uint32_t* block, int kind);
int didxDelNode(IndexState* state, uint32_t first, uint32_t count, int kind);

// A table nobody else can write while it is open: the header and directory
// held in memory stay the file's between our own reads and writes.
inline bool Exclusive(const DbfTable* t) { return !t->shared && !t->sharedAtOpen; }
inline bool HeaderTrusted(const TableIndexes& ti) {
    return ti.headerFresh && Exclusive(ti.table) && ti.desc.file == ti.table->indexFile;
}

// The text list (own_index_texts.cpp). Reading: *needed gets used + 1; a
// smaller *capacity reads nothing and becomes 0. Writing: -30 above the
// area's capacity; texts beginning with the byte 1 are dropped.
int didxReadTexts(DbfTable* t, uint32_t* capacity, uint32_t* needed, char* buffer);
int didxWriteTexts(DbfTable* t, uint32_t length, const char* list);

// Restructure (own_index_copy.cpp). Carries the character-set flag, the
// passwords, the text list and the sequences into another table's own index
// file; `fieldMap` gives per old field its new index, or 0xFFFF when the
// field was dropped or converted (its sequence goes). Nothing is carried
// from a read-only file; a read-only target file is refused (-6).
int didxCopyFile(DbfTable* from, DbfTable* to, const std::vector<uint32_t>& fieldMap);
// Rewrites the field table's display names and the name table from the
// table's fields after they were renamed in place.
int didxRewriteFieldNames(DbfTable* t);

// Checks run at each use.
int didxChk(DbfTable* t);
// Whether the table file's last-write time moved since the last didxChk
// (one fstat), or no check has looked at it yet: a use that skips didxChk
// then runs it, as another program may have changed values in place.
bool TableWrittenSinceChk(DbfTable* t);
// `storedCount`: the record count at 127 when the caller read it under the
// lock it still holds; read here otherwise (unless the header is trusted).
int didxRecChk(DbfTable* t, const uint32_t* storedCount = nullptr);
int didxChkFld(DbfTable* t);

// Index states.
OwnIndex* NewState(TableIndexes& ti);
void FreeState(OwnIndex* s);
uint32_t KeyWidthOf(uint32_t valueType, uint32_t declaredLength);
// Field layout entry behind engine field i.
const DbfField* LayoutField(const DbfTable* t, uint32_t engineField);

// Maintenance (index_maintenance.cpp).
int CreateIndex(DbfTable* t, const ExpressionList* key, uint32_t kind, int32_t* position, OwnIndex* rebuild);
// `held`: the caller's read lock of the index, let go during a rebuild.
int didxValidate(DbfTable* t, OwnIndex* s, bool rebuild, IndexReadLock* held);
int didxDelete(DbfTable* t, OwnIndex* s);
int didxDrop(DbfTable* t, OwnIndex* s);
int IdxDelAll(DbfTable* t);
// Marks index `number` (1-based) invalid after it was found stale.
void ResetIndex(DbfTable* t, uint32_t number);
int didxAddRecord(DbfTable* t, uint32_t n, const uint8_t* image);
int dupdateIndex(DbfTable* t, uint32_t n, const uint8_t* oldImage, const uint8_t* newImage);

// Every node and leaf of the index's tree is well formed (index_tree_check.cpp).
bool IndexTreeIsSound(TableIndexes& ti, const OwnIndex& s);

// Keys (index_keys.cpp): the key of a record image, key length bytes.
int BuildKey(DbfTable* t, const OwnIndex* s, const uint8_t* image, std::vector<uint8_t>* key);
int CompareRecordNumbers(const void* a, const void* b);

// First byte of the key of a blank value.
inline constexpr uint8_t kBlankFlag = 0x80;

}  // namespace lqdbf
