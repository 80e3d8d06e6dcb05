// Distinct value lists of an index: the keys of the index view's entries in
// the view's order, each value once; with a start key on the leading key
// fields, the values of the last key field among the entries that match it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "index_views.h"
#include "item_values.h"
#include "view_entries.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

struct ListRun {
    VorloTable& t;
    VorloIndexSlot& slot;
    size_t parts;
    uint32_t keyLength;
    const uint8_t* startKey;  // null: whole key images
    uint32_t wanted;
    uint8_t* out;
    uint32_t delivered = 0;
    std::vector<uint8_t> current, previous;
    bool hasPrevious = false;
    bool seekingPast = false;  // resuming: entries up to the last value delivered are passed over

    // The part of a key image an element holds: the whole key, or the last key field.
    uint32_t ElementOffset() const { return startKey ? keyLength - LastWidth() : 0; }
    uint32_t ElementSize() const { return startKey ? LastWidth() : keyLength; }
    uint32_t LastWidth() const { return FieldWidth(t.head.fields[slot.keyFields[parts - 1]]) + 1; }
};

// True while the entry's leading key fields equal the start key's.
bool WithinStart(const ListRun& run, const uint8_t* key) {
    return CompareKeyImages(run.t, run.slot.keyFields, run.parts - 1, key, run.startKey) == 0;
}

// Reads chunks from the position until the count is reached, the entries
// leave the start key's range or the view ends. `skipFirst` 0 includes the
// entry at the position.
Status ReadChunks(ListRun& run, CollectionPosition position, uint32_t skipFirst, uint32_t chunkSize) {
    CollectionPosition remembered = position;
    bool moved = false;
    Status status = 0;
    uint32_t skip = skipFirst;
    for (bool more = true; more && run.delivered < run.wanted;) {
        Chunk chunk;
        if ((status = chunk.Read(run.slot.collection, position, kNavNext, skip, kNavNext, chunkSize, kEntryMask)))
            break;
        skip = 1;
        const uint8_t* at = chunk.bytes;
        bool stop = false;
        for (uint32_t i = 0; i < chunk.returned && !stop; ++i) {
            Entry e;
            at = ParseEntry(at, e);
            position = e.position;
            if (e.id & kNotADocument) continue;
            KeyImageFromSummary(run.t, run.slot.keyFields, run.parts, e.summary, e.unid, run.current.data());
            if (run.seekingPast) {
                if (CompareKeyImages(run.t, run.slot.keyFields, run.parts, run.current.data(), run.previous.data()) <= 0)
                    continue;
                run.seekingPast = false;
            }
            if (run.startKey && !WithinStart(run, run.current.data())) {
                stop = true;
                break;
            }
            if (run.hasPrevious &&
                CompareKeyImages(run.t, run.slot.keyFields, run.parts, run.current.data(), run.previous.data()) == 0)
                continue;
            std::memcpy(run.out + run.delivered * run.ElementSize(), run.current.data() + run.ElementOffset(),
                        run.ElementSize());
            run.previous = run.current;
            run.hasPrevious = true;
            remembered = e.position;
            moved = true;
            if (++run.delivered >= run.wanted) stop = true;
        }
        more = !stop && chunk.returned > 0 && (chunk.returned >= chunkSize || (chunk.signal & kSignalMore));
    }
    if (moved) std::memcpy(run.slot.position.positions[0].bytes, &remembered, sizeof remembered);
    return status;
}

// The slot of a list: a view slot that sorts all its keys ascending; with
// a start key at least two key fields.
int CheckList(VorloTable* t, SlotWord index, const uint8_t* startKey, uint32_t* count, void* out) {
    if (!t || !count || !out) return kErrBadArgument;
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    const VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    if (slot.state != kIndexView || (slot.flags & kSlotNotAllAscending)) return kErrNotSupported;
    if (startKey && KeyFieldCount(slot) < 2) return kErrNotSupported;
    return kOk;
}

ListRun MakeRun(VorloTable& t, VorloIndexSlot& slot, const uint8_t* startKey, uint32_t wanted, uint8_t* out) {
    const size_t parts = KeyFieldCount(slot);
    const uint32_t length = KeyImageLength(t, slot.keyFields, parts);
    ListRun run{t, slot, parts, length, startKey, wanted, out, 0, {}, {}, false, false};
    run.current.assign(length, 0);
    run.previous.assign(length, 0);
    return run;
}

}  // namespace
}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int List(VorloTable* t, SlotWord index, const uint8_t* startKey, uint32_t* count, uint8_t* out) {
    if (const int r = CheckList(t, index, startKey, count, out)) return r;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    ListRun run = MakeRun(*t, slot, startKey, *count, out);
    *count = 0;
    if (run.wanted == 0) return kOk;
    std::memmove(&slot.position.positions[1], &slot.position.positions[0], 2 * sizeof(VorloCollectionPosition));
    vorlo::CollectionPosition position = StartPosition();
    uint32_t chunkSize = kChunkLimit;
    vorlo::Status status = 0;
    if (startKey) {
        // From the first entry whose leading key fields equal the start key's.
        std::vector<uint8_t> first(startKey, startKey + run.keyLength);
        first[run.keyLength - run.LastWidth()] = kBlankValue;
        uint32_t matches = 0;
        if (!PositionAtKey(*t, slot, first.data(), false, position, &matches, status))
            return status ? MapClientStatus(status, 0) : kOk;
        if (matches) chunkSize = std::min(matches, kChunkLimit);
    }
    status = ReadChunks(run, position, 0, chunkSize);
    *count = run.delivered;
    // A complete list is handed over sorted by the key order, least (and
    // nulls) first: the main program's value lists search it in that order.
    if (!startKey && run.delivered < run.wanted) {
        const uint32_t size = run.ElementSize();
        std::vector<std::vector<uint8_t>> elements;
        for (uint32_t i = 0; i < run.delivered; ++i) elements.emplace_back(out + i * size, out + (i + 1) * size);
        std::stable_sort(elements.begin(), elements.end(), [&](const auto& a, const auto& b) {
            return CompareKeyImages(*t, slot.keyFields, run.parts, a.data(), b.data()) < 0;
        });
        for (uint32_t i = 0; i < run.delivered; ++i) std::memcpy(out + i * size, elements[i].data(), size);
    }
    return status ? MapClientStatus(status, 0) : kOk;
}

VLMR_EXPORT int ListNext(VorloTable* t, SlotWord index, const uint8_t* startKey, const uint8_t* last, uint32_t* count,
                         uint8_t* out) {
    if (const int r = CheckList(t, index, startKey, count, out)) return r;
    if (!last) return kErrBadArgument;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    ListRun run = MakeRun(*t, slot, startKey, *count, out);
    *count = 0;
    if (run.wanted == 0) return kOk;
    // The last value delivered: at the slot's position, or found again when the data moved it.
    vorlo::CollectionPosition position;
    std::memcpy(&position, slot.position.positions[0].bytes, sizeof position);
    bool atLast = false;
    {
        Chunk chunk;
        if (chunk.Read(slot.collection, position, vorlo::kNavCurrent, 0, vorlo::kNavCurrent, 1, kEntryMask) == 0 &&
            chunk.returned == 1) {
            lqvorlo::Entry e;
            ParseEntry(chunk.bytes, e);
            KeyImageFromSummary(*t, slot.keyFields, run.parts, e.summary, e.unid, run.current.data());
            atLast = std::memcmp(run.current.data(), last, run.keyLength) == 0;
        }
    }
    vorlo::Status status = 0;
    uint32_t skipFirst = 1;
    if (!atLast) {
        uint32_t matches = 0;
        if (!PositionAtKey(*t, slot, last, false, position, &matches, status))
            return status ? MapClientStatus(status, 0) : kOk;
        // Without an entry of that value any more, the entry found is already the next one.
        skipFirst = matches ? 1 : 0;
    }
    run.previous.assign(last, last + run.keyLength);
    run.hasPrevious = true;
    run.seekingPast = !atLast;
    status = ReadChunks(run, position, skipFirst, kChunkLimit);
    *count = run.delivered;
    return status ? MapClientStatus(status, 0) : kOk;
}
