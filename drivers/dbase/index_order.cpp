#include "index_order.h"

#include <cstring>

#include "locks.h"
#include "index_write.h"
#include "own_index.h"
#include "record_io.h"

namespace lqdbf {
namespace {

uint32_t RecordOf(const void* data) {
    uint32_t n;
    std::memcpy(&n, data, 4);
    return n;
}

// The data part of the current entry after dfindExact.
int CurrentData(OwnIndex* s, void** data) {
    void* probe = nullptr;
    if (dprev_index(&s->bt, &probe) == 0) return dnext_index(&s->bt, data);
    return dtop_index(&s->bt, data);
}

// Positions on the entry of `record` with the given key, else on the first
// entry after the ones equal to the key with lower record numbers: the
// record's place when the caller read it, even if its key changed since
// (going to its new place would skip or repeat the records in between).
// Without a key, by the key the record's current image makes. 1: past the end.
int PositionAt(DbfTable* t, OwnIndex* s, const void* key, uint32_t record, void** data) {
    if (key && dfindExact(&s->bt, key, &record) == 0) return CurrentData(s, data);
    if (!key) {
        std::vector<uint8_t> own;
        if (ReadDbfRecord(t, record, false, false) == 0 && BuildKey(t, s, t->image.data(), &own) == 0 &&
            dfindExact(&s->bt, own.data(), &record) == 0)
            return CurrentData(s, data);
        return kStatusIndexUnusable;
    }
    int r = dseek(&s->bt, key, data);
    if (r == 2 || r == kIndexNoPosition) return 1;
    if (r < 0) return r;
    r = 0;
    while (r == 0 && dcmp_index(&s->bt, key) == 0 && RecordOf(*data) < record) r = dnext_index(&s->bt, data);
    return r == kIndexNoPosition ? 1 : r;
}

int StepInOrder(OwnIndex* s, bool forward, void** data) {
    return forward ? dnext_index(&s->bt, data) : dprev_index(&s->bt, data);
}

// Moves up to `goal` entries; stays on the last entry when the index ends.
int MoveInOrder(OwnIndex* s, bool forward, int32_t goal, void** data, int32_t* steps) {
    *steps = 0;
    while (*steps < goal) {
        void* next = nullptr;
        const int r = StepInOrder(s, forward, &next);
        if (r == kIndexNoPosition) return forward ? dbottom_index(&s->bt, data) : dtop_index(&s->bt, data);
        if (r != 0) return r;
        *data = next;
        ++*steps;
    }
    return 0;
}

}  // namespace

int CollectIndexOrder(DbfTable* t, const IndexOrderRequest& q, uint32_t max, std::vector<uint32_t>* ids,
                      int32_t* moved) {
    ids->clear();
    if (moved) *moved = 0;
    int r = IndexesAtUse(t);
    if (r != 0) return r == kStatusNoIndexFile ? kStatusIndexUnusable : r;
    TableIndexes& ti = IndexesOf(t);
    if ((r = didxChk(t)) != 0) return r;
    if (q.index == 0 || q.index > ti.states.size()) return kStatusIndexUnusable;
    OwnIndex* s = &ti.states[q.index - 1];
    IndexReadLock lock(t, q.index);
    if (lock.status() != 0) return lock.status();
    if ((r = didxValidate(t, s, true, &lock)) != 0) return r;
    void* data = nullptr;
    bool forward = true;
    switch (q.start) {
        case OrderStart::kFirst: r = dtop_index(&s->bt, &data); break;
        case OrderStart::kLast:
            forward = false;
            r = dbottom_index(&s->bt, &data);
            break;
        case OrderStart::kAt: {
            forward = q.distance >= 0;
            r = PositionAt(t, s, q.key, q.record, &data);
            int32_t steps = 0;
            if (r == 1) {
                if (forward) return 0;
                r = dbottom_index(&s->bt, &data);
                steps = 1;
            }
            int32_t more = 0;
            if (r == 0) r = MoveInOrder(s, forward, (forward ? q.distance : -q.distance) - steps, &data, &more);
            if (moved) *moved = forward ? steps + more : -(steps + more);
            break;
        }
        default: {
            forward = q.start == OrderStart::kAfter;
            r = PositionAt(t, s, q.key, q.record, &data);
            if (r == 1) {
                if (forward) return 0;
                r = dbottom_index(&s->bt, &data);
            } else if (r == 0 && (!forward || RecordOf(data) == q.record)) {
                r = StepInOrder(s, forward, &data);
            }
        }
    }
    while (r == 0 && ids->size() < max) {
        ids->push_back(RecordOf(data));
        r = forward ? dnext_index(&s->bt, &data) : dprev_index(&s->bt, &data);
    }
    return r == kIndexNoPosition ? 0 : r;
}

}  // namespace lqdbf
