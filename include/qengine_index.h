// B-tree index files: one open index (IndexState) over a file of nodes and
// leaves (IndexFileDescription), and the operations on it. The owner of the
// file keeps its header, block count and free-run heads and supplies the
// block callbacks; the engine reads, writes, searches, steps, inserts and
// deletes.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "vlmr_export.h"

struct ExpressionList;  // a compiled key list of the expression library
struct IndexState;

inline constexpr uint32_t kIndexNoBlock = 0xFFFFFFFFu;
inline constexpr int kIndexKindLeaf = 0;
inline constexpr int kIndexKindNode = 1;

// Key types of an index.
inline constexpr int32_t kIndexKeyText = 1;
inline constexpr int32_t kIndexKeyList = 8;      // expression-list key buffer
inline constexpr int32_t kIndexKeyRaw = -2;      // raw bytes of the key length
inline constexpr int32_t kIndexKeyRawBase = 9;   // 9 + n: raw bytes, n of them

// Leaf flag bits.
inline constexpr uint16_t kLeafContinuesNext = 0x1;
inline constexpr uint16_t kLeafContinuesPrev = 0x2;

// Status codes of the index operations.
enum IndexStatus : int {
    kIndexNoState = -1021,
    kIndexNoPosition = -1025,     // also: block -1, empty node, absent entry
    kIndexIoFailed = -1015,
    kIndexFreeRunWrite = -1029,
    kIndexFreeRunRead = -1032,
    kIndexNoDepth = -1050,        // internal: the climb reached the root
};

struct IndexFileDescription {
    uint32_t blockCount;    // end of the used file, in node-size blocks
    uint32_t freeNodeHead;  // kIndexNoBlock when none
    uint32_t freeLeafHead;
    uint32_t nodeSize;
    uint32_t leafSize;      // a multiple of nodeSize
    HANDLE file;
};

using IndexDataCompareFn = int (*)(const void* dataPart, const void* wanted);
using IndexAllocBlockFn = int (*)(IndexState* state, uint32_t* block, int kind);
using IndexFreeBlocksFn = int (*)(IndexState* state, uint32_t first, uint32_t count, int kind);
using IndexRootChangedFn = int (*)(IndexState* state);

struct IndexState {
    int32_t ownerEntry;           // -1: served by the default block callbacks
    uint32_t ownerId;
    int32_t keySource;            // field number, -1 expression key, -2 record-id key
    int32_t keyType;
    uint32_t keyLength;           // text: the longest key, flag byte included
    uint32_t dataLength;
    int32_t rootBlock;            // -1: empty index
    uint32_t ownerMarks[3];
    IndexFileDescription* file;
    const ExpressionList* keyList;
    uint32_t** searchPath;        // owner's pointer to the node blocks, root first
    uint32_t pathDepth;
    uint32_t* pathCapacity;       // owner's word holding the path's capacity
    int32_t lastBlock;
    uint8_t* leafBuffer;
    uint8_t* nodeBuffer;
    uint32_t ownerWord;
    int32_t currentGroup;         // -1: no position
    uint32_t currentData;
    IndexDataCompareFn compareData;
    IndexAllocBlockFn allocBlock;
    IndexFreeBlocksFn freeBlocks;
    IndexRootChangedFn rootChanged;
};

VLMR_EXPORT int direadNode(IndexState* state, int32_t block);
VLMR_EXPORT int direadLeaf(IndexState* state, int32_t block);
VLMR_EXPORT int diwriteNode(IndexState* state, const void* buffer, int32_t block);
VLMR_EXPORT int diwriteLeaf(IndexState* state, const void* buffer, int32_t block);
VLMR_EXPORT int dcmpIdxVal(IndexState* state, const void* a, const void* b);

VLMR_EXPORT int dseek(IndexState* state, const void* key, void** dataPart);
VLMR_EXPORT int dseek_next(IndexState* state, const void* key, void** dataPart);
VLMR_EXPORT int dseek_prev(IndexState* state, const void* key, void** dataPart);
VLMR_EXPORT int dcmp_index(IndexState* state, const void* key);
VLMR_EXPORT int dnext_index(IndexState* state, void** dataPart);
VLMR_EXPORT int dnextUniq_index(IndexState* state, void** dataPart);
VLMR_EXPORT int dprev_index(IndexState* state, void** dataPart);
VLMR_EXPORT int dtop_index(IndexState* state, void** dataPart);
VLMR_EXPORT int dbottom_index(IndexState* state, void** dataPart);
VLMR_EXPORT int dfindExact(IndexState* state, const void* key, const void* dataPart);
VLMR_EXPORT int dfindLast(IndexState* state, const void* key, const void* dataPart, int32_t* leafBlock);
VLMR_EXPORT int dgetCurKey(IndexState* state, void* buffer);
VLMR_EXPORT void* dgetCurKeyPtr(IndexState* state);

VLMR_EXPORT int dadd_first(IndexState* state, const void* key, const void* dataPart);
VLMR_EXPORT int dadd_index(IndexState* state, const void* key, const void* dataPart, int mode,
                           int32_t ownerLeafBlock);
VLMR_EXPORT int ddel_index(IndexState* state);

// Default block callbacks over the state's IndexFileDescription (owner word -1).
VLMR_EXPORT int IndexAllocBlock(IndexState* state, uint32_t* block, int kind);
VLMR_EXPORT int IndexFreeBlocks(IndexState* state, uint32_t first, uint32_t count, int kind);
VLMR_EXPORT int IndexRootChanged(IndexState* state);

// The engine keeps blocks of index files opened sharing neither reading nor
// writing. Whoever writes or truncates such a file other than through the
// engine, closes it, or finds it changed from outside, calls this first.
VLMR_EXPORT void IndexCacheForget(HANDLE file);
// Blocks of a shared index file: `serving` 1 when the driver has just made
// sure under an index lock (from a change count every writer moves) that
// what the engine keeps of the file is what it holds: they are kept and
// served from then on; 0 at the lock's end: kept, not served until the
// driver's next such check. IndexCacheForget drops them (the driver calls it
// whenever the file may have changed, and before it closes the handle).
VLMR_EXPORT void IndexCacheKeepShared(HANDLE file, int serving);
// A count that moves with every index block the engine writes and every
// IndexCacheForget in this process.
VLMR_EXPORT uint64_t IndexCacheChanges(void);

// The leaf block reached by the last dseek of the process.
VLMR_EXPORT int32_t dlastSeekLeaf(void);
