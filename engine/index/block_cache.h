// Blocks of index files read through handles no other handle can change
// (opened sharing neither reading nor writing), kept in memory. Every write
// the engine makes to an index file passes here; a driver that writes or
// truncates the file itself, closes it or sees it changed from outside calls
// IndexCacheForget. Handles of shared files are never cached.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace qengine {

// True with `length` bytes at `offset` copied to `buffer` when the cache holds them.
bool CachedRead(HANDLE file, uint64_t offset, void* buffer, uint32_t length);
// Keeps bytes just read from the file.
void CacheRead(HANDLE file, uint64_t offset, const void* buffer, uint32_t length);
// Brings cached bytes in line with a write to the file; `written` false
// (a failed or partial write) forgets the whole file.
void CacheWrite(HANDLE file, uint64_t offset, const void* buffer, uint32_t length, bool written);

}  // namespace qengine
