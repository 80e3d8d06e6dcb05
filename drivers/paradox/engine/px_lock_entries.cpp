/*
 * Decides and records who may lock what by reading and rewriting entries inside a lock image in
 * memory. The lock operations list the entries, set the login's own apart, look for a conflict
 * among the other users' and then add, recode or remove an entry. A conflicting entry counts once
 * its owner is found to be alive. One "DB" entry carries a single code for several table locks, so
 * the table's held bits remember which were asked for and what must remain after a release.
 * Position entries map the record numbers a reader knew to the present ones as other users insert
 * and delete. Offsets and listed entries go stale after a removal, so the code lists again before
 * it goes on.
 */
#include "px_lock_entries.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "px_net_control.h"
#include "px_status.h"

namespace lqpdx {
namespace {

// Lies outside the table lock kinds 1, 2, 4, 8 and 12, so a caller can tell a record conflict from
// a table conflict.
constexpr int kRecordLockStatus = 16;

bool IsTable(PxEntryRef e) { return e.kind == PxEntryKind::kTable; }

// The field may be filled to its last byte without a terminator, so the copy is bounded by its
// room. A target longer than that room does not match.
bool TargetIs(const PxLockImage& im, uint32_t at, const char* target) {
    const size_t room = im.oldForm ? 6 : 4;
    const char* t = PxEntryTarget(im, at);
    return strncasecmp(std::string(t, strnlen(t, room)).c_str(), target, 8) == 0;
}

bool IsDbEntry(const PxLockImage& im, PxEntryRef e) { return IsTable(e) && TargetIs(im, e.offset, "DB"); }

// 1 when the entry's owner is alive (its name to `owner`), 0 when gone, or an error.
int Alive(const PxLockImage& im, uint32_t at, char* owner) {
    // The old form answers the name stored in the entry itself, the new form the name the probe
    // delivers. Both copies are cut to 15 characters, so the caller's buffer needs 16 bytes. It
    // stays untouched unless the owner is alive.
    char name[16] = {};
    const int r = PxIsOwnerAlive(PxEntryUser(im, at), name);
    if (r == 1 && owner) {
        if (im.oldForm)
            std::snprintf(owner, 16, "%.15s", reinterpret_cast<const char*>(im.bytes + at + 6));
        else
            std::snprintf(owner, 16, "%s", name);
    }
    return r;
}

// Whether an entry of another user conflicts with a table lock of `code`.
bool TableRequestConflicts(const PxLockImage& im, PxEntryRef e, uint8_t code) {
    // A position entry merely follows a reader and blocks nobody. A record lock stops the requests
    // that would keep its owner from writing, but not an open or a no-freeze lock.
    if (e.kind == PxEntryKind::kPosition) return false;
    if (e.kind == PxEntryKind::kRecord) return code == kCodeExclusive || code == kCodeNoWrite || code == kCodeBoth;
    const uint8_t c = PxEntryCode(im, e.offset);
    // Two users may both hold no-write, or both hold no-freeze, but one of each excludes the
    // other. An open lock gives way to an exclusive one alone.
    switch (code) {
        case kCodeExclusive: return true;
        case kCodeOpen: return c == kCodeExclusive;
        case kCodeNoWrite: case kCodeBoth: return c == kCodeExclusive || c == kCodeBoth || c == kCodeNoFreeze;
        case kCodeNoFreeze: return c == kCodeExclusive || c == kCodeBoth || c == kCodeNoWrite;
        default: return true;
    }
}

// Kinds 1, 2 and 8 serve as their own bits. Kinds 4 and 12 both set the no-write bit, so each adds
// an "own" bit that tells a release which of the two requests still needs it.
unsigned HeldBitsOfKind(int kind) {
    switch (kind) {
        case 4: return kHeldNoWrite | kHeldNoWriteOwn;
        case 12: return kHeldNoWrite | kHeldNoFreeze | kHeldBothOwn;
        default: return static_cast<unsigned>(kind);
    }
}

bool ValidKind(int kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 12; }

// The first live conflicting entry of another user among `entries`; 0 when none.
template <class Conflicts>
int FirstLiveConflict(const PxLockImage& im, const std::vector<PxEntryRef>& entries, Conflicts conflicts,
                      char* owner, PxEntryRef* found = nullptr) {
    // The cheap tests come first, so that owners are probed just for entries that would really
    // conflict. Entries of a user who is gone are passed over, and a failed probe ends the search
    // with its error rather than counting as no conflict.
    for (const PxEntryRef& e : entries) {
        if (PxIsOwnEntry(im, e.offset) || !conflicts(e)) continue;
        const int alive = Alive(im, e.offset, owner);
        if (alive < 0) return alive;
        if (alive == 1) {
            if (found) *found = e;
            return 1;
        }
    }
    return 0;
}

// Position entry fields.
struct PositionLayout {
    // Offsets from the start of the entry. Everything from clearFrom to the end of the entry is
    // wiped when the position restarts.
    uint32_t start, record, block, offset, deltas, changed, deleted, current, clearFrom;
};
// The fields follow from the window of 48 records: deltas at 22 take 48 * 4 = 192 bytes, so the
// changed bits start at 214; 48 bits take 6 bytes, so the deleted bits start at 220 and the
// current record at 226. The old form runs the same way from 36 to 228, 234 and 240.
constexpr PositionLayout kNewPosition{9, 14, 18, 20, 22, 214, 220, 226, 14};
constexpr PositionLayout kOldPosition{32, 24, 28, 30, 36, 228, 234, 240, 24};
constexpr int kWindow = 48;

const PositionLayout& Layout(const PxLockImage& im) { return im.oldForm ? kOldPosition : kNewPosition; }

// How far the record that was number start + i when the window began has moved since; negative
// after deletes in front of it.
int32_t Delta(const PxLockImage& im, uint32_t at, int i) {
    return static_cast<int32_t>(bytes::Get32(im.bytes + at + Layout(im).deltas + 4 * i));
}
// An insert or delete moves every record behind it, so the shift goes to all slots from `from` to
// the end of the window.
void AddDelta(PxLockImage* im, uint32_t at, int from, int32_t add) {
    for (int i = from; i < kWindow; ++i) {
        uint8_t* p = im->bytes + at + Layout(*im).deltas + 4 * i;
        bytes::Put32(p, static_cast<uint32_t>(static_cast<int32_t>(bytes::Get32(p)) + add));
    }
}
// `field` is an offset in the image, not in the entry, so callers add the entry's offset first.
// Bit 10 is bit 2 of byte 1.
bool Bit(const PxLockImage& im, uint32_t field, int i) { return im.bytes[field + i / 8] & (1u << (i % 8)); }
void SetBit(PxLockImage* im, uint32_t field, int i) { im->bytes[field + i / 8] |= static_cast<uint8_t>(1u << (i % 8)); }

enum class Where { kBefore, kExact, kBetween, kAfter };

// Finds the slot whose record now has the number `record`. With start 10 and one insert at 12,
// slots 0, 1 and 2 stand at 10, 11 and 13: 13 is found exactly at slot 2, while 12 is the inserted
// record and answers kBetween with slot 2, the first one behind it.
Where SearchWindow(const PxLockImage& im, uint32_t at, uint32_t record, int* index) {
    const PositionLayout& l = Layout(im);
    const int64_t s = bytes::Get32(im.bytes + at + l.start);
    const int64_t a = record;
    const int32_t d0 = Delta(im, at, 0);
    *index = 0;
    // Deletes can move the first slot below the start. With start 10 and a first delta of -2,
    // record 8 may still be in the window and is searched for, while 7 lies before it.
    if (a < s && (d0 >= 0 || a < s + d0)) return Where::kBefore;
    for (int i = 0; i < kWindow; ++i) {
        // A deleted slot has no record any more, and its number may now belong to the slot behind
        // it.
        if (Bit(im, at + l.deleted, i)) continue;
        const int64_t current = s + i + Delta(im, at, i);
        if (current >= a) {
            *index = i;
            return current == a ? Where::kExact : Where::kBetween;
        }
    }
    return Where::kAfter;
}

// Writes the place alone and leaves the window, its start and the current record as they are.
// Marking the image dirty is left to the caller.
void StorePosition(PxLockImage* im, uint32_t at, const PxPosition& p) {
    const PositionLayout& l = Layout(*im);
    bytes::Put32(im->bytes + at + l.record, p.record);
    bytes::Put16(im->bytes + at + l.block, p.block);
    bytes::Put16(im->bytes + at + l.offset, p.offset);
}

}  // namespace

// A code that is none of the five answers 1, as an exclusive lock does.
int PxConflictStatus(const PxLockImage& im, PxEntryRef e) {
    if (e.kind == PxEntryKind::kRecord) return kRecordLockStatus;
    switch (PxEntryCode(im, e.offset)) {
        case kCodeExclusive: return 1;
        case kCodeOpen: return 2;
        case kCodeNoWrite: return 4;
        case kCodeNoFreeze: return 8;
        case kCodeBoth: return 12;
        default: return 1;
    }
}

// Callers check the kind before they narrow the result to a byte, where -1 would turn into 255.
int PxCodeOfKind(int kind) {
    switch (kind) {
        case 1: return kCodeExclusive;
        case 2: return kCodeOpen;
        case 4: return kCodeNoWrite;
        case 8: return kCodeNoFreeze;
        case 12: return kCodeBoth;
        default: return -1;
    }
}

int PxRecordLockInImage(PxLockImage* im, PxTableLockState* table, int mode, uint32_t record, char* owner) {
    if (mode != 1 && mode != 2 && mode != 4) return PxFail(23100, kPxBadArgument);
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(*im, &entries); r != 0) return r;
    bool ownTable = false;
    // Points into `entries`, so it must be used before that list is filled again.
    const PxEntryRef* ownLock = nullptr;
    for (const PxEntryRef& e : entries) {
        if (!PxIsOwnEntry(*im, e.offset)) continue;
        if (IsDbEntry(*im, e)) ownTable = true;
        if (e.kind == PxEntryKind::kRecord && PxEntryRecord(*im, e.offset) == record) {
            // Placing and testing both answer -28 when this login already holds the record; a
            // release needs exactly that entry.
            if (mode != 2) return PxFail(23101, -28);
            ownLock = &e;
        }
    }
    if (mode != 2) {
        PxEntryRef hit{};
        const int r = FirstLiveConflict(
            *im, entries,
            [&](PxEntryRef e) {
                // A test looks at locks on the same record alone. Placing a lock also gives way to
                // another user's exclusive, no-write or combined lock on the table.
                if (e.kind == PxEntryKind::kRecord) return PxEntryRecord(*im, e.offset) == record;
                if (mode != 1 || !IsDbEntry(*im, e)) return false;
                const uint8_t c = PxEntryCode(*im, e.offset);
                return c == kCodeExclusive || c == kCodeNoWrite || c == kCodeBoth;
            },
            owner, &hit);
        if (r < 0) return r;
        if (r == 1) return PxFail(23102, PxConflictStatus(*im, hit));
        if (mode == 4) return 0;
        if (table->recordLocks >= kMaxRecordLocks) return PxFail(23104, kPxBadArgument);
        // Record locks need a "DB" entry of this login beside them. An open entry is added just
        // when there is none, since one of any code will do.
        if (!ownTable)
            if (const int a = PxAddTableEntry(im, kCodeOpen, "DB", false); a != 0) return a;
        if (const int a = PxAddRecordLockEntry(im, record); a != 0) return a;
        ++table->recordLocks;
        // Set even when the "DB" entry was there before. It makes a later table lock release turn
        // that entry back to open instead of removing it under the record locks.
        table->held |= kHeldImplicitOpen;
        return 0;
    }
    if (!ownLock) return PxFail(23105, kPxNotFound);
    PxRemoveLockEntry(im, *ownLock);
    if (table->recordLocks > 0) --table->recordLocks;
    if (table->recordLocks == 0 && ownTable) {
        table->held &= ~kHeldImplicitOpen;
        // With the last record lock gone, the "DB" entry goes too, unless a table lock that was
        // asked for still stands on it.
        if (!(table->held & (kHeldExclusive | kHeldOpen | kHeldNoWrite | kHeldNoFreeze))) {
            // The old list still names the record entry just removed, so it cannot be used to find
            // the table entry.
            if (const int r = PxListEntries(*im, &entries); r != 0) return r;
            for (const PxEntryRef& e : entries)
                if (PxIsOwnEntry(*im, e.offset) && IsDbEntry(*im, e)) {
                    PxRemoveLockEntry(im, e);
                    break;
                }
        }
    }
    return 0;
}

// Returns the status of the first live obstacle in list order. A lock on the same record number
// matters for a change but not for an insert, which makes a new record. Open and no-freeze locks
// of others hinder neither.
int PxCheckRecordChange(const PxLockImage& im, int mode, uint32_t record, char* owner) {
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(im, &entries); r != 0) return r;
    for (const PxEntryRef& e : entries) {
        if (PxIsOwnEntry(im, e.offset)) continue;
        int status = 0;
        if (e.kind == PxEntryKind::kRecord && mode != 1 && PxEntryRecord(im, e.offset) == record) status = -26;
        if (IsDbEntry(im, e)) {
            const uint8_t c = PxEntryCode(im, e.offset);
            status = c == kCodeExclusive ? -21 : c == kCodeBoth ? -25 : c == kCodeNoWrite ? -23 : 0;
        }
        if (status == 0) continue;
        const int alive = Alive(im, e.offset, owner);
        if (alive < 0) return alive;
        if (alive == 1) return status;
    }
    return 0;
}

// A holder whose program is gone is answered with 0, as is no holder at all; a failed probe gives
// its negative error.
int PxFindExclusiveHolder(const PxLockImage& im, char* owner) {
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(im, &entries); r != 0) return r;
    return FirstLiveConflict(
        im, entries, [&](PxEntryRef e) { return IsDbEntry(im, e) && PxEntryCode(im, e.offset) == kCodeExclusive; },
        owner);
}

int PxPlaceTableLock(PxLockImage* im, PxTableLockState* table, int kind, char* owner) {
    if (!ValidKind(kind)) return PxFail(23200, kPxBadArgument);
    // Kind 12 counts as held when both its parts are, even if they came as separate locks 4 and 8.
    const bool held = kind == 12 ? (table->held & kHeldNoWrite) && (table->held & kHeldNoFreeze)
                                 : (table->held & static_cast<unsigned>(kind)) != 0;
    if (held) return PxFail(23201, -28);
    // The entry already in the image covers the new lock, so its code stays and no conflict is
    // looked for. The bits are still noted, so that releasing the stronger lock can fall back to
    // this one.
    if ((kind == 2 && (table->held & (kHeldExclusive | kHeldNoWrite | kHeldNoFreeze | kHeldImplicitOpen))) ||
        (table->held & kHeldExclusive)) {
        table->held |= HeldBitsOfKind(kind);
        return 0;
    }
    const auto code = static_cast<uint8_t>(PxCodeOfKind(kind));
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(*im, &entries); r != 0) return r;
    const PxEntryRef* own = nullptr;
    for (const PxEntryRef& e : entries)
        if (IsDbEntry(*im, e) && PxIsOwnEntry(*im, e.offset) && !own) own = &e;
    PxEntryRef hit{};
    const int r = FirstLiveConflict(
        *im, entries,
        [&](PxEntryRef e) {
            return (IsDbEntry(*im, e) || e.kind == PxEntryKind::kRecord) && TableRequestConflicts(*im, e, code);
        },
        owner, &hit);
    if (r < 0) return r;
    if (r == 1) return PxFail(23202, PxConflictStatus(*im, hit));
    if (own) {
        // The codes are chosen so that AND gives the combined lock: 'g' (0x67) and 'S' (0x53) make
        // 'C' (0x43), 'w' (0x77) with either leaves the other one, and the exclusive code 0 wins
        // over all.
        PxSetEntryCode(im, own->offset, static_cast<uint8_t>(PxEntryCode(*im, own->offset) & code));
    } else if (const int a = PxAddTableEntry(im, code, "DB", false); a != 0) {
        return a;
    }
    // Noted last, so that a conflict or a failed add leaves the held bits as they were.
    table->held |= HeldBitsOfKind(kind);
    return 0;
}

int PxReleaseTableLock(PxLockImage* im, PxTableLockState* table, int kind) {
    if (!ValidKind(kind)) return PxFail(23210, kPxBadArgument);
    unsigned& h = table->held;
    // Kind 12 can be released just when it was asked for as 12; separate locks 4 and 8 are
    // released one by one.
    const bool held = kind == 12 ? (h & kHeldBothOwn) != 0 : (h & static_cast<unsigned>(kind)) != 0;
    if (!held) return PxFail(23211, kPxNotFound);
    // The no-write bit survives when kind 4 was asked for as well. After placing 4 and then 12,
    // releasing 12 leaves no-write held and the entry goes from 'C' to 'g'.
    const unsigned clear = kind == 12 ? (kHeldNoFreeze | kHeldBothOwn | ((h & kHeldNoWriteOwn) ? 0 : kHeldNoWrite))
                                      : HeldBitsOfKind(kind);
    // The entry keeps its exclusive code while that lock is held; what is left of the weaker ones
    // is worked out when kind 1 is released.
    if ((h & kHeldExclusive) && kind != 1) {
        h &= ~clear;
        return 0;
    }
    if (kind == 2 && (h & (kHeldNoWrite | kHeldNoFreeze | kHeldImplicitOpen))) {
        h &= ~kHeldOpen;
        return 0;
    }
    // The combined lock still needs the no-write part, so just the mark of the separate request
    // goes.
    if (kind == 4 && (h & kHeldBothOwn)) {
        h &= ~kHeldNoWriteOwn;
        return 0;
    }
    const bool open = h & (kHeldOpen | kHeldImplicitOpen);
    // The code the entry falls back to for the locks still held, or -1 when none needs it.
    // Releasing an exclusive lock with open also held leaves 'w'. Kind 2 gets here when nothing
    // else needs the entry, so it keeps -1.
    int remains = -1;
    switch (kind) {
        case 1:
            remains = (h & kHeldNoWrite) && (h & kHeldNoFreeze) ? kCodeBoth
                      : (h & kHeldNoWrite)                       ? kCodeNoWrite
                      : (h & kHeldNoFreeze)                      ? kCodeNoFreeze
                      : open                                     ? kCodeOpen
                                                                 : -1;
            break;
        case 4: remains = (h & kHeldNoFreeze) ? kCodeNoFreeze : open ? kCodeOpen : -1; break;
        case 8: remains = (h & kHeldNoWrite) ? kCodeNoWrite : open ? kCodeOpen : -1; break;
        case 12: remains = (h & kHeldNoWriteOwn) ? kCodeNoWrite : open ? kCodeOpen : -1; break;
        default: break;
    }
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(*im, &entries); r != 0) return r;
    for (const PxEntryRef& e : entries) {
        if (!IsDbEntry(*im, e) || !PxIsOwnEntry(*im, e.offset)) continue;
        const uint8_t c = PxEntryCode(*im, e.offset);
        if (remains >= 0) {
            PxSetEntryCode(im, e.offset, static_cast<uint8_t>(remains));
            break;
        }
        // With nothing left to fall back to, an entry goes just when its code fits the released
        // kind, and the search moves on past others.
        const bool belongs = (kind == 1 && (c == kCodeExclusive || c == kCodeBoth)) ||
                             (kind == 12 && c == kCodeBoth) || (kind == 8 && c == kCodeNoFreeze) ||
                             (kind == 4 && c == kCodeNoWrite) || (kind == 2 && c == kCodeOpen);
        if (belongs) {
            PxRemoveLockEntry(im, e);
            break;
        }
    }
    h &= ~clear;
    return 0;
}

// Works without a table state: the entries themselves are the record of what is held. Only table
// entries with the same target are compared, so record locks do not stand in the way. An own entry
// of another code does not hinder either; a second entry is then added beside it.
int PxPlaceNamedLock(PxLockImage* im, int kind, const char* target, char* owner) {
    if (kind != 1 && kind != 2 && kind != 4 && kind != 8) return PxFail(21102, kPxBadArgument);
    const auto code = static_cast<uint8_t>(PxCodeOfKind(kind));
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(*im, &entries); r != 0) return r;
    const PxEntryRef* merge = nullptr;
    std::vector<PxEntryRef> others;
    for (const PxEntryRef& e : entries) {
        if (!IsTable(e) || !TargetIs(*im, e.offset, target)) continue;
        if (!PxIsOwnEntry(*im, e.offset)) {
            others.push_back(e);
            continue;
        }
        const uint8_t c = PxEntryCode(*im, e.offset);
        if (c == code || (c == kCodeBoth && (code == kCodeNoWrite || code == kCodeNoFreeze)))
            return PxFail(21111, -28);
        // No-write and no-freeze of the same login share one combined entry. It is recoded after
        // the conflict check below, so that a refused request changes nothing.
        if ((c == kCodeNoWrite && code == kCodeNoFreeze) || (c == kCodeNoFreeze && code == kCodeNoWrite)) merge = &e;
    }
    PxEntryRef hit{};
    const int r = FirstLiveConflict(
        *im, others, [&](PxEntryRef e) { return TableRequestConflicts(*im, e, code); }, owner, &hit);
    if (r < 0) return r;
    if (r == 1) return PxFail(21113, PxConflictStatus(*im, hit));
    if (merge) {
        PxSetEntryCode(im, merge->offset, kCodeBoth);
        return 0;
    }
    return PxAddTableEntry(im, code, target, true);
}

int PxReleaseNamedLock(PxLockImage* im, int kind, const char* target) {
    if (kind != 1 && kind != 2 && kind != 4 && kind != 8) return PxFail(21101, kPxBadArgument);
    const auto code = static_cast<uint8_t>(PxCodeOfKind(kind));
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(*im, &entries); r != 0) return r;
    for (const PxEntryRef& e : entries) {
        if (!IsTable(e) || !TargetIs(*im, e.offset, target) || !PxIsOwnEntry(*im, e.offset)) continue;
        const uint8_t c = PxEntryCode(*im, e.offset);
        // Releasing one half of a combined lock leaves the other: kind 4 turns 'C' into 'S', kind
        // 8 turns it into 'g'.
        if (c == kCodeBoth && (code == kCodeNoWrite || code == kCodeNoFreeze)) {
            PxSetEntryCode(im, e.offset, code == kCodeNoWrite ? kCodeNoFreeze : kCodeNoWrite);
            return 0;
        }
        if (c == code) {
            PxRemoveLockEntry(im, e);
            return 0;
        }
    }
    return PxFail(21121, kPxNotFound);
}

bool PxRemoveOwnEntries(PxLockImage* im, PxTableLockState* table) {
    bool changed = false;
    unsigned& h = table->held;
    // Each change ends the pass and the entries are listed anew, until a pass finds nothing more
    // to do. If listing fails, the loop stops but the table state is still reset.
    for (bool again = true; again;) {
        again = false;
        std::vector<PxEntryRef> entries;
        if (PxListEntries(*im, &entries) != 0) break;
        for (const PxEntryRef& e : entries) {
            if (!PxIsOwnEntry(*im, e.offset)) continue;
            // Record and position entries go without condition. Table entries of other targets
            // stay, as they do not belong to the open table's locks.
            bool remove = e.kind != PxEntryKind::kTable;
            if (IsDbEntry(*im, e)) {
                const uint8_t c = PxEntryCode(*im, e.offset);
                // A combined entry is taken apart in steps. With both bits held, 'C' becomes 'S'
                // here and the next pass removes it. If no-freeze is not among the held bits, it
                // was not taken through this table, and 'S' stays.
                if (c == kCodeBoth && (h & kHeldNoWrite)) {
                    PxSetEntryCode(im, e.offset, kCodeNoFreeze);
                    h &= ~(kHeldNoWrite | kHeldNoWriteOwn | kHeldBothOwn);
                    changed = again = true;
                    break;
                }
                if (c == kCodeBoth && (h & kHeldNoFreeze)) {
                    PxSetEntryCode(im, e.offset, kCodeNoWrite);
                    h &= ~(kHeldNoFreeze | kHeldBothOwn);
                    changed = again = true;
                    break;
                }
                const unsigned kindBits = c == kCodeExclusive ? kHeldExclusive
                                          : c == kCodeOpen    ? (kHeldOpen | kHeldImplicitOpen)
                                          : c == kCodeNoWrite ? (kHeldNoWrite | kHeldNoWriteOwn)
                                          : c == kCodeNoFreeze ? kHeldNoFreeze
                                                               : 0;
                remove = (h & kindBits) != 0;
                // Clearing the bits lets each held kind account for one entry, so a second own
                // entry with the same code is left in place.
                if (remove) h &= ~kindBits;
            }
            if (remove) {
                PxRemoveLockEntry(im, e);
                changed = again = true;
                break;
            }
        }
    }
    table->recordLocks = 0;
    table->openForLife = false;
    h = 0;
    return changed;
}

bool PxRemoveGoneUsersEntries(PxLockImage* im) {
    std::vector<uint16_t> alive, gone;  // each user is probed once
    const auto seen = [](const std::vector<uint16_t>& users, uint16_t u) {
        return std::find(users.begin(), users.end(), u) != users.end();
    };
    bool changed = false;
    std::vector<PxEntryRef> entries;
    for (bool again = true; again;) {
        again = false;
        if (PxListEntries(*im, &entries) != 0) return changed;
        for (const PxEntryRef& e : entries) {
            const uint16_t user = PxEntryUser(*im, e.offset);
            if (PxIsOwnEntry(*im, e.offset) || seen(alive, user)) continue;
            // A user already found gone skips the probe, and the entry is removed at once. Both
            // lists outlive the passes, so listing again after a removal costs no further probes.
            if (!seen(gone, user)) {
                // A probe that fails counts as alive: nothing is lost.
                if (PxIsOwnerAlive(user) != 0) {
                    alive.push_back(user);
                    continue;
                }
                gone.push_back(user);
            }
            PxRemoveLockEntry(im, e);
            changed = again = true;
            break;
        }
    }
    return changed;
}

int PxFindOwnPosition(const PxLockImage& im, uint32_t* at) {
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(im, &entries); r != 0) return r;
    for (const PxEntryRef& e : entries)
        if (e.kind == PxEntryKind::kPosition && PxIsOwnEntry(im, e.offset)) {
            *at = e.offset;
            return 0;
        }
    // Callers take this value to mean that there is no own entry, not that the call failed.
    return kPxBadArgument;
}

PxPosition PxSavedPosition(const PxLockImage& im, uint32_t at) {
    const PositionLayout& l = Layout(im);
    PxPosition p;
    p.record = bytes::Get32(im.bytes + at + l.record);
    p.block = bytes::Get16(im.bytes + at + l.block);
    p.offset = bytes::Get16(im.bytes + at + l.offset);
    return p;
}

void PxSetPosition(PxLockImage* im, uint32_t at, const PxPosition& p) {
    const PositionLayout& l = Layout(*im);
    const uint32_t length = PxEntryLength(*im, PxEntryKind::kPosition);
    // The wipe must come first: it covers the place, the current record and, in the old form, the
    // start, all of which are written below.
    std::memset(im->bytes + at + l.clearFrom, 0, length - l.clearFrom);
    StorePosition(im, at, p);
    bytes::Put32(im->bytes + at + l.current, p.record);
    // Puts the record in the middle of the window: record 100 gives start 76 and covers 76 to 123.
    // Below 25 the window starts at record 1.
    bytes::Put32(im->bytes + at + l.start, p.record >= 25 ? p.record - 24 : 1);
    im->dirty = true;
}

int PxShiftLocks(PxLockImage* im, int mode, const PxPosition& changed) {
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(*im, &entries); r != 0) return r;
    const uint32_t n = changed.record;
    bool met = false;
    for (const PxEntryRef& e : entries) {
        const uint32_t at = e.offset;
        // Record locks are renumbered for all users, this login included, because the number is
        // all that ties a lock to its record.
        if (e.kind == PxEntryKind::kRecord) {
            const uint32_t r = PxEntryRecord(*im, at);
            uint8_t* p = im->bytes + at + (im->oldForm ? 22 : 7);
            // A lock on the deleted record itself stays where it is: only
            // the records behind it move down.
            if (mode == 1 && r >= n) bytes::Put32(p, r + 1);
            if (mode == 2 && r > n) bytes::Put32(p, r - 1);
            if (mode != 3) im->dirty = true;
            continue;
        }
        // Other users' windows are shifted so that they can translate their old numbers; the own
        // entry is left alone.
        if (e.kind != PxEntryKind::kPosition || PxIsOwnEntry(*im, at)) continue;
        met = true;
        const PositionLayout& l = Layout(*im);
        int i = 0;
        const Where where = SearchWindow(*im, at, n, &i);
        uint8_t* current = im->bytes + at + l.current;
        if (mode == 1 && where != Where::kAfter) {
            // An insert at 80 in a window from 76 that has not shifted yet hits slot 4, so slots 4
            // to 47 move up by one and the old record 80 is now 81. An insert before the window
            // moves all slots.
            AddDelta(im, at, where == Where::kBefore ? 0 : i, 1);
            if (bytes::Get32(current) >= n) bytes::Put32(current, bytes::Get32(current) + 1);
            StorePosition(im, at, changed);
        } else if (mode == 2 && where != Where::kAfter) {
            // The deleted slot keeps its delta and the slots behind it move down. A kBetween hit
            // means the deleted record was not in the window when it began, so there is no slot to
            // mark and the shift starts at the next one.
            if (where == Where::kExact) SetBit(im, at + l.deleted, i);
            AddDelta(im, at, where == Where::kBefore ? 0 : where == Where::kExact ? i + 1 : i, -1);
            if (bytes::Get32(current) > n) bytes::Put32(current, bytes::Get32(current) - 1);
            StorePosition(im, at, changed);
        } else if (mode == 3 && where == Where::kExact) {
            SetBit(im, at + l.changed, i);
            StorePosition(im, at, changed);
        }
        im->dirty = true;
    }
    // Answers whether another user's position entry was met. Record locks may have been renumbered
    // even when this is not 0.
    return met ? 0 : kPxBadArgument;
}

int PxLookupPosition(const PxLockImage& im, uint32_t at, uint32_t record, uint32_t* translated) {
    const PositionLayout& l = Layout(im);
    if (bytes::Get32(im.bytes + at + l.record) == 0) return kPxNotFound;
    const uint32_t s = bytes::Get32(im.bytes + at + l.start);
    // The lower bound is tested first because the unsigned difference would wrap round for a
    // smaller record.
    if (record < s || record - s >= kWindow) return kPxBadArgument;
    const int i = static_cast<int>(record - s);
    *translated = static_cast<uint32_t>(static_cast<int64_t>(record) + Delta(im, at, i));
    // Deleted is tested before changed, so a record that was changed and then deleted answers 16.
    // The translated number is set for 0, 8 and 16, but not for the errors above.
    if (Bit(im, at + l.deleted, i)) return 16;
    if (Bit(im, at + l.changed, i)) return 8;
    return 0;
}

int PxTouchPosition(PxLockImage* im, PxTableLockState* table, const PxPosition& p, bool add) {
    uint32_t at = 0;
    if (const int r = PxFindOwnPosition(*im, &at); r != 0) {
        if (r != kPxBadArgument || !add) return r;
        if (PxAddPositionEntry(im, &at) != 0) return kPxBadArgument;
    }
    // A walk restarts the entry at every batch: an entry that stays as it
    // was costs no write-back.
    const uint32_t length = PxEntryLength(*im, PxEntryKind::kPosition);
    // Must hold a whole position entry of either form. The last field ends at 230 in the new form
    // and at 244 in the old one, so a longer entry would need a larger buffer.
    uint8_t before[256];
    std::memcpy(before, im->bytes + at, length);
    const bool dirty = im->dirty;
    PxSetPosition(im, at, p);
    // Puts back the earlier mark rather than clearing it, so that a change made to the image
    // before this call is still written.
    if (std::memcmp(before, im->bytes + at, length) == 0) im->dirty = dirty;
    table->position = p.record;
    return 0;
}

int PxCheckPositionChanged(PxLockImage* im, PxTableLockState* table) {
    const bool askedOpen = (table->held & kHeldOpen) && !table->openForLife;
    if (askedOpen || (table->held & kHeldImplicitOpen) || table->position == 0) return 0;
    uint32_t at = 0;
    if (const int r = PxFindOwnPosition(*im, &at); r != 0) return r == kPxBadArgument ? 0 : r;
    uint32_t translated = 0;
    // Just a changed record is reported. A deleted one, or one outside the window, lets the read
    // go on with 0.
    if (PxLookupPosition(*im, at, table->position, &translated) != 8) return 0;
    const PositionLayout& l = Layout(*im);
    // Block and offset are those stored by the last user whose change touched the window. They
    // must be read before the restart below wipes them.
    const PxPosition p{translated, static_cast<uint16_t>(bytes::Get16(im->bytes + at + l.block)),
                       static_cast<uint16_t>(bytes::Get16(im->bytes + at + l.offset))};
    // The restart clears the changed bit, so the same change is reported once and the repeated
    // read passes.
    PxSetPosition(im, at, p);
    table->position = translated;
    return PxFail(23310, -21);
}

}  // namespace lqpdx
