// Pushed-down selects: a slot made by ExtCreate holds the form's documents as
// a document set; ExtAddGroupBy turns it into a grouped select whose rows are
// the lowest categories of a grouping view, one row per category that holds
// documents, with the grouping values of it and of the categories above it.
#include <cstring>
#include <new>
#include <vector>

#include "byte_order.h"
#include "document_sets.h"
#include "index_views.h"
#include "item_values.h"
#include "view_entries.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

// The grouping values read so far and whether the last category met still
// waits for its first document (the row's record id).
struct VorloCategoryAccumulator {
    std::vector<uint8_t> key;
    bool waiting = false;
};

namespace {

using namespace vorlo;

constexpr uint32_t kCategoryEntry = 0x80000000u;
constexpr uint32_t kRowEntryMask = kReadId | kReadPosition | kReadSummary;

bool IsListField(const VorloTable& t, int32_t field) {
    const uint16_t type = t.fieldInfos[field]->itemType;
    return type == kTypeTextList || type == kTypeNumberList || type == kTypeTimeList;
}

void SetCurrent(VorloIndexSlot& slot, const CollectionPosition& p) {
    std::memcpy(slot.position.positions[0].bytes, &p, sizeof p);
}
CollectionPosition CurrentOf(const VorloIndexSlot& slot) {
    CollectionPosition p;
    std::memcpy(&p, slot.position.positions[0].bytes, sizeof p);
    return p;
}

}  // namespace

void FreeGroupedRows(VorloIndexSlot& slot) {
    delete slot.categoryAccumulator;
    slot.categoryAccumulator = nullptr;
}

int ReadGroupedRows(VorloTable& t, VorloIndexSlot& slot, bool fromStart, int32_t* count, uint32_t space,
                    uint8_t* out) {
    const int32_t wanted = *count;
    *count = 0;
    if (!slot.collection) return kErrGeneral;
    const size_t parts = KeyFieldCount(slot);
    std::vector<uint32_t> offsets(parts + 1, 0);
    for (size_t i = 0; i < parts; ++i) {
        if (!(slot.keyFlags[i] & kKeyGrouping)) return kErrNotSupported;
        offsets[i + 1] = offsets[i] + KeyImageLength(t, &slot.keyFields[i], 1);
    }
    const uint32_t keyLength = offsets[parts];
    CollectionPosition position;
    uint32_t skip = 1;
    if (fromStart) {
        if (Status s = ClientEntry<CollectionRefreshFn>(kSlotCollectionRefresh)(slot.collection))
            return MapClientStatus(s, 0);
        FreeGroupedRows(slot);
        slot.categoryAccumulator = new (std::nothrow) VorloCategoryAccumulator();
        if (!slot.categoryAccumulator) return kErrNoMemory;
        slot.categoryAccumulator->key.assign(keyLength, 0);
        position = StartPosition();
        skip = 0;
    } else {
        if (!slot.categoryAccumulator) return kErrGeneral;
        position = CurrentOf(slot);
    }
    if (wanted <= 0) return kOk;
    VorloCategoryAccumulator& acc = *slot.categoryAccumulator;
    uint32_t room = space;
    for (;;) {
        const uint32_t ask =
            std::min<uint32_t>(static_cast<uint32_t>(parts + 2) * static_cast<uint32_t>(wanted - *count), kChunkLimit);
        Chunk chunk;
        if (Status s = chunk.Read(slot.collection, position, kNavNext, skip, kNavNext, ask, kRowEntryMask))
            return MapClientStatus(s, 0);
        skip = 1;
        const uint8_t* at = chunk.bytes;
        for (uint32_t i = 0; i < chunk.returned; ++i) {
            const uint32_t id = bytes::Get32(at);
            CollectionPosition p{};
            p.level = bytes::Get16(at + 4);
            for (uint32_t l = 0; l <= p.level && l < 32; ++l) p.numbers[l] = bytes::Get32(at + 8 + 4 * l);
            const uint8_t* summary = at + 4 + 8 + 4 * p.level;
            at = summary + bytes::Get16(summary);
            position = p;
            if (id & kCategoryEntry) {
                // A category gives the grouping value of its level; the
                // lowest one opens a row that its first document completes.
                if (p.level < parts) {
                    KeyImageFromSummary(t, &slot.keyFields[p.level], 1, summary, nullptr,
                                        acc.key.data() + offsets[p.level]);
                    acc.waiting = p.level + 1u == parts;
                }
                continue;
            }
            if ((id & kNotADocument) || !acc.waiting) continue;
            if (4 + keyLength > room) return *count > 0 ? kOk : kErrBufferSmall;
            bytes::Put32(out, id);
            std::memcpy(out + 4, acc.key.data(), keyLength);
            out += 4 + keyLength;
            room -= 4 + keyLength;
            acc.waiting = false;
            SetCurrent(slot, p);
            if (++*count >= wanted) return kOk;
        }
        if (chunk.returned == 0 || (chunk.returned < ask && !(chunk.signal & kSignalMore))) return kOk;
    }
}

}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int ExtCreate(VorloTable* t, const uint8_t* sortList, uint32_t* number, EngineFieldFn, void*) {
    if (!t || !number) return kErrBadArgument;
    *number = 0;
    // The engine sorts by itself: the driver keeps only unsorted sets.
    if (sortList && bytes::Get32(sortList + 10) != 0) return kErrNotSupported;
    if (t->designClass != kClassForm) return kErrNotSupported;
    uint32_t slotNumber = 0;
    if (const int r = TakeSlot(*t, slotNumber)) return r;
    VorloDocumentSet* set = nullptr;
    if (const int r = NewDocumentSet(*t, set)) return r;
    VorloIndexSlot& slot = SlotAt(*t, slotNumber);
    slot.documentSet = set;
    slot.keyFields[0] = -1;
    slot.lastSearchKind = -2;
    slot.state = kIndexSortedSet;
    *number = slotNumber;
    return kOk;
}

VLMR_EXPORT int ExtAddGroupBy(VorloTable* t, SlotWord index, const uint8_t* list, EngineFieldFn map, void* context) {
    if (!t) return kErrBadArgument;
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    if (slot.state != kIndexSortedSet && slot.state != kIndexGroupedSelect) return kErrNotSupported;
    KeyList keys;
    if (const int r = ParseKeyList(*t, list, keys, map, context)) return r;
    size_t n = 0;
    for (; keys.fields[n] >= 0; ++n)
        if (IsListField(*t, keys.fields[n])) return kErrListField;
    for (size_t i = 0; i <= n; ++i) {
        slot.keyFields[i] = keys.fields[i];
        slot.keyFlags[i] = keys.fields[i] >= 0 ? (keys.flags[i] | kKeyGrouping) : 0;
    }
    slot.keyLength = static_cast<uint16_t>(KeyImageLength(*t, slot.keyFields, n));
    slot.flags = static_cast<uint16_t>((slot.flags & ~0x1F) | keys.direction | kSlotKeyed);
    slot.state = kIndexGroupedSelect;
    return kOk;
}
