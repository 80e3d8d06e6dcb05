// Blocks of index files read through handles no other handle can change
// (opened sharing neither reading nor writing), kept in memory. Every write
// the engine makes to an index file passes here; a driver that writes or
// truncates the file itself, closes it or sees it changed from outside calls
// IndexCacheForget. Blocks of shared files are served only while their
// driver says so (IndexCacheKeepShared, from its check under an index lock
// to the lock's end).
//
// Held leaves: a state's leaf buffer still holds the leaf it read last as
// long as no index write and no IndexCacheForget happened since, in any
// file (one process-wide generation), and no other state read into that
// buffer. A step then needs no second read of its leaf, shared files
// included: a driver forgets the file whenever another process may have
// changed it (each index lock it takes).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct IndexState;

namespace qengine {

// True with `length` bytes at `offset` copied to `buffer` when the cache holds them.
bool CachedRead(HANDLE file, uint64_t offset, void* buffer, uint32_t length);
// Hands `use` the kept bytes at `offset` (at least `length` of them) in
// place, without a copy; nothing can change them until `use` returns, and
// `use` must not read or write index blocks itself. False when not kept.
bool UseCachedBytes(HANDLE file, uint64_t offset, uint32_t length, void (*use)(const uint8_t* bytes, void* context),
                    void* context);
template <typename Use>
bool UseCachedBlock(HANDLE file, uint64_t offset, uint32_t length, Use& use) {
    return UseCachedBytes(
        file, offset, length, [](const uint8_t* bytes, void* context) { (*static_cast<Use*>(context))(bytes); }, &use);
}
// Keeps bytes just read from the file.
void CacheRead(HANDLE file, uint64_t offset, const void* buffer, uint32_t length);
// Brings cached bytes in line with a write to the file; `written` false
// (a failed or partial write) forgets the whole file.
void CacheWrite(HANDLE file, uint64_t offset, const void* buffer, uint32_t length, bool written);

// The generation to pass to NoteLeafRead, taken before the read.
uint64_t IndexGeneration();
// Notes that the state's leaf buffer now holds `block`, read from the file
// under `generation`; block -1 (a failed read) notes that it holds nothing known.
void NoteLeafRead(const IndexState* s, int32_t block, uint64_t generation);
// True while the state's leaf buffer still holds the block it last read
// (s->lastBlock) and nothing may have changed it since.
bool LeafStillHeld(const IndexState* s);

}  // namespace qengine
