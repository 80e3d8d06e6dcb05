#include "px_heap.h"

#include <cstdlib>
#include <cstring>

#include "px_files.h"
#include "px_net_control.h"
#include "px_net_locks.h"
#include "px_status.h"

namespace lqpdx {
namespace {

// Reads `block` into the cache and makes it current: its record count and links.
int Visit(PxFileContext* ctx, uint16_t block, int64_t firstOrdinal, int* count, PxBlockHead* head) {
    if (!ctx->h.HoldsBlock(block)) return PxFail(16901, kPxBadFile);
    if (const int r = PxReadDataBlock(ctx, kOrdinalUnknown, block, 0); r != 0) return r;
    PxBlockDesc* d = PxCurrentDesc(ctx);
    if (!d) return PxFail(16902, kPxBadFile);
    if (firstOrdinal != kOrdinalUnknown) d->firstOrdinal = static_cast<int32_t>(firstOrdinal);
    *count = d->count;
    *head = PxReadBlockHead(d->buffer);
    return 0;
}

// Walks from block `b`, whose first record is number `g`, to record n:
// forward while n lies beyond the block, else backward. -3 when the chain
// ends or loops before it reaches n (its counts disagree with the header).
int Walk(PxFileContext* ctx, uint32_t n, uint16_t b, int64_t g, uint16_t* block, int* slot) {
    uint16_t from = 0;  // the block the walk came from forward
    for (uint32_t steps = 0; steps <= ctx->h.totalBlocks; ++steps) {
        int count = 0;
        PxBlockHead head;
        if (const int r = Visit(ctx, b, g, &count, &head); r != 0) return r;
        if (from != 0 && head.prev != from) break;  // the links disagree: they loop or were cut
        if (n >= g && n < g + count) {
            *block = b;
            *slot = static_cast<int>(n - g);
            return 0;
        }
        if (n >= g) {
            g += count;
            from = b;
            b = head.next;
        } else {
            const uint16_t after = b;
            b = head.prev;
            if (b == 0 || !ctx->h.HoldsBlock(b)) break;
            int before = 0;
            PxBlockHead prev;
            if (const int r = Visit(ctx, b, kOrdinalUnknown, &before, &prev); r != 0) return r;
            if (prev.next != after) break;
            g -= before;
            from = 0;
        }
        if (b == 0) break;
    }
    return PxFail(16903, kPxBadFile);
}

// The starting block and its first record number from a known place: the
// block must hold a record at that offset.
bool StartFrom(PxFileContext* ctx, const PxPosition& p, uint16_t* b, int64_t* g) {
    const int size = ctx->RecordSize();
    if (p.record < 1 || p.record > static_cast<uint32_t>(ctx->h.recordCount) || !ctx->h.HoldsBlock(p.block) || size <= 0 ||
        p.offset % size != 0)
        return false;
    int count = 0;
    PxBlockHead head;
    if (Visit(ctx, p.block, kOrdinalUnknown, &count, &head) != 0) return false;
    const int k = p.offset / size;
    if (k >= count || static_cast<int64_t>(p.record) - k < 1) return false;
    *b = p.block;
    *g = static_cast<int64_t>(p.record) - k;
    PxCurrentDesc(ctx)->firstOrdinal = static_cast<int32_t>(*g);
    return true;
}

// The cached block nearest to n whose first record number is known; true
// with *found set when it holds n.
bool StartFromCache(PxFileContext* ctx, uint32_t n, uint16_t* b, int64_t* g, bool* found, int* slot) {
    int64_t best = -1;
    for (const PxBlockDesc& d : ctx->descs) {
        if (d.state == 0 || d.firstOrdinal < 1 || !ctx->h.HoldsBlock(d.block)) continue;
        if (n >= static_cast<uint32_t>(d.firstOrdinal) && n < static_cast<uint32_t>(d.firstOrdinal) + d.count) {
            *b = d.block;
            *g = d.firstOrdinal;
            *slot = static_cast<int>(n - static_cast<uint32_t>(d.firstOrdinal));
            *found = true;
            return true;
        }
        const int64_t distance = std::llabs(static_cast<int64_t>(n) - d.firstOrdinal);
        if (best < 0 || distance < best) {
            best = distance;
            *b = d.block;
            *g = d.firstOrdinal;
        }
    }
    return best >= 0;
}

// The last block and its first record number.
int LastBlock(PxFileContext* ctx, uint16_t* b, int64_t* g) {
    int count = 0;
    PxBlockHead head;
    if (const int r = Visit(ctx, ctx->h.lastBlock, kOrdinalUnknown, &count, &head); r != 0) return r;
    *b = ctx->h.lastBlock;
    *g = static_cast<int64_t>(ctx->h.recordCount) - count + 1;
    PxCurrentDesc(ctx)->firstOrdinal = static_cast<int32_t>(*g);
    return 0;
}

bool OldForm() { return PxNet().oldForm; }

int Release(PxHeapTable* t, int status);

// Holds the table's lock file and drops what another user's change outdated.
int Hold(PxHeapTable* t) {
    if (t->holding) return 0;
    const int r = OldForm() ? PxOpenLockFileOld(PxTableLockPath(t->path), kWaitMode, &t->image, &t->oldFile)
                            : PxHoldLockBlock(t->path, kWaitMode, &t->image, &t->held);
    if (r != 0) return r;
    t->holding = true;
    t->changed = false;
    bool changed = false;
    int s = PxTableChanged(t->data, &changed);
    if (s == 0 && changed) {
        s = PxRefreshTableHeader(t->data, false);
        t->changed = s == 1;
    }
    if (s < 0) {
        t->image.dirty = false;
        return Release(t, s);
    }
    return 0;
}

// Writes the image back when it changed; the first failure wins (a positive
// answer gives way to a failed write-back).
int Release(PxHeapTable* t, int status) {
    if (!t->holding) return status;
    t->holding = false;
    int w = 0;
    if (OldForm()) {
        w = PxWriteLockFileOld(PxTableLockPath(t->path), t->oldFile, &t->image);
        t->oldFile = nullptr;
    } else {
        w = PxReleaseLockBlock(t->path, &t->image, t->held, t->image.dirty);
    }
    if (status < 0) return status;
    return w != 0 ? w : status;
}

// Restarts the login's position entry at the record read (adding it when
// there is none). An image without room keeps no entry; the read goes on.
void Touch(PxHeapTable* t, uint32_t n) {
    const PxPosition p{n, t->block, static_cast<uint16_t>(t->slot * t->data->RecordSize())};
    PxTouchPosition(&t->image, &t->locks, p, true);
}

void Copy(PxHeapTable* t, uint8_t* record) {
    if (!record) return;
    const PxBlockDesc* d = PxCurrentDesc(t->data);
    std::memcpy(record, t->data->Record(*d, t->slot), static_cast<size_t>(t->data->RecordSize()));
}

// Record n of an unshared table, or of a shared one whose number needs no
// translation: located, made current and copied.
int ReadNumber(PxHeapTable* t, uint32_t n, const PxPosition* from, uint8_t* record) {
    if (const int r = PxLocateOrdinal(t->data, n, from, &t->block, &t->slot); r != 0) return r;
    t->current = static_cast<int32_t>(n);
    Copy(t, record);
    t->readBefore = record != nullptr;
    return 0;
}

// One step along the chain from the record read last: 0, or -8 after the last.
int Step(PxHeapTable* t, uint8_t* record) {
    // A chain that runs on past the header's record count (links that loop)
    // ends there.
    if (t->current >= t->data->h.recordCount) return kHeapAfterEnd;
    int count = 0;
    PxBlockHead head;
    uint16_t b = t->block;
    int slot = t->slot + 1;
    if (const int r = Visit(t->data, b, kOrdinalUnknown, &count, &head); r != 0) return r;
    while (slot >= count) {
        if (head.next == 0) return kHeapAfterEnd;
        if (++t->blocksStepped > t->data->h.totalBlocks) return PxFail(16904, kPxBadFile);
        const uint16_t from = b;
        b = head.next;
        slot = 0;
        if (const int r = Visit(t->data, b, kOrdinalUnknown, &count, &head); r != 0) return r;
        if (head.prev != from) return PxFail(16906, kPxBadFile);  // the links loop or were cut
    }
    t->block = b;
    t->slot = slot;
    ++t->current;
    Copy(t, record);
    t->readBefore = true;
    return 0;
}

}  // namespace

int PxLocateOrdinal(PxFileContext* ctx, uint32_t n, const PxPosition* from, uint16_t* block, int* slot) {
    if (!ctx || ctx->mark != kContextMark) return PxFail(16900, kPxInvalidContext);
    const int64_t total = ctx->h.recordCount;
    if (n < 1 || n > total) return PxFail(16905, kPxBadArgument);
    uint16_t b = 0;
    int64_t g = 0;
    bool found = false;
    bool known = from && StartFrom(ctx, *from, &b, &g);
    if (!known) {
        known = StartFromCache(ctx, n, &b, &g, &found, slot);
        if (found) {
            *block = b;
            return PxReadDataBlock(ctx, g, b, 0);
        }
    }
    // From the known block, unless an end of the table is much nearer: a
    // walk from there reads fewer blocks.
    bool fromFirst = false, fromLast = false;
    if (!known) {
        fromFirst = n - 1 <= total - n;
        fromLast = !fromFirst;
    } else if (n >= g) {
        fromLast = total - n < (n - g) / 32;
    } else {
        fromFirst = g - n >= n / 32;
    }
    if (fromLast) {
        if (const int r = LastBlock(ctx, &b, &g); r != 0) return r;
    } else if (fromFirst) {
        b = ctx->h.firstBlock;
        g = 1;
    }
    const int r = Walk(ctx, n, b, g, block, slot);
    // A place another user left in the entry that the chain does not bear
    // out: once more from the first block.
    if (r == kPxBadFile && !(b == ctx->h.firstBlock && g == 1)) return Walk(ctx, n, ctx->h.firstBlock, 1, block, slot);
    return r;
}

int PxOpenHeapTable(const std::string& path, const PxOpenOptions& options, PxHeapTable** out) {
    *out = nullptr;
    if (options.shared && !PxLoggedIn()) return PxFail(16910, kPxBadDefinition);
    PxFileContext* ctx = nullptr;
    if (const int r = PxOpenContext(path, options, &ctx); r != 0) return r;
    if (!ctx->h.IsDataTable()) {
        PxCloseContext(ctx);
        return PxFail(16911, kPxBadDefinition);
    }
    auto* t = new PxHeapTable;
    t->data = ctx;
    t->path = path;
    if (options.shared) {
        const int r = OldForm() ? PxAddDirLockOld(path) : PxJoinLockDir(path, kWaitMode);
        if (r != 0) {
            PxCloseContext(ctx);
            delete t;
            return r;
        }
        t->joined = true;
    }
    *out = t;
    return 0;
}

int PxCloseHeapTable(PxHeapTable* t) {
    if (!t) return PxFail(16912, kPxInvalidContext);
    int status = 0;
    if (t->joined && PxLoggedIn()) {
        Release(t, 0);
        // The position entry goes; a lock file another program holds for
        // good keeps it until the login ends.
        const bool old = OldForm();
        const std::string lockPath = PxTableLockPath(t->path);
        const int h = old ? (PxFileExists(lockPath) ? PxOpenLockFileOld(lockPath, kWaitMode, &t->image, &t->oldFile) : 1)
                          : PxHoldLockBlock(t->path, kWaitMode, &t->image, &t->held);
        if (h == 0) {
            uint32_t at = 0;
            if (PxFindOwnPosition(t->image, &at) == 0)
                PxRemoveLockEntry(&t->image, PxEntryRef{at, PxEntryKind::kPosition});
            status = old ? PxWriteLockFileOld(lockPath, t->oldFile, &t->image)
                         : PxReleaseLockBlock(t->path, &t->image, t->held, t->image.dirty);
            t->oldFile = nullptr;
        }
        if (const int r = old ? PxRemoveDirLockOld(t->path) : PxLeaveLockDir(t->path); status == 0) status = r;
    }
    if (const int r = PxCloseContext(t->data); status == 0) status = r;
    delete t;
    return status;
}

int PxHeapHold(PxHeapTable* t) {
    if (!t || !t->Shared() || !t->joined) return PxFail(16914, kPxBadDefinition);
    return Hold(t);
}

int PxHeapRelease(PxHeapTable* t, int status) { return Release(t, status); }

int PxHeapSeek(PxHeapTable* t, int32_t count, int mode) {
    if (!t || !t->data || !t->data->h.IsDataTable()) return PxFail(16920, kPxBadDefinition);
    if (mode < 0 || mode > 2) return PxFail(16921, kPxBadDefinition);
    const bool shared = t->Shared();
    if (shared)
        if (const int r = Hold(t); r != 0) return r;
    const int64_t total = t->data->h.recordCount;
    const int64_t from = t->current == kHeapAfterEnd ? total + 1 : t->current;
    const int64_t n = mode == 0 ? int64_t{count} + 1 : mode == 1 ? from + count : total - count;
    if (n < 1 || n > total) return Release(t, PxFail(16922, kPxBadArgument));
    int status = 0;
    t->current = static_cast<int32_t>(n);
    t->readBefore = false;
    t->blocksStepped = 0;
    if (shared) {
        status = PxLocateOrdinal(t->data, static_cast<uint32_t>(n), nullptr, &t->block, &t->slot);
        if (status == 0) Touch(t, static_cast<uint32_t>(n));
    }
    return Release(t, status != 0 ? status : static_cast<int>(n));
}

int PxReadRecordShared(PxHeapTable* t, int mode, int32_t n, uint8_t* record, uint32_t* number, char* owner) {
    if (!t || !t->Shared() || !t->joined) return PxFail(22600, kPxBadDefinition);
    const bool outer = !t->holding;
    if (const int r = Hold(t); r != 0) return r;
    const auto done = [&](int status) { return outer ? Release(t, status) : status; };
    const int64_t total = t->data->h.recordCount;
    if (total == 0) return done(PxFail(22601, kPxBadArgument));
    if (n < 1) {
        if (!(mode & 4)) return done(PxFail(22602, -7));
        n = 1;
    }
    if (n > total) {
        if (!(mode & 8)) return done(PxFail(22603, kHeapAfterEnd));
        n = static_cast<int32_t>(total);
    }
    const int x = PxFindExclusiveHolder(t->image, owner);
    if (x < 0) return done(x);
    if (x == 1) return done(PxFail(22604, -21));
    // Other users' inserts and deletes since this login's last read moved
    // the records: the entry's window tells where record n went.
    int status = 0;
    int64_t target = n;
    PxPosition saved;
    bool haveSaved = false;
    uint32_t at = 0;
    if (PxFindOwnPosition(t->image, &at) == 0) {
        uint32_t translated = 0;
        const int l = PxLookupPosition(t->image, at, static_cast<uint32_t>(n), &translated);
        if (l == kPxNotFound) return done(PxFail(22605, kPxBadArgument));
        if (l >= 0) target = translated;
        // A deleted record: the one that followed it now has its number.
        if (l == 16) status = PxFail(22606, kPxNotFound);
        saved = PxSavedPosition(t->image, at);
        haveSaved = true;
    }
    if (target > total) return done(PxFail(22607, kHeapAfterEnd));
    if (target < 1) return done(PxFail(22608, -7));
    // The cache was dropped for another user's change: the place saved in
    // the entry is the nearest known one.
    const int r = PxLocateOrdinal(t->data, static_cast<uint32_t>(target), t->changed && haveSaved ? &saved : nullptr,
                                  &t->block, &t->slot);
    if (r != 0) return done(r);
    t->changed = false;
    Touch(t, static_cast<uint32_t>(target));
    t->current = static_cast<int32_t>(target);
    t->readBefore = !(mode & 1) && record != nullptr;
    if (!(mode & 1)) Copy(t, record);
    if (number) *number = static_cast<uint32_t>(target);
    return done(status);
}

int PxHeapRead(PxHeapTable* t, uint8_t* record, uint32_t* number) {
    if (!t || !t->data) return PxFail(16930, kPxInvalidContext);
    if (t->current == kHeapAfterEnd) return kHeapAfterEnd;
    if (t->current < 1) return PxFail(16931, kPxBadArgument);
    if (t->Shared()) {
        char owner[16] = {};
        const int r = PxReadRecordShared(t, 0, t->current, record, number, owner);
        if (r == kHeapAfterEnd) t->current = kHeapAfterEnd;
        return r;
    }
    if (t->current > t->data->h.recordCount) return t->current = kHeapAfterEnd;
    const int r = ReadNumber(t, static_cast<uint32_t>(t->current), nullptr, record);
    if (r == 0 && number) *number = static_cast<uint32_t>(t->current);
    return r;
}

int PxHeapNext(PxHeapTable* t, uint8_t* record, uint32_t* number) {
    if (!t || !t->data) return PxFail(16940, kPxInvalidContext);
    if (t->current == kHeapAfterEnd) return kHeapAfterEnd;
    const bool shared = t->Shared();
    if (shared)
        if (const int r = Hold(t); r != 0) return r;
    int r = 0;
    // Along the chain from the record read last, while nobody changed the
    // table since; else by number (through the position entry when shared).
    if (t->quickScan && t->readBefore && t->block != 0 && !t->changed) {
        r = Step(t, record);
        if (r == 0 && shared) Touch(t, static_cast<uint32_t>(t->current));
    } else if (shared) {
        // A next record another user deleted: the one after it took its
        // number, and it is the next one now.
        char owner[16] = {};
        r = PxReadRecordShared(t, 0, t->current + 1, record, nullptr, owner);
        if (r == kPxNotFound) r = 0;
    } else if (t->current + 1 > t->data->h.recordCount) {
        r = kHeapAfterEnd;
    } else {
        r = ReadNumber(t, static_cast<uint32_t>(t->current + 1), nullptr, record);
    }
    if (r == kHeapAfterEnd) t->current = kHeapAfterEnd;
    if (r == 0 && number) *number = static_cast<uint32_t>(t->current);
    return shared ? Release(t, r) : r;
}

}  // namespace lqpdx
