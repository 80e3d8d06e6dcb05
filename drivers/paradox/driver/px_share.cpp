#include "px_share.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "px_cache.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_index_upkeep.h"
#include "px_journal.h"
#include "px_lock_entries.h"
#include "px_memo_slots.h"
#include "px_net_control.h"
#include "px_net_locks.h"
#include "px_secondary.h"
#include "px_status.h"
#include "px_table.h"
#include "px_tree.h"
#include "px_walk.h"
#include "px_write_safety.h"

namespace lqpdx {
namespace {

// The one lock image of the process: only one table's lock file is held at a time.
PxLockImage& Image() {
    static PxLockImage image;
    return image;
}
PxTableHandle* g_holder = nullptr;

// The table file's path: known before its contexts are open.
std::string TablePath(const PxTableHandle* t) { return t->head.tableName; }

// Whether any record lock or position entry is in the image.
bool HasRecordEntries(const PxLockImage& image) {
    std::vector<PxEntryRef> entries;
    if (PxListEntries(image, &entries) != 0) return false;
    for (const PxEntryRef& e : entries)
        if (e.kind != PxEntryKind::kTable) return true;
    return false;
}

// The position of the record under `at`: its record number (`known` where
// the caller has it), block and offset in the block; record 0 when it
// cannot be told.
PxPosition PositionOf(PxTableHandle* t, const PxCursor& at, uint32_t known = 0) {
    PxPosition p;
    const uint8_t* record = PxAt(t, at);
    if (!record) return p;
    if (known != 0) {
        p.record = known;
    } else {
        const std::vector<uint8_t> key(record, record + t->RecordIdSize());
        p.record = PxRecordNumberOf(t, key.data());
    }
    p.block = at.block;
    p.offset = static_cast<uint16_t>(at.slot * t->data->RecordSize());
    return p;
}

// Restarts the login's position entry at the record the table is on (a walk
// adds the entry when there is none). The entry only keeps count of other
// users' changes: an image without room for it leaves the read as it is.
void TouchPosition(PxTableHandle* t, bool add, uint32_t known) {
    uint32_t at = 0;
    if (!add && PxFindOwnPosition(Image(), &at) != 0) return;  // spares finding the record number
    const PxPosition p = PositionOf(t, t->cursor, known);
    if (p.record != 0) PxTouchPosition(&Image(), &t->share->locks, p, add);
}

int RemoveOwnLocks(PxTableHandle* t) {
    PxShareState& s = *t->share;
    PxLockImage& image = Image();
    if (PxNet().oldForm) {
        const std::string path = PxTableLockPath(TablePath(t));
        if (!PxFileExists(path)) return 0;
        HANDLE f = nullptr;
        if (const int r = PxOpenLockFileOld(path, kWaitMode, &image, &f); r != 0) return r;
        PxRemoveOwnEntries(&image, &s.locks);
        // The file goes with its last entry: entries of users killed while
        // in the table would keep it for good.
        PxRemoveGoneUsersEntries(&image);
        return PxWriteLockFileOld(path, f, &image);
    }
    if (!PxLockDirJoined(TablePath(t))) return 0;
    PxHeldBlock held;
    if (const int r = PxHoldLockBlock(TablePath(t), kWaitMode, &image, &held); r != 0)
        return r == kPxInvalidContext ? 0 : r;
    const bool changed = PxRemoveOwnEntries(&image, &s.locks);
    return PxReleaseLockBlock(TablePath(t), &image, held, changed);
}

// A kept hold lasts this long at most: then another user waiting for the
// lock file gets a turn.
constexpr int64_t kReadHoldMs = 100;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int LetGo(PxTableHandle* t) {
    PxShareState& s = *t->share;
    s.kept = false;
    g_holder = nullptr;
    PxCloseMemoFile(t);
    PxLockImage& image = Image();
    int r = 0;
    if (PxNet().oldForm) {
        r = PxWriteLockFileOld(PxTableLockPath(TablePath(t)), s.oldFile, &image);
        s.oldFile = nullptr;
    } else {
        r = PxReleaseLockBlock(TablePath(t), &image, s.held, image.dirty);
    }
    return r == 0 ? 0 : PxMapStatus(r);
}

int LetKeptHoldGo(PxTableHandle* t) { return t && t->share && t->share->kept ? LetGo(t) : 0; }

}  // namespace

int PxShareJoin(PxTableHandle* t) {
    if (!t->share) t->share = new PxShareState;
    const int r = PxNet().oldForm ? PxAddDirLockOld(TablePath(t)) : PxJoinLockDir(TablePath(t), kWaitMode);
    if (r != 0) return PxMapStatus(r);
    t->share->joined = true;
    return 0;
}

int PxShareAttach(PxTableHandle* t, SlotWord* block) {
    if (const int r = PxShareHold(t); r != 0) return r;
    const int r = PxAttachTable(t, block);
    PxShareRelease(t);
    if (r != 0) return r;
    // The open table carries an open entry for its whole life: an exclusive
    // lock of another user (a restructure) then waits until it is closed.
    // Reads still hear of other users' changes to their current record.
    if (const int l = PxShareTableLock(t, 1, 2); l != 0) return l;
    t->share->locks.openForLife = true;
    return 0;
}

void PxShareLeave(PxTableHandle* t) {
    if (!t->share) return;
    while (t->share->depth > 0) PxShareRelease(t);
    t->share->readHold = false;
    LetKeptHoldGo(t);
    if (t->share->joined && PxLoggedIn()) {
        RemoveOwnLocks(t);
        if (PxNet().oldForm) PxRemoveDirLockOld(TablePath(t));
        else PxLeaveLockDir(TablePath(t));
    }
    delete t->share;
    t->share = nullptr;
}

int PxShareSetReadHold(PxTableHandle* t, bool on) {
    if (!t->shared || !t->share) return 0;  // a table of one user takes no locks to keep
    t->share->readHold = on;
    return on ? 0 : LetKeptHoldGo(t);
}

namespace {

// The kept hold taken up again, or let go when it has lasted its while.
bool ResumeKeptHold(PxTableHandle* t) {
    PxShareState& s = *t->share;
    if (!s.kept) return false;
    if (NowMs() - s.keptSinceMs < kReadHoldMs) {
        s.kept = false;
        s.depth = 1;
        s.resumed = true;
        return true;
    }
    LetGo(t);
    return false;
}

}  // namespace

int PxShareHold(PxTableHandle* t) {
    PxShareState& s = *t->share;
    if (s.depth > 0) {
        ++s.depth;
        return 0;
    }
    if (ResumeKeptHold(t)) return 0;
    if (g_holder && g_holder != t) LetKeptHoldGo(g_holder);  // another table's kept hold yields
    if (g_holder) return kErrGeneral;  // lock files are never held two at a time
    int r = 0;
    if (PxNet().oldForm)
        r = PxOpenLockFileOld(PxTableLockPath(TablePath(t)), kWaitMode, &Image(), &s.oldFile);
    else
        r = PxHoldLockBlock(TablePath(t), kWaitMode, &Image(), &s.held);
    if (r != 0) return PxMapStatus(r);
    s.depth = 1;
    s.resumed = false;
    s.keptSinceMs = NowMs();
    g_holder = t;
    // Another user may have stored or freed memo values: the memo file is
    // read afresh under every hold.
    PxCloseMemoFile(t);
    return 0;
}

int PxShareRelease(PxTableHandle* t) {
    PxShareState& s = *t->share;
    if (s.depth == 0) return 0;
    if (--s.depth > 0) return 0;
    s.resumed = false;
    if (s.readHold) {
        s.kept = true;
        return 0;
    }
    return LetGo(t);
}

int PxShareRefresh(PxTableHandle* t) {
    bool changed = false;
    if (const int r = PxTableChanged(t->data, &changed); r != 0) return PxMapStatus(r);
    if (!changed) return 0;
    if (const int r = PxRefreshTableHeader(t->data, false); r < 0) return PxMapStatus(r);
    if (t->primary)
        if (const int r = PxRefreshIndexHeader(t->primary); r != 0) return PxMapStatus(r);
    for (PxSecondary* x : t->secondaries) {
        if (const int r = PxRefreshTableHeader(x->data, false); r < 0) return PxMapStatus(r);
        if (const int r = PxRefreshIndexHeader(x->tree); r != 0) return PxMapStatus(r);
    }
    t->cursor = PxCursor{};
    return 0;
}

PxSharedRead::PxSharedRead(PxTableHandle* t, PxPositionUse use) : use_(use) {
    if (!t->shared || !t->share) return;
    if ((status = PxShareHold(t)) != 0) return;
    t_ = t;
    // A kept hold taken up again: nothing can have changed since its refresh.
    if (!t->share->resumed) status = PxShareRefresh(t);
    if (status == 0 && use != PxPositionUse::kNone && t->share->depth == 1)
        if (const int r = PxCheckPositionChanged(&Image(), &t->share->locks); r != 0) status = PxMapStatus(r);
}

PxSharedRead::~PxSharedRead() {
    if (!t_) return;
    // The outermost read of a slot moves the position entry, once.
    if (use_ != PxPositionUse::kNone && t_->share->depth == 1 && t_->cursor.block != 0) {
        const bool known = t_->cursor.block == knownAt_.block && t_->cursor.slot == knownAt_.slot;
        TouchPosition(t_, use_ == PxPositionUse::kWalk, known ? knownNumber_ : 0);
    }
    PxShareRelease(t_);
}

uint32_t PxRecordNumberOf(PxTableHandle* t, const uint8_t* key) {
    PxCursor at;
    if (PxFindRecord(t, key, &at) != 0) return 0;
    // Through the tree's counts: the records up to the end of the record's
    // data block, less those after it there. A tree that cannot answer
    // leaves it to the walk along the chain.
    if (t->treeUsable && t->primary) {
        uint16_t block = 0;
        int64_t counted = 0;
        const PxBlockDesc* d = nullptr;
        if (PxSearchIndex(t->primary, t->data, t->order, key, true, &block, &counted) == 0 && block == at.block &&
            PxReadDataBlock(t->data, kOrdinalUnknown, block, 0) == 0 && (d = PxCurrentDesc(t->data)) != nullptr) {
            const int64_t n = counted - (d->count - 1 - at.slot);
            if (n >= 1 && n <= t->data->h.recordCount) return static_cast<uint32_t>(n);
        }
    }
    PxCursor c;
    uint32_t n = 0;
    while (PxStep(t, &c, 1) == 0) {
        ++n;
        if (c.block == at.block && c.slot == at.slot) return n;
    }
    return 0;
}

int PxShareBeginChange(PxTableHandle* t, int mode, const uint8_t* key) {
    if (const int r = PxShareHold(t); r != 0) return r;
    // A journal left beside the table belongs to a user that died while
    // changing it (a live one holds the lock file): its unit goes back.
    if (PxJournalHoldsUnit(PxJournalPath(t->head.tableName))) PxRecoverFamily(t->head.tableName);
    int r = PxShareRefresh(t);
    t->share->changeRecord = 0;
    // Record numbers matter only to record locks and position entries: the
    // walk that finds one is spared when the image holds none.
    if (r == 0 && mode != 1 && key && HasRecordEntries(Image()))
        t->share->changeRecord = PxRecordNumberOf(t, key);
    char owner[16] = {};
    if (r == 0) {
        const int check = PxCheckRecordChange(Image(), mode == 1 ? 1 : 0, t->share->changeRecord, owner);
        if (check != 0) r = PxMapStatus(check);
    }
    if (r != 0) PxShareRelease(t);
    return r;
}

namespace {

bool HoldsLockOn(const PxTableHandle* t, const uint8_t* key) {
    return t->recordLocked && key && t->lockedKey.size() == t->RecordIdSize() &&
           std::equal(t->lockedKey.begin(), t->lockedKey.end(), key);
}

// A record this user deleted at number n: its own lock on the record goes
// with it (left behind it would lock the record that takes the number), and
// the other users' locks and position entries follow.
void ShiftForDelete(PxTableHandle* t, uint32_t n, const uint8_t* key) {
    PxTableLockState& locks = t->share->locks;
    if (locks.recordLocks > 0) {
        char owner[16] = {};
        PxRecordLockInImage(&Image(), &locks, 2, n, owner);
        if (HoldsLockOn(t, key)) {
            t->recordLocked = false;
            t->lockedKey.clear();
        }
    }
    PxShiftLocks(&Image(), 2, PxPosition{n, 0, 0});
}

// A record this user inserted (mode 1) or changed in place (mode 3), now
// under `key`: the own position entry restarts on it, the other users'
// locks and entries follow.
void ShiftForInsertOrChange(PxTableHandle* t, int mode, const uint8_t* key, uint32_t known) {
    PxPosition p;
    p.record = known;
    PxCursor at;
    if (key && PxFindRecord(t, key, &at) == 0) p = PositionOf(t, at);
    if (p.record == 0) return;
    PxTouchPosition(&Image(), &t->share->locks, p, false);
    PxShiftLocks(&Image(), mode, p);
}

}  // namespace

int PxShareEndChange(PxTableHandle* t, int mode, int status, const uint8_t* key, const uint8_t* movedTo) {
    if (status == 0) {
        // Each shared change is a unit of its own, ended here so that the
        // other users see it; its syncs wait for the end of the command
        // (ExecEnd) or the close (see PxJournalDeferSyncs).
        PxJournalDeferSyncs(t->journal, true);
        status = PxSettleTable(t);
        PxJournalDeferSyncs(t->journal, false);
        t->changed = false;
    }
    if (status == 0 && HasRecordEntries(Image())) {
        const uint32_t n = t->share->changeRecord;
        if (mode == 1) {
            ShiftForInsertOrChange(t, 1, key, 0);
        } else if (mode == 2 || movedTo) {
            // A change of the key moves the record: for the other users it
            // is a delete at its old number and an insert at its new one.
            if (n != 0) ShiftForDelete(t, n, key);
            if (movedTo) ShiftForInsertOrChange(t, 1, movedTo, 0);
        } else if (n != 0) {
            ShiftForInsertOrChange(t, 3, key, n);
        }
    }
    const int r = PxShareRelease(t);
    return status != 0 ? status : r;
}

void PxShareDropOwnLock(PxTableHandle* t, const uint8_t* key) {
    const uint32_t n = t->share->changeRecord;
    if (t->share->depth == 0 || n == 0 || !HoldsLockOn(t, key) || t->share->locks.recordLocks == 0) return;
    char owner[16] = {};
    PxRecordLockInImage(&Image(), &t->share->locks, 2, n, owner);
}

int PxShareLockRecord(PxTableHandle* t, const uint8_t* key) {
    if (const int r = PxShareHold(t); r != 0) return r;
    int r = PxShareRefresh(t);
    if (r == 0) {
        const uint32_t n = PxRecordNumberOf(t, key);
        char owner[16] = {};
        const int l = n ? PxRecordLockInImage(&Image(), &t->share->locks, 1, n, owner) : 0;
        if (l != 0 && l != -28) r = PxMapStatus(l);
    }
    const int w = PxShareRelease(t);
    return r != 0 ? r : w;
}

void PxShareUnlockRecord(PxTableHandle* t, const uint8_t* key) {
    if (PxShareHold(t) != 0) return;
    PxShareRefresh(t);
    const uint32_t n = PxRecordNumberOf(t, key);
    char owner[16] = {};
    if (n) PxRecordLockInImage(&Image(), &t->share->locks, 2, n, owner);
    PxShareRelease(t);
}

int PxShareTableLock(PxTableHandle* t, int action, int kind) {
    if (const int r = PxShareHold(t); r != 0) return r;
    char owner[16] = {};
    int r = action == 1 ? PxPlaceTableLock(&Image(), &t->share->locks, kind, owner)
                        : PxReleaseTableLock(&Image(), &t->share->locks, kind);
    // An open entry placed or given up by request is no longer the open's own.
    if (r == 0 && kind == 2) t->share->locks.openForLife = false;
    r = r == 0 ? 0 : PxMapStatus(r);
    const int w = PxShareRelease(t);
    return r != 0 ? r : w;
}

}  // namespace lqpdx
