/*
 * Moves cached record images to a temporary file and back, one slot of recordSize bytes per node.
 * The first spill makes the file, and a node takes the next free slot on its own first spill and
 * keeps it. Closing removes the file and starts the slots from 0.
 */
#include "record_spill.h"

#include "platform/win_files.h"
#include "temp_files.h"
#include "platform/win_system.h"

namespace viewbind {
namespace {

// With a high word passed, an offset above 2 GB is not taken as negative, and
// INVALID_SET_FILE_POINTER may be a valid position, so the last error decides.
bool Seek(HANDLE file, uint32_t offset) {
    LONG high = 0;
    return SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
           GetLastError() == NO_ERROR;
}

// A new temporary file of the prefix, claimed exclusively, already long
// enough for the first records.
bool CreateSpillFile(RecordCache* cache) {
    HANDLE file = app::TempFileCreate(kSpillPrefix, cache->path);
    if (!file) return false;
    const char last = 0;
    DWORD written = 0;
    // One byte written behind the 100th slot extends the file: 16-byte records give 1601 bytes.
    if (!Seek(file, kSpillInitialRecords * cache->recordSize) || !WriteFile(file, &last, 1, &written, nullptr) ||
        written != 1) {
        app::TempFileRemove(file, cache->path);
        return false;
    }
    cache->file = file;
    return true;
}

}  // namespace

int RecCacheSpill(RecordCache* cache, CacheNode* node) {
    if (!cache || !node || !node->image || cache->recordSize == 0) return 0;
    if (!cache->file && !CreateSpillFile(cache)) return 0;
    // Spilling again overwrites the node's old slot.
    if (!node->hasSlot) {
        node->fileOffset = cache->slotsTaken * cache->recordSize;
        node->hasSlot = true;
        ++cache->slotsTaken;
    }
    DWORD written = 0;
    if (!Seek(cache->file, node->fileOffset) ||
        !WriteFile(cache->file, node->image, cache->recordSize, &written, nullptr) || written != cache->recordSize)
        return 0;
    return 1;
}

int RecCacheReload(RecordCache* cache, CacheNode* node) {
    if (!cache || !node || !node->image || !cache->file || !node->hasSlot) return 0;
    DWORD read = 0;
    if (!Seek(cache->file, node->fileOffset) || !ReadFile(cache->file, node->image, cache->recordSize, &read, nullptr) ||
        read != cache->recordSize)
        return 0;
    return 1;
}

void RecCacheClose(RecordCache* cache) {
    if (!cache || !cache->file) return;
    app::TempFileRemove(cache->file, cache->path);
    cache->file = nullptr;
    cache->slotsTaken = 0;
}

}  // namespace viewbind
