// The process-wide table behind the Global/Local memory functions (internal).
// Every operation takes the table's lock; none touches the last-error value:
// each returns its Win32 result together with the error to report.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform::detail {

// Sits in front of every block so that an address leads back to its handle.
struct alignas(16) MemoryBlockPrefix {
    uint32_t magic;
    uint32_t handle;
    uint64_t reserved;
};

template <typename T>
struct MemoryResult {
    T value;
    DWORD error;  // ERROR_SUCCESS or the code for SetLastError
};

class MemoryTable {
public:
    static MemoryTable& Instance();

    MemoryResult<HGLOBAL> Alloc(UINT flags, size_t bytes);
    MemoryResult<void*> Lock(HGLOBAL mem);
    MemoryResult<BOOL> Unlock(HGLOBAL mem);
    MemoryResult<HGLOBAL> ReAlloc(HGLOBAL mem, size_t bytes, UINT flags);
    MemoryResult<size_t> Size(HGLOBAL mem);
    MemoryResult<HGLOBAL> Free(HGLOBAL mem);
    MemoryResult<HGLOBAL> HandleOf(const void* address);
    MemoryResult<UINT> Flags(HGLOBAL mem);

    bool SetAlwaysMoves(bool on);
    size_t LiveCount();

private:
    struct Entry {
        std::byte* raw = nullptr;  // prefix + data; null while discarded or free
        size_t size = 0;
        size_t capacity = 0;       // bytes the allocation holds; >= size
        UINT flags = 0;            // GMEM_MOVEABLE, GMEM_DISCARDABLE, GMEM_DDESHARE
        uint32_t locks = 0;
        uint8_t generation = 0;    // bumped on free so stale ids stop matching
        bool live = false;
    };

    Entry* Find(HGLOBAL mem);
    uint32_t IdOf(size_t index) const;
    bool Resize(Entry& entry, uint32_t id, size_t bytes, bool mayMove, bool zero);
    std::byte* NewBlock(uint32_t id, size_t bytes, bool zero);

    std::mutex mutex_;
    std::vector<Entry> entries_;         // entry i has index i + 1
    std::vector<uint32_t> freeIndexes_;  // reused last-freed first
    size_t liveCount_ = 0;
    bool alwaysMoves_ = false;
};

}  // namespace platform::detail
