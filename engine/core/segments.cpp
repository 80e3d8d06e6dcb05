// Sub-allocation segments: one memory pool per segment, named by a 16-bit id.
#include <vector>

#include "qengine.h"
#include "platform/mempool.h"
#include "platform/vlmrsup.h"

namespace qengine {
namespace {

struct SegmentEntry {
    uint16_t flags = 0;
    uint16_t sizeHint = 0;
    uint16_t poolCount = 0;  // 1 while the segment exists
    MEM_POOL pool = nullptr;
};

std::vector<SegmentEntry>& Segments() {
    static std::vector<SegmentEntry> table;
    return table;
}

// Ids are the table index plus one, which leaves 0 to mean no segment. The pointer holds only
// until AllocSubSeg grows the table.
SegmentEntry* EntryOf(uint16_t id) {
    auto& table = Segments();
    if (id == 0 || id > table.size() || table[id - 1].poolCount == 0) return nullptr;
    return &table[id - 1];
}

unsigned PoolFlags(uint32_t globalFlags) {
    constexpr uint32_t kGlobalZeroInit = 0x40;
    constexpr uint32_t kPassedOn = 0x10;
    return ((globalFlags & kGlobalZeroInit) ? MEM_ZEROINIT : 0u) | (globalFlags & kPassedOn);
}

}  // namespace
}  // namespace qengine

using namespace qengine;

VLMR_EXPORT uint16_t AllocSubSeg(uint16_t flags, uint16_t sizeHint) {
    auto& table = Segments();
    // The first free entry is reused before the table grows: if segments 1 to 3 exist and 2 is
    // disposed of, the next segment gets id 2 again.
    size_t index = 0;
    while (index < table.size() && table[index].poolCount != 0) ++index;
    // Index 0xfffe gives the last id, 0xffff; one more would wrap to 0 in 16 bits.
    if (index >= 0xffff) { VlmrSupInternalError(); return 0; }
    try {
        if (index == table.size()) table.emplace_back();
    } catch (...) {
        VlmrSupInternalError();
        return 0;
    }
    SegmentEntry& e = table[index];
    e.flags = flags;
    e.sizeHint = sizeHint;
    e.pool = MemPoolInit(MEM_POOL_SERIALIZE);
    if (!e.pool) return 0;
    // Set only once the pool exists, so a failed MemPoolInit leaves the entry free for the next
    // call.
    e.poolCount = 1;
    return static_cast<uint16_t>(index + 1);
}

VLMR_EXPORT void* SubAlloc(uint32_t flags, uint32_t size, uint16_t segment) {
    SegmentEntry* e = EntryOf(segment);
    if (!e) { VlmrSupInternalError(); return nullptr; }
    return MemAllocPtr(e->pool, size, PoolFlags(flags));
}

// Without a segment id there is no pool to place a new block in, so a null block yields null.
VLMR_EXPORT void* SubReAlloc(void* block, uint32_t newSize, uint32_t flags) {
    if (!block) return nullptr;
    return MemReAllocPtr(block, newSize, PoolFlags(flags));
}

VLMR_EXPORT uint16_t SubSeg(const void* block) {
    if (!block) return 0;
    MEM_POOL pool = MemPoolOfPtr(const_cast<void*>(block));
    const auto& table = Segments();
    for (size_t i = 0; pool && i < table.size(); ++i)
        if (table[i].poolCount != 0 && table[i].pool == pool) return static_cast<uint16_t>(i + 1);
    VlmrSupInternalError();
    return 0;
}

VLMR_EXPORT uint32_t SubCompact(uint32_t, uint16_t segment) {
    SegmentEntry* e = EntryOf(segment);
    if (!e) return 0;
    const size_t kept = MemPoolShrink(e->pool);
    if (kept == MEM_ERROR_RET) { VlmrSupInternalError(); return 0; }
    return static_cast<uint32_t>(kept);
}

VLMR_EXPORT void DisposeSubSeg(uint16_t segment) {
    SegmentEntry* e = EntryOf(segment);
    if (!e) { VlmrSupInternalError(); return; }
    // Blocks still allocated go with the pool. The entry is reset afterwards, since that clears
    // the pool handle, and its id can then be given out again.
    MemPoolFree(e->pool);
    *e = SegmentEntry{};
}
