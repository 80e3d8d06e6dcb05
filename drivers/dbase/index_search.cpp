#include "index_search.h"

#include <cstring>
#include <memory>
#include <optional>

#include "byte_order.h"
#include "locks.h"
#include "own_index.h"
#include "platform/win_system.h"
#include "vlmrexpr.h"

namespace lqdbf {
namespace {

constexpr int kCmpEqual = 0, kCmpKeySmaller = 1, kCmpKeyGreater = 2;
constexpr uint32_t kLeafGroupDirectory = 12;   // leaf head: count, flags, links; then 4 bytes a group

int Group(int mode) {
    switch (mode) {
        case kSearchEqual: return 0;
        case kSearchLess: case kSearchLessEqual: return 1;
        case kSearchAllBackward: return 2;
        default: return 3;
    }
}

// The current entry's key into `key` (its storage is reused from entry to entry).
void CurrentKey(OwnIndex* s, std::vector<uint8_t>* key) {
    key->assign(s->bt.keyLength + 1, 0);
    dgetCurKey(&s->bt, key->data());
    key->resize(s->bt.keyLength);
}

uint32_t CurrentRecord(const void* data) {
    uint32_t n;
    std::memcpy(&n, data, 4);
    return n;
}

bool BeginsWith(const uint8_t* key, const uint8_t* entry) {
    const bool keyBlank = (key[0] & 0x80) != 0, entryBlank = (entry[0] & 0x80) != 0;
    if (keyBlank || entryBlank) return keyBlank && entryBlank;
    return CmpPrefix(reinterpret_cast<const char*>(key + 1), 0, reinterpret_cast<const char*>(entry + 1), 0, 0, 0) ==
           1;
}

// Whether the current entry still belongs to the search's range.
bool InRange(OwnIndex* s, const uint8_t* key, int mode) {
    if (mode == kSearchBeginsWith) return BeginsWith(key, static_cast<const uint8_t*>(dgetCurKeyPtr(&s->bt)));
    if (mode != kSearchEqual && mode != kSearchLess && mode != kSearchLessEqual) return true;
    const int c = dcmp_index(&s->bt, key);
    if (mode == kSearchEqual) return c == kCmpEqual;
    if (mode == kSearchLess) return c == kCmpKeyGreater;
    return c == kCmpEqual || c == kCmpKeyGreater;
}

int StepBySearch(OwnIndex* s, int mode, void** data) {
    return mode == kSearchAllBackward ? dprev_index(&s->bt, data) : dnext_index(&s->bt, data);
}

// An exact hit is the key's first entry unless its group continues one the
// previous leaf began: the leaf's first group in a leaf marked as continued.
bool FirstOfItsKey(const OwnIndex* s) {
    const uint8_t* leaf = s->bt.leafBuffer;
    const int32_t g = s->bt.currentGroup;
    if (!leaf || g < 0 || s->bt.currentData != 0) return false;
    if (bytes::Get16(leaf + kLeafGroupDirectory + 4 * static_cast<uint32_t>(g)) == 0) return false;  // no entries left
    return g > 0 || (bytes::Get16(leaf + 2) & kLeafContinuesPrev) == 0;
}

// The first entry whose key is not less than `key`; 1 when there is none.
int SeekNotLess(OwnIndex* s, const void* key, void** data) {
    int r = dseek(&s->bt, key, data);
    if (r == kIndexNoPosition || r == 2) return 1;
    if (r == 0 && FirstOfItsKey(s)) return 0;
    if (r == 0) {
        // A group that spans leaves: go back to its first data part.
        void* before = nullptr;
        while (dprev_index(&s->bt, &before) == 0) {
            if (dcmp_index(&s->bt, key) != kCmpEqual) {
                return dnext_index(&s->bt, data) == 0 ? 0 : 1;
            }
            *data = before;
        }
        return dtop_index(&s->bt, data) == 0 ? 0 : 1;
    }
    return r < 0 ? r : 0;
}

// Positions for a fresh search; 1: nothing to deliver.
int Position(OwnIndex* s, const void* key, int mode, void** data) {
    switch (mode) {
        case kSearchLess: case kSearchLessEqual: case kSearchAll: {
            const int r = dtop_index(&s->bt, data);
            return r == kIndexNoPosition ? 1 : r;
        }
        case kSearchAllBackward: {
            const int r = dbottom_index(&s->bt, data);
            return r == kIndexNoPosition ? 1 : r;
        }
        case kSearchGreater: {
            int r = SeekNotLess(s, key, data);
            while (r == 0 && dcmp_index(&s->bt, key) == kCmpEqual) r = dnext_index(&s->bt, data);
            return r == kIndexNoPosition ? 1 : r;
        }
        default: return SeekNotLess(s, key, data);
    }
}

// Continues after (or, after a full buffer, at) the last delivered entry.
// -1: the remembered entry is gone.
int Resume(OwnIndex* s, const SearchPosition& p, int mode, void** data) {
    if (dfindExact(&s->bt, p.key.data(), &p.record) != 0) return -1;
    if (p.bufferFull) {
        void* here = nullptr;
        if (dprev_index(&s->bt, &here) == 0) return dnext_index(&s->bt, data) == 0 ? 0 : 1;
        return dtop_index(&s->bt, data) == 0 ? 0 : 1;
    }
    const int r = StepBySearch(s, mode, data);
    return r == kIndexNoPosition ? 1 : r;
}

// A new descent to the last key, passing the entries already delivered.
int Redescend(OwnIndex* s, const void* lastKey, uint32_t lastRecord, int mode, void** data) {
    int r = SeekNotLess(s, lastKey, data);
    if (mode == kSearchAllBackward) {
        if (r == 1) {
            r = dbottom_index(&s->bt, data);
            return r == kIndexNoPosition ? 1 : r;
        }
        while (r == 0 && dcmp_index(&s->bt, lastKey) == kCmpEqual && CurrentRecord(*data) < lastRecord)
            r = dnext_index(&s->bt, data);
        if (r != 0 && r != kIndexNoPosition) return r;
        if (r == kIndexNoPosition) r = dbottom_index(&s->bt, data);
        else r = dprev_index(&s->bt, data);
        return r == kIndexNoPosition ? 1 : r;
    }
    while (r == 0 && dcmp_index(&s->bt, lastKey) == kCmpEqual && CurrentRecord(*data) <= lastRecord)
        r = dnext_index(&s->bt, data);
    return r == kIndexNoPosition ? 1 : r;
}

struct Collected {
    int32_t delivered = 0;
    bool atEnd = false;
    bool bufferFull = false;
    uint32_t lastRecord = 0;
    std::vector<uint8_t> lastKey;
};

int Collect(OwnIndex* s, const void* key, int mode, int32_t wanted, void* data, SearchSink& sink, Collected* c) {
    const auto* k = static_cast<const uint8_t*>(key);
    for (;;) {
        if (!InRange(s, k, mode)) {
            c->atEnd = true;
            return 0;
        }
        const uint32_t n = CurrentRecord(data);
        // The entry at hand becomes the last one seen, delivered or not.
        CurrentKey(s, &c->lastKey);
        c->lastRecord = n;
        const int r = sink.Take(n, c->lastKey.data(), s->bt.keyLength);
        if (r == kStatusBufferFull) {
            c->bufferFull = true;
            return 0;
        }
        if (r != 0 && r != kRecordDeleted) return r;
        // A record another program deleted is passed over, not delivered.
        if (r == 0) ++c->delivered;
        if (c->delivered >= wanted) return 0;
        const int step = StepBySearch(s, mode, &data);
        if (step == kIndexNoPosition) {
            c->atEnd = true;
            return 0;
        }
        if (step != 0) return step;
    }
}

int CheckArguments(DbfTable* t, uint32_t index, int* mode, OwnIndex** s) {
    if (*mode == 18 || *mode == 19) *mode = kSearchEqual;
    if (*mode < 0 || *mode > kSearchBeginsWith) return kIdxBadMode;
    TableIndexes* ti = FindIndexes(t);
    if (!ti || index == 0 || index > ti->states.size()) return kStatusIndexUnusable;
    *s = &ti->states[index - 1];
    if ((*s)->status == kIdxFreeState) return kStatusIndexUnusable;
    if (*mode == kSearchBeginsWith && (*s)->bt.keyType != kIndexKeyText) return kIdxBadMode;
    return 0;
}

void Remember(DbfTable* t, uint32_t index, int mode, const Collected& c) {
    if (c.delivered == 0 && !c.bufferFull) return;
    SearchPosition& p = IndexesOf(t).search;
    p.index = static_cast<int32_t>(index);
    p.record = c.lastRecord;
    p.key = c.lastKey;
    p.mode = mode;
    p.atEnd = c.atEnd;
    p.bufferFull = c.bufferFull;
}

using Positioner = int (*)(OwnIndex* s, DbfTable* t, uint32_t index, const void* key, const void* lastKey,
                           uint32_t lastRecord, int mode, void** data);

int FreshPosition(OwnIndex* s, DbfTable*, uint32_t, const void* key, const void*, uint32_t, int mode, void** data) {
    return Position(s, key, mode, data);
}

int NextPosition(OwnIndex* s, DbfTable* t, uint32_t index, const void*, const void* lastKey, uint32_t lastRecord,
                 int mode, void** data) {
    const SearchPosition& p = IndexesOf(t).search;
    bool same = p.index == static_cast<int32_t>(index) && p.record == lastRecord;
    if (same && s->field >= 0) same = dcmpIdxVal(&s->bt, lastKey, p.key.data()) == 0;
    if (same && s->field < 0) same = p.mode == mode;
    if (same && p.atEnd) {
        if (Group(mode) == Group(p.mode)) return 1;
    } else if (same) {
        const int r = Resume(s, p, mode, data);
        if (r >= 0) return r;
    }
    return Redescend(s, lastKey, lastRecord, mode, data);
}

// Takes the table's edit lock and the index's read lock for a search: into
// the table's search hold when the engine asked for one, else into `local`.
int TakeSearchLocks(DbfTable* t, uint32_t index, std::optional<IndexReadLock>* local, IndexReadLock** lock) {
    SearchHold& hold = IndexesOf(t).hold;
    ReleaseSearchHold(t);
    const bool editFree = !(t->lockFlags & kEditLockHeld);
    int r = 0;
    if (t->shared && (r = dlockEdit(true)) != 0) return r;
    const bool edit = t->shared && editFree && (t->lockFlags & kEditLockHeld);
    if (hold.on && t->shared) {
        hold.lock = std::make_unique<IndexReadLock>(t, index);
        hold.index = index;
        hold.since = GetTickCount();
        hold.ownWrites = t->ownWrites;
        hold.editTaken = edit;
        *lock = hold.lock.get();
    } else {
        local->emplace(t, index);
        *lock = &**local;
    }
    if ((r = (*lock)->status()) != 0) {
        if (hold.lock) ReleaseSearchHold(t);
        else if (t->shared) dunlockEdit();
    }
    return r;
}

int RunSearch(DbfTable* t, uint32_t index, const void* key, const void* lastKey, uint32_t lastRecord, int mode,
              int32_t* count, SearchSink& sink, Positioner position) {
    const int32_t wanted = *count;
    *count = 0;
    if (wanted <= 0) return 0;
    OwnIndex* s = nullptr;
    int r = CheckArguments(t, index, &mode, &s);
    if (r != 0) return r;
    // Under a hold whose locks this search can use, the first search of the
    // hold checked the index and nobody else can have written it since.
    const bool held = SearchHeld(t, index);
    std::optional<IndexReadLock> local;
    IndexReadLock* lock = nullptr;
    if (held) lock = IndexesOf(t).hold.lock.get();
    else if ((r = TakeSearchLocks(t, index, &local, &lock)) != 0) return r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((!held || attempt > 0) && (r = didxValidate(t, s, true, lock)) != 0) break;
        void* data = nullptr;
        r = position(s, t, index, key, lastKey, lastRecord, mode, &data);
        if (r == 1) {
            r = 0;
            break;
        }
        if (r != 0) break;
        Collected c;
        c.lastKey.swap(IndexesOf(t).search.spareKey);  // the room an earlier search's key had
        r = Collect(s, key, mode, wanted, data, sink, &c);
        if (r == 0) Remember(t, index, mode, c);
        IndexesOf(t).search.spareKey.swap(c.lastKey);
        if (r == kStatusNoRecord && attempt == 0) {
            s->status = kIdxInvalid;  // stale: rebuilt (kind 1) on the second pass
            continue;
        }
        *count = c.delivered;
        break;
    }
    if (local && t->shared) dunlockEdit();
    return r;
}

}  // namespace

int IdSink::Take(uint32_t record, const uint8_t* key, uint32_t keyLength) {
    std::memcpy(out_, &record, 4);
    std::memcpy(out_ + 4, key, keyLength);
    out_ += 4 + keyLength;
    return 0;
}

bool SearchHeld(DbfTable* t, uint32_t index) {
    const TableIndexes* ti = FindIndexes(t);
    if (!ti || !ti->hold.lock || ti->hold.index != index || !t->shared) return false;
    const SearchHold& h = ti->hold;
    const uint32_t now = GetTickCount();
    return h.ownWrites == t->ownWrites && now >= h.since && now - h.since < kSearchHoldMs;
}

int SetSearchHold(DbfTable* t, bool on) {
    if (!t->shared || (!on && !FindIndexes(t))) return 0;  // a table of one user takes no locks to keep
    IndexesOf(t).hold.on = on;
    if (!on) ReleaseSearchHold(t);
    return 0;
}

int didxSearch(DbfTable* t, uint32_t index, const void* key, int mode, int32_t* count, SearchSink& sink) {
    return RunSearch(t, index, key, nullptr, 0, mode, count, sink, FreshPosition);
}

int didxSearchNext(DbfTable* t, uint32_t index, const void* key, const void* lastKey, uint32_t lastRecord, int mode,
                   int32_t* count, SearchSink& sink) {
    return RunSearch(t, index, key, lastKey, lastRecord, mode, count, sink, NextPosition);
}

}  // namespace lqdbf
