// The file context of an open table or index file and its block cache:
// lookup through slot hints and a recency list, physical block transfers
// (through the cipher for protected files), header flush and refresh, and the
// record-block writes (insert with split, delete with unlink, free lists).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "px_format.h"

namespace lqpdx {

inline constexpr int kContextMark = 9786;
inline constexpr int32_t kOrdinalUnknown = -100;
inline constexpr uint8_t kBlockValid = 0x01;
inline constexpr uint8_t kBlockDirty = 0x1E;
inline constexpr uint8_t kNoHint = 255;

// Walk flags of a data context.
enum PxWalkFlag : unsigned { kWalkSequential = 2, kWalkReread = 4, kWalkForward = 8, kWalkBackward = 16 };

struct PxBlockDesc {
    uint16_t block = 0;
    uint8_t state = 0;
    int32_t firstOrdinal = kOrdinalUnknown;
    uint16_t count = 0;
    uint8_t* buffer = nullptr;

    bool Dirty() const { return (state & kBlockDirty) != 0; }
};

struct PxCacheNode {
    int next = -1, prev = -1;  // towards the least / most recently used end
};

// One level of an index search path: the block it holds and the cache node
// that last held it.
struct PxPathEntry {
    uint16_t block = 0;
    uint8_t hint = kNoHint;
    int offset = 0;
};

struct PxOpenOptions {
    int cacheSize = 8;
    bool shared = false;
    bool readOnly = false;
    bool checkPassword = false;  // compare the password's check words with the header
    std::string password;
};

struct PxFileContext {
    int mark = kContextMark;
    std::string path;
    HANDLE file = nullptr;
    PxHeader h;
    bool shared = false, readOnly = false;
    bool encrypted = false;
    uint8_t kH = 0, kL = 0;
    uint8_t* cipherBuffer = nullptr;
    uint8_t* buffers = nullptr;
    std::vector<PxBlockDesc> descs;
    std::vector<PxCacheNode> nodes;
    int head = -1, tail = -1;  // most and least recently used node
    uint8_t hints[32];
    unsigned walkFlags = 0;
    int readAhead = 0;
    uint16_t currentBlock = 0;
    int currentOffset = 0;
    int32_t currentOrdinal = 0;
    int currentDesc = -1;
    bool headerDirty = false;
    bool checkPending = false;
    uint32_t seenCounter = 0, seenSecond = 0;
    int32_t lastAutoInc = 0;
    std::vector<PxPathEntry> path_;  // index files: the search path, root first

    int CacheSize() const { return static_cast<int>(descs.size()); }
    int RecordSize() const { return h.recordSize; }
    uint8_t* Record(const PxBlockDesc& d, int slot) const {
        return d.buffer + kBlockHeaderSize + static_cast<size_t>(slot) * h.recordSize;
    }
};

// Opens a table or index file and reads its header; a protected file needs
// the scramble tables (-43 without them) and, with checkPassword, a password
// whose check words match the header (-44 otherwise).
int PxOpenContext(const std::string& path, const PxOpenOptions& options, PxFileContext** out);
// Flushes (unless shared) and frees the context.
int PxCloseContext(PxFileContext* ctx);

int PxReadBlock(PxFileContext* ctx, uint32_t block, uint8_t* buffer);
int PxWriteBlock(PxFileContext* ctx, uint32_t block, const uint8_t* buffer);

// Makes `block` the current block of a table file (its descriptor the
// current descriptor); first ordinal -100 when the caller does not know it.
int PxReadDataBlock(PxFileContext* ctx, int32_t firstOrdinal, uint16_t block, int32_t ordinalOffset);
PxBlockDesc* PxCurrentDesc(PxFileContext* ctx);
int PxReadIndexBlock(PxFileContext* ctx, PxPathEntry* entry, uint16_t block, PxBlockDesc** out);

int PxFlushTable(PxFileContext* ctx);
int PxRefreshTableHeader(PxFileContext* ctx, bool forced);
int PxRefreshIndexHeader(PxFileContext* ctx);
int PxTableChanged(PxFileContext* ctx, bool* changed);
void PxDropCache(PxFileContext* ctx);

// What an insert reports for the index update.
struct PxInsertReport {
    bool targetChanged = false;   // the block that was the target when the insert began
    uint16_t targetBlock = 0;
    uint16_t targetCount = 0;
    bool newBlock = false;
    uint16_t newBlockNumber = 0;
    uint16_t newCount = 0;
};
// A table with an auto-increment column gives the new record the next
// counter value unless `assignCounter` is false (a record that moves keeps
// its value).
int PxInsertIntoBlock(PxFileContext* ctx, int desc, const uint8_t* record, int position, PxInsertReport* report,
                      bool assignCounter = true);

struct PxDeleteReport {
    bool emptied = false;
    uint16_t freedBlock = 0;
};
int PxDeleteFromBlock(PxFileContext* ctx, int desc, int position, PxDeleteReport* report);

int PxFreeDataBlock(PxFileContext* ctx, uint16_t block, PxBlockDesc* desc);
int PxFreeIndexBlock(PxFileContext* ctx, uint16_t block, PxBlockDesc* desc);
int PxTakeFreeIndexBlock(PxFileContext* ctx, PxBlockDesc** out);
// A fresh, empty index block: from the free list, else the block after the
// last (a dirty buffer it replaces is written back first). Blocks in use
// grows by one.
int PxNewIndexBlock(PxFileContext* ctx, PxBlockDesc** out);

// Appends a record at the end of a table's chain (the entry order of an
// unkeyed table): fetch the last block and insert after its last record.
int PxAppendRecord(PxFileContext* ctx, const uint8_t* record, bool assignCounter = true);

// Walks the data chain from the first block, calling `visit` per record;
// a link that leaves the file or loops gives -3, never an endless walk.
int PxWalkChain(PxFileContext* ctx, void (*visit)(const uint8_t* record, void* user), void* user);

}  // namespace lqpdx
