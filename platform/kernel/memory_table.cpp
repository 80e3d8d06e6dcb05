/*
 * Hands out 32-bit handles for heap blocks and resolves them through one table, so a block can
 * move or be discarded while its handle stays the same. A handle packs a slot index with that
 * slot's generation, and operations given one look it up with Find while holding the mutex. A
 * prefix in front of the data records the handle, which is how an address leads back to it.
 * Methods report errors beside their result and leave the last-error value to the caller.
 */
#include "memory_table.h"

#include "platform/win_memory.h"

#include <cstdlib>
#include <cstring>

namespace platform::detail {

namespace {

// The low 24 bits of a handle hold the slot index plus one, the upper 8 its generation, as wide as
// Entry::generation.
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kPrefixMagic = 0x4D424C4B;
// Refused before malloc sees it: a size this large is a wrapped computation.
constexpr size_t kMaxBlockBytes = size_t{1} << 36;
// GMEM_ZEROINIT is left out because it acts on a single call and is not a property of the block.
constexpr UINT kKeptFlags = GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_DDESHARE;

std::byte* PayloadOf(std::byte* raw) { return raw + sizeof(MemoryBlockPrefix); }

// Reads the prefix in front of an address that may not be one of ours; the
// table confirms the answer afterwards, so a stray read only finds nothing.
__attribute__((no_sanitize("address"))) uint32_t PeekPrefixHandle(const void* address, uint32_t& magic)
{
    auto prefix = reinterpret_cast<const volatile uint32_t*>(
        static_cast<const std::byte*>(address) - sizeof(MemoryBlockPrefix));
    // The word order follows MemoryBlockPrefix: magic first, then handle.
    magic = prefix[0];
    return prefix[1];
}

}  // namespace

MemoryTable& MemoryTable::Instance()
{
    // Never destroyed: other libraries may free blocks from their own static
    // destructors at exit.
    static MemoryTable* table = new MemoryTable;
    return *table;
}

// Adding one keeps every handle nonzero, so null can mean failure. Slot 4 in generation 2 gives 5
// | 2 << 24 = 0x02000005.
uint32_t MemoryTable::IdOf(size_t index) const
{
    return static_cast<uint32_t>(index + 1) | (uint32_t{entries_[index].generation} << kIndexBits);
}

// Reverses IdOf. The caller must hold mutex_ and drop the pointer before releasing it, since Alloc
// may grow entries_ and move the entries.
MemoryTable::Entry* MemoryTable::Find(HGLOBAL mem)
{
    auto value = reinterpret_cast<uintptr_t>(mem);
    // Checked before narrowing, or 0x100000005 would pass as handle 5.
    if (value == 0 || value > UINT32_MAX)
        return nullptr;
    uint32_t id = static_cast<uint32_t>(value);
    uint32_t index = id & kIndexMask;
    if (index == 0 || index > entries_.size())
        return nullptr;
    Entry& entry = entries_[index - 1];
    // Free bumps the generation, so an old handle to a reused slot fails here.
    if (!entry.live || entry.generation != (id >> kIndexBits))
        return nullptr;
    return &entry;
}

// Returns the address of the prefix, not of the data; PayloadOf skips the prefix.
std::byte* MemoryTable::NewBlock(uint32_t id, size_t bytes, bool zero)
{
    // Cannot wrap, because Alloc and ReAlloc refuse sizes above kMaxBlockBytes first.
    size_t total = sizeof(MemoryBlockPrefix) + bytes;
    void* raw = zero ? std::calloc(1, total) : std::malloc(total);
    if (!raw)
        return nullptr;
    auto prefix = static_cast<MemoryBlockPrefix*>(raw);
    prefix->magic = kPrefixMagic;
    prefix->handle = id;
    prefix->reserved = 0;
    return static_cast<std::byte*>(raw);
}

// Returns false with the entry unchanged. Shrinking in place keeps the capacity, so 64 to 16 and
// back to 64 bytes needs no move, while 4096 then fails unless mayMove is set.
bool MemoryTable::Resize(Entry& entry, uint32_t id, size_t bytes, bool mayMove, bool zero)
{
    size_t oldSize = entry.size;
    bool fitsInPlace = bytes <= entry.capacity;
    if (!mayMove && !fitsInPlace)
        return false;
    if (!fitsInPlace || (mayMove && alwaysMoves_)) {
        std::byte* moved = nullptr;
        if (alwaysMoves_) {
            // The new block is allocated while the old one still exists, so the address is certain
            // to change.
            moved = NewBlock(id, bytes, false);
            if (moved) {
                std::memcpy(PayloadOf(moved), PayloadOf(entry.raw), oldSize < bytes ? oldSize : bytes);
                std::free(entry.raw);
            }
        } else {
            // realloc carries the prefix along with the data, so magic and handle need no
            // rewriting.
            moved = static_cast<std::byte*>(std::realloc(entry.raw, sizeof(MemoryBlockPrefix) + bytes));
        }
        if (!moved)
            return false;
        entry.raw = moved;
        entry.capacity = bytes;
    }
    // Needed even without a move: spare capacity may still hold bytes from before a shrink.
    if (zero && bytes > oldSize)
        std::memset(PayloadOf(entry.raw) + oldSize, 0, bytes - oldSize);
    entry.size = bytes;
    return true;
}

MemoryResult<HGLOBAL> MemoryTable::Alloc(UINT flags, size_t bytes)
{
    if (bytes > kMaxBlockBytes)
        return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
    std::lock_guard lock(mutex_);
    size_t index;
    if (!freeIndexes_.empty()) {
        index = freeIndexes_.back();
        freeIndexes_.pop_back();
    } else if (entries_.size() < kIndexMask) {
        index = entries_.size();
        entries_.emplace_back();
    } else {
        return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
    }
    Entry& entry = entries_[index];
    // The id must be known before the block is made, because the prefix stores it.
    uint32_t id = IdOf(index);
    bool moveable = flags & GMEM_MOVEABLE;
    std::byte* raw = nullptr;
    if (!(moveable && bytes == 0)) {  // a moveable block of 0 bytes starts discarded
        raw = NewBlock(id, bytes, flags & GMEM_ZEROINIT);
        if (!raw) {
            // The slot goes back to the free list still not live, whether it was reused or just
            // appended.
            freeIndexes_.push_back(static_cast<uint32_t>(index));
            return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
        }
    }
    entry.raw = raw;
    entry.size = raw ? bytes : 0;
    entry.capacity = entry.size;
    entry.flags = flags & kKeptFlags;
    entry.locks = 0;
    entry.live = true;
    ++liveCount_;
    return {U32ToHandle(id), ERROR_SUCCESS};
}

// Only moveable blocks count locks. A nonzero count stops ReAlloc from discarding the block, and
// from moving it unless that call passes GMEM_MOVEABLE.
MemoryResult<void*> MemoryTable::Lock(HGLOBAL mem)
{
    std::lock_guard lock(mutex_);
    Entry* entry = Find(mem);
    if (!entry)
        return {nullptr, ERROR_INVALID_HANDLE};
    if (!entry->raw)
        return {nullptr, ERROR_DISCARDED};
    if (entry->flags & GMEM_MOVEABLE)
        ++entry->locks;
    return {PayloadOf(entry->raw), ERROR_SUCCESS};
}

// FALSE has two meanings, told apart by the error. From a count of 2, three calls give TRUE, then
// FALSE with ERROR_SUCCESS, then FALSE with ERROR_NOT_LOCKED.
MemoryResult<BOOL> MemoryTable::Unlock(HGLOBAL mem)
{
    std::lock_guard lock(mutex_);
    Entry* entry = Find(mem);
    if (!entry)
        return {FALSE, ERROR_INVALID_HANDLE};
    if (!(entry->flags & GMEM_MOVEABLE))
        return {TRUE, ERROR_SUCCESS};
    if (entry->locks == 0)
        return {FALSE, ERROR_NOT_LOCKED};
    --entry->locks;
    return {entry->locks != 0, ERROR_SUCCESS};
}

MemoryResult<HGLOBAL> MemoryTable::ReAlloc(HGLOBAL mem, size_t bytes, UINT flags)
{
    std::lock_guard lock(mutex_);
    Entry* entry = Find(mem);
    if (!entry)
        return {nullptr, ERROR_INVALID_HANDLE};
    // Changes flags only and ignores the size. GMEM_MOVEABLE is applied first so that a fixed
    // block can become moveable and discardable in one call.
    if (flags & GMEM_MODIFY) {
        if (flags & GMEM_MOVEABLE)
            entry->flags |= GMEM_MOVEABLE;
        if ((flags & GMEM_DISCARDABLE) && (entry->flags & GMEM_MOVEABLE))
            entry->flags |= GMEM_DISCARDABLE;
        return {mem, ERROR_SUCCESS};
    }
    if (bytes > kMaxBlockBytes)
        return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
    bool moveable = entry->flags & GMEM_MOVEABLE;
    bool zero = flags & GMEM_ZEROINIT;
    uint32_t id = HandleToU32(mem);
    if (!entry->raw) {  // discarded: a size brings it back
        if (bytes == 0)
            return {mem, ERROR_SUCCESS};
        std::byte* raw = NewBlock(id, bytes, zero);
        if (!raw)
            return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
        entry->raw = raw;
        entry->size = entry->capacity = bytes;
        return {mem, ERROR_SUCCESS};
    }
    // Discards the data but keeps the handle live. A locked or fixed block goes on to Resize
    // instead and keeps an allocation.
    if (bytes == 0 && moveable && entry->locks == 0) {
        std::free(entry->raw);
        entry->raw = nullptr;
        entry->size = entry->capacity = 0;
        return {mem, ERROR_SUCCESS};
    }
    // GMEM_MOVEABLE permits a move for this call alone, even of a locked or fixed block; the
    // stored flags do not change.
    bool mayMove = (moveable && entry->locks == 0) || (flags & GMEM_MOVEABLE);
    if (!Resize(*entry, id, bytes, mayMove, zero))
        return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
    return {mem, ERROR_SUCCESS};
}

MemoryResult<size_t> MemoryTable::Size(HGLOBAL mem)
{
    std::lock_guard lock(mutex_);
    Entry* entry = Find(mem);
    if (!entry)
        return {0, ERROR_INVALID_HANDLE};
    return {entry->size, ERROR_SUCCESS};
}

// Returns null on success and the handle itself on failure. A lock count does not prevent freeing.
MemoryResult<HGLOBAL> MemoryTable::Free(HGLOBAL mem)
{
    std::lock_guard lock(mutex_);
    Entry* entry = Find(mem);
    if (!entry)
        return {mem, ERROR_INVALID_HANDLE};
    std::free(entry->raw);
    entry->raw = nullptr;
    entry->size = entry->capacity = 0;
    entry->locks = 0;
    entry->live = false;
    ++entry->generation;
    freeIndexes_.push_back((HandleToU32(mem) & kIndexMask) - 1);
    --liveCount_;
    return {nullptr, ERROR_SUCCESS};
}

MemoryResult<HGLOBAL> MemoryTable::HandleOf(const void* address)
{
    // Prefix and allocation are both 16-byte aligned, so a data address is a multiple of 16.
    if (!address || reinterpret_cast<uintptr_t>(address) % alignof(MemoryBlockPrefix) != 0)
        return {nullptr, ERROR_INVALID_HANDLE};
    uint32_t magic = 0;
    uint32_t id = PeekPrefixHandle(address, magic);
    if (magic != kPrefixMagic)
        return {nullptr, ERROR_INVALID_HANDLE};
    std::lock_guard lock(mutex_);
    HGLOBAL mem = U32ToHandle(id);
    Entry* entry = Find(mem);
    // The prefix is only a hint; the address must equal the current data start of a live block.
    if (!entry || !entry->raw || PayloadOf(entry->raw) != address)
        return {nullptr, ERROR_INVALID_HANDLE};
    return {mem, ERROR_SUCCESS};
}

MemoryResult<UINT> MemoryTable::Flags(HGLOBAL mem)
{
    std::lock_guard lock(mutex_);
    Entry* entry = Find(mem);
    if (!entry)
        return {GMEM_INVALID_HANDLE, ERROR_INVALID_HANDLE};
    // The count is capped so that it cannot spill into the flag bits above it.
    UINT flags = entry->locks < GMEM_LOCKCOUNT ? entry->locks : GMEM_LOCKCOUNT;
    flags |= entry->flags & (GMEM_DISCARDABLE | GMEM_DDESHARE);
    if (!entry->raw)
        flags |= GMEM_DISCARDED;
    return {flags, ERROR_SUCCESS};
}

bool MemoryTable::SetAlwaysMoves(bool on)
{
    std::lock_guard lock(mutex_);
    bool previous = alwaysMoves_;
    alwaysMoves_ = on;
    return previous;
}

size_t MemoryTable::LiveCount()
{
    std::lock_guard lock(mutex_);
    return liveCount_;
}

}  // namespace platform::detail
