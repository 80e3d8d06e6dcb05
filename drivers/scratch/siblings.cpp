// Sibling caches: other open caches of the same source table keep copies of
// the same source records; a change made through one cache drops or
// rewrites the copies the others hold.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "scratch_table.h"
#include "slots.h"

namespace lqzdb {
namespace {

template <typename Visit>
int ForEachSibling(ScratchTable* t, Visit visit) {
    if (!t->cache || !t->source || t->sourceIdSize == 0) return 0;
    for (ScratchTable* o = OpenList(); o; o = o->next) {
        if (o == t || o->companion || !o->cache || !o->source || o->sourceIdSize != t->sourceIdSize) continue;
        if (IsSameTable(&t->head, &o->head) != 1) continue;
        const int r = visit(o);
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace

int DropSiblingCopies(ScratchTable* t, SlotWord count, const uint8_t* sourceIds, uint32_t stride) {
    return ForEachSibling(t, [&](ScratchTable* o) {
        for (SlotWord i = 0; i < count; ++i) {
            uint32_t position = 0, length = 0;
            const int r = FindBySourceId(o, sourceIds + i * stride, &position, &length);
            if (r == kStatusNoRecord) continue;
            if (r != 0) return r;
            const int d = DeleteStoredRecord(o, position, length);
            if (d != 0) return d;
        }
        return 0;
    });
}

int UpdateSiblingCopies(ScratchTable* t, const uint8_t* oldSourceId, RecordBuffer* buffer) {
    return ForEachSibling(t, [&](ScratchTable* o) {
        uint32_t position = 0, length = 0;
        int r = FindBySourceId(o, oldSourceId, &position, &length);
        if (r == kStatusNoRecord) return 0;
        if (r != 0) return r;
        // The sibling's buffer layout is the same (same fields, same id size);
        // its id names the sibling's copy while the values are packed.
        uint8_t* id = BufferRecordId(o, buffer);
        std::vector<uint8_t> saved(id, id + o->head.recordIdSize);
        r = ReadStoredRecord(o, position, length, false);
        uint32_t packed = 0;
        if (r == 0) r = PackRecord(o, buffer, false, false, &packed);
        if (r == 0) {
            std::vector<uint8_t> place(saved);
            SetIdPlace(o, place.data(), position, length);
            r = RewriteRecord(o, place.data(), packed);
        }
        std::memcpy(id, saved.data(), saved.size());
        return r;
    });
}

}  // namespace lqzdb
