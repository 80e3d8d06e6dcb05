// The spill file of a view's record cache: cached record images written to
// a temporary file and read back from the offset kept in their node. The
// file is made on the first spill, exclusive to this cache, and removed when
// the cache closes.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace viewbind {

inline constexpr char kSpillPrefix[] = "ZUDU";
// Records the file has room for as soon as it exists.
inline constexpr uint32_t kSpillInitialRecords = 100;

struct CacheNode {
    uint8_t* image = nullptr;    // recordSize bytes
    uint32_t fileOffset = 0;
    bool hasSlot = false;        // fileOffset is this node's place in the file
};

struct RecordCache {
    uint32_t recordSize = 0;
    HANDLE file = nullptr;       // null until the first spill
    char path[260] = {};
    uint32_t slotsTaken = 0;
};

// 1 when the node's image was written (the file made first when needed),
// 0 on any file error (the cache keeps the record in memory).
int RecCacheSpill(RecordCache* cache, CacheNode* node);
// 1 when the node's image was read back from its place in the file.
int RecCacheReload(RecordCache* cache, CacheNode* node);
// Closes and removes the spill file.
void RecCacheClose(RecordCache* cache);

}  // namespace viewbind
