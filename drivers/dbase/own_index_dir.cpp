// Index states, the directory of the own index file, its block callbacks and
// the checks that drop indexes after changes made behind the driver's back.
#include <cstdlib>
#include <cstring>

#include "diag_log.h"
#include "direct_access.h"
#include "locks.h"
#include "own_index.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "vlmrexpr.h"

namespace lqdbf {
namespace {

OwnIndex* Owner(IndexState* state) { return reinterpret_cast<OwnIndex*>(state); }

struct RunHeader {
    int32_t marker;
    uint32_t next;
    uint32_t length;
};

bool ReadRunHeader(HANDLE f, uint64_t offset, RunHeader* r) {
    uint8_t b[12];
    if (!IdxReadAt(f, offset, b, 12)) return false;
    std::memcpy(&r->marker, b, 4);
    std::memcpy(&r->next, b + 4, 4);
    std::memcpy(&r->length, b + 8, 4);
    return true;
}

bool WriteRunHeader(HANDLE f, uint64_t offset, const RunHeader& r) {
    uint8_t b[12];
    std::memcpy(b, &r.marker, 4);
    std::memcpy(b + 4, &r.next, 4);
    std::memcpy(b + 8, &r.length, 4);
    return IdxWriteAt(f, offset, b, 12);
}

// The three allocation words at header offset 10, from the file or (while an
// index is built outside the directory) from memory.
int LoadCounters(TableIndexes& ti, bool fromFile) {
    if (!fromFile) return 0;
    uint8_t b[12];
    if (!IdxReadAt(ti.table->indexFile, 10, b, 12)) return kIdxReadFailed;
    std::memcpy(&ti.desc.blockCount, b, 4);
    std::memcpy(&ti.desc.freeNodeHead, b + 4, 4);
    std::memcpy(&ti.desc.freeLeafHead, b + 8, 4);
    return 0;
}

int StoreCounters(TableIndexes& ti) {
    ti.header.blockCount = ti.desc.blockCount;
    ti.header.freeNodeHead = ti.desc.freeNodeHead;
    ti.header.freeLeafHead = ti.desc.freeLeafHead;
    uint8_t b[12];
    std::memcpy(b, &ti.desc.blockCount, 4);
    std::memcpy(b + 4, &ti.desc.freeNodeHead, 4);
    std::memcpy(b + 8, &ti.desc.freeLeafHead, 4);
    return IdxWriteAt(ti.table->indexFile, 10, b, 12) ? 0 : kIdxWriteFailed;
}

bool EntryIsUsed(const IndexDirectoryEntry& e, uint32_t fieldCount) {
    if (e.id == 0) return false;
    return e.IsExpression() || e.fieldOrExpr < fieldCount;
}

// The stored expression of an entry as a new list, or null.
ExpressionList* LoadExpression(TableIndexes& ti, const IndexDirectoryEntry& e) {
    const uint32_t length = e.ExprLength();
    const IndexFileHeader& h = ti.header;
    if (length < 8 || e.fieldOrExpr < h.exprOffset || e.fieldOrExpr + length > h.exprOffset + h.exprUsed)
        return nullptr;
    std::vector<uint8_t> bytes(length);
    if (!IdxReadAt(ti.table->indexFile, e.fieldOrExpr, bytes.data(), length)) return nullptr;
    uint16_t total = 0, parts = 0;
    std::memcpy(&total, bytes.data() + 2, 2);
    std::memcpy(&parts, bytes.data() + 6, 2);
    if (total != length || parts == 0 || 8u + 10u * parts > length) return nullptr;
    return exprConvertS_From302(bytes.data());
}

uint64_t Ticks(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

// Our own update stamp lies at least a minute past the table file's last
// write through this driver (UpdateStampFor; the stamp keeps hundredths, the
// file time is finer). A last write later than that is not ours, even when
// it is earlier than the stamp.
bool WrittenAfterOwnWrites(const FILETIME& written, const FILETIME& stamp) {
    constexpr uint64_t kMinute = 60ull * 10000000ull;
    constexpr uint64_t kHundredth = 100000ull;
    return Ticks(written) + kMinute >= Ticks(stamp) + kHundredth;
}

// The record checksum of the table as it is on disk now (live records only,
// as the index build and our own writes sum them).
int TableChecksum(DbfTable* t, RecordChecksum* sum) {
    DirectState d;
    int r = DirectInitState(t, &d);
    *sum = RecordChecksum{};
    for (;;) {
        const uint8_t* record = nullptr;
        uint32_t n = 0;
        if (r == 0) r = DirectNext(t, &d, &record, &n);
        if (r != 0 || !record) return r;
        AddToChecksum(*sum, n, record, d.recordLength, +1);
    }
}

}  // namespace

int CompareRecordNumbers(const void* a, const void* b) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

OwnIndex* NewState(TableIndexes& ti) {
    OwnIndex* s = nullptr;
    for (OwnIndex& candidate : ti.states)
        if (candidate.status == kIdxFreeState) {
            s = &candidate;
            break;
        }
    if (!s) s = &ti.states.emplace_back();
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->owner = &ti;
    s->status = kIdxInvalid;
    s->kind = kKindOnDemand;
    s->field = -1;
    s->leaf = static_cast<uint8_t*>(std::calloc(ti.header.leafSize ? ti.header.leafSize : kIdxLeafSize, 1));
    s->node = static_cast<uint8_t*>(std::calloc(ti.header.nodeSize ? ti.header.nodeSize : kIdxNodeSize, 1));
    IndexState& bt = s->bt;
    bt.ownerEntry = -1;
    bt.rootBlock = -1;
    bt.dataLength = 4;
    bt.file = &ti.desc;
    bt.searchPath = &s->path;
    bt.pathCapacity = &s->pathCapacity;
    bt.lastBlock = -1;
    bt.leafBuffer = s->leaf;
    bt.nodeBuffer = s->node;
    bt.currentGroup = -1;
    bt.compareData = CompareRecordNumbers;
    bt.allocBlock = didxFreeNode;
    bt.freeBlocks = didxDelNode;
    bt.rootChanged = didxStoreEntry;
    ti.table->indexCount = static_cast<uint32_t>(ti.states.size());
    return s;
}

void FreeState(OwnIndex* s) {
    if (s->status == kIdxFreeState) return;
    std::free(s->leaf);
    std::free(s->node);
    std::free(s->path);
    if (s->expr) exprDelS(s->expr);
    s->leaf = s->node = nullptr;
    s->path = nullptr;
    s->expr = nullptr;
    s->status = kIdxFreeState;
    s->bt.ownerEntry = -1;
}

// Fills a state from a directory entry; an expression the state holds stays.
static void SetState(TableIndexes& ti, OwnIndex* s, uint32_t entry, const IndexDirectoryEntry& e,
                     ExpressionList* expr) {
    if (s->bt.ownerId != e.id || s->bt.rootBlock != static_cast<int32_t>(e.root)) s->treeChecked = false;
    s->bt.ownerEntry = static_cast<int32_t>(entry);
    s->bt.ownerId = e.id;
    s->bt.rootBlock = static_cast<int32_t>(e.root);
    s->kind = e.Kind() == kKindKept ? kKindKept : kKindOnDemand;
    s->status = kIdxValid;
    s->lockMark = 0;
    s->bt.currentGroup = -1;
    if (e.IsExpression()) {
        if (!s->expr) {
            s->expr = expr;
        } else if (expr) {
            exprDelS(expr);
        }
        s->field = -1;
        s->bt.keySource = -1;
        s->bt.keyType = kIndexKeyList;
        s->bt.keyList = s->expr;
        s->bt.keyLength = s->expr ? exprSizeS(s->expr) : 0;
    } else {
        const FieldDescriptor& d = ti.table->fields[e.fieldOrExpr];
        s->field = e.fieldOrExpr;
        s->bt.keySource = e.fieldOrExpr;
        s->bt.keyType = d.valueType == kValRaw ? kIndexKeyRaw : static_cast<int32_t>(d.valueType);
        s->bt.keyLength = KeyWidthOf(d.valueType, d.declaredLength) + 1;
        s->bt.keyList = nullptr;
    }
}

int didxLoadDir(TableIndexes& ti) {
    const IndexFileHeader& h = ti.header;
    for (uint32_t entry = 0; entry < h.directorySize; ++entry) {
        IndexDirectoryEntry e;
        if (ReadEntry(ti, entry, &e) != 0) return kIdxReadFailed;
        if (!EntryIsUsed(e, h.fieldCount) || (!e.IsExpression() && e.fieldOrExpr >= ti.table->fields.size())) continue;
        if (e.root != kIdxNone && (e.root < h.firstNode || e.root >= h.blockCount)) continue;  // damaged: ignored
        ExpressionList* expr = nullptr;
        if (e.IsExpression()) {
            expr = LoadExpression(ti, e);
            if (!expr) continue;
        }
        OwnIndex* match = nullptr;
        for (OwnIndex& s : ti.states) {
            if (s.status != kIdxValid && s.status != kIdxInvalid) continue;
            const bool same = e.IsExpression() ? (s.field < 0 && s.expr && exprCmpS(s.expr, expr) == 0)
                                               : s.field == static_cast<int32_t>(e.fieldOrExpr);
            if (same) {
                match = &s;
                break;
            }
        }
        if (!match) match = NewState(ti);
        SetState(ti, match, entry, e, expr);
    }
    return 0;
}

int didxStoreEntry(IndexState* state) {
    OwnIndex* s = Owner(state);
    if (state->ownerEntry < 0) return 0;
    TableIndexes& ti = *s->owner;
    IndexDirectoryEntry e;
    e.id = state->ownerId;
    e.root = static_cast<uint32_t>(state->rootBlock);
    if (s->field >= 0) {
        e.fieldOrExpr = static_cast<uint16_t>(s->field);
        e.kindWord = static_cast<uint16_t>(s->kind);
        return WriteEntry(ti, static_cast<uint32_t>(state->ownerEntry), e);
    }
    // An expression is stored once per index: a root change keeps the copy
    // the entry points at, so the area never fills up with stale copies.
    IndexDirectoryEntry old;
    if (ReadEntry(ti, static_cast<uint32_t>(state->ownerEntry), &old) != 0) return kIdxReadFailed;
    if (old.id == e.id && old.IsExpression()) {
        old.root = e.root;
        old.kindWord = static_cast<uint16_t>((old.kindWord & ~3u) | s->kind);
        return WriteEntry(ti, static_cast<uint32_t>(state->ownerEntry), old);
    }
    uint8_t* compact = SortExprToSortExpr3(s->expr);
    if (!compact) return kIdxOutOfMemory;
    uint16_t length = 0;
    std::memcpy(&length, compact + 2, 2);
    compact[0] = compact[1] = 0;
    uint8_t used[2];
    if (!IdxReadAt(ti.table->indexFile, 115, used, 2)) {
        dfreeGFixed(compact);
        return kIdxReadFailed;
    }
    ti.header.exprUsed = static_cast<uint16_t>(used[0] | (used[1] << 8));
    if (ti.header.exprUsed + length > ti.header.exprCapacity || length >= 0x4000) {
        dfreeGFixed(compact);
        return kIdxExprAreaFull;
    }
    const uint32_t offset = ti.header.exprOffset + ti.header.exprUsed;
    const uint16_t newUsed = static_cast<uint16_t>(ti.header.exprUsed + length);
    const uint8_t newUsedBytes[2] = {static_cast<uint8_t>(newUsed), static_cast<uint8_t>(newUsed >> 8)};
    bool ok = IdxWriteAt(ti.table->indexFile, 115, newUsedBytes, 2) &&
              IdxWriteAt(ti.table->indexFile, offset, compact, length);
    dfreeGFixed(compact);
    e.fieldOrExpr = static_cast<uint16_t>(offset);
    e.kindWord = static_cast<uint16_t>(length * 4 + s->kind);
    ok = ok && WriteEntry(ti, static_cast<uint32_t>(state->ownerEntry), e) == 0;
    if (!ok) {
        IdxWriteAt(ti.table->indexFile, 115, used, 2);
        return kIdxWriteFailed;
    }
    ti.header.exprUsed = newUsed;
    return 0;
}

int didxFreeNode(IndexState* state, uint32_t* block, int kind) {
    TableIndexes& ti = *Owner(state)->owner;
    int r = LoadCounters(ti, state->ownerEntry >= 0);
    if (r != 0) return r;
    const uint32_t blocks = kind == kIndexKindNode ? 1 : ti.desc.leafSize / ti.desc.nodeSize;
    uint32_t& head = kind == kIndexKindNode ? ti.desc.freeNodeHead : ti.desc.freeLeafHead;
    *block = kIdxNone;
    if (head != kIdxNone) {
        RunHeader run{};
        const uint64_t offset = static_cast<uint64_t>(head) * ti.desc.nodeSize;
        if (offset == 0) LogWrite(ti.table, kLogNoCategory, "didxFreeNode(offset=0)");
        const bool isRun = head >= ti.header.firstNode && head < ti.desc.blockCount &&
                           ReadRunHeader(ti.table->indexFile, offset, &run) && run.marker == -1 && run.length >= 1 &&
                           head + static_cast<uint64_t>(run.length) * blocks <= ti.desc.blockCount;
        if (!isRun) {
            head = kIdxNone;
        } else if (run.length == 1) {
            *block = head;
            head = run.next;
        } else {
            run.length -= 1;
            *block = head + run.length * blocks;
            if (!WriteRunHeader(ti.table->indexFile, offset, run)) return kIdxWriteFailed;
        }
    }
    if (*block == kIdxNone) {
        *block = ti.desc.blockCount;
        ti.desc.blockCount += blocks;
    }
    return state->ownerEntry >= 0 ? StoreCounters(ti) : 0;
}

int didxDelNode(IndexState* state, uint32_t first, uint32_t count, int kind) {
    TableIndexes& ti = *Owner(state)->owner;
    int r = LoadCounters(ti, state->ownerEntry >= 0);
    if (r != 0) return r;
    const uint32_t blocks = kind == kIndexKindNode ? count : count * (ti.desc.leafSize / ti.desc.nodeSize);
    if (first == 0) LogWrite(ti.table, kLogNoCategory, "didxDelNode(idxNodeSz*node=0)");
    if (first < ti.header.firstNode) return 0;  // never free the file's own tables
    uint32_t& head = kind == kIndexKindNode ? ti.desc.freeNodeHead : ti.desc.freeLeafHead;
    if (first + blocks < ti.desc.blockCount) {
        if (!WriteRunHeader(ti.table->indexFile, static_cast<uint64_t>(first) * ti.desc.nodeSize,
                      RunHeader{-1, head, count}))
            return kIdxWriteFailed;
        head = first;
    } else {
        ti.desc.blockCount = first;
    }
    return state->ownerEntry >= 0 ? StoreCounters(ti) : 0;
}

IndexReadLock::IndexReadLock(DbfTable* t, uint32_t number) : index_(number - 1) {
    if (!t->shared || number == 0) return;
    table_ = t;
    Retake();
}

IndexReadLock::~IndexReadLock() { Release(); }

void IndexReadLock::Release() {
    if (held_) UnlockIndex(index_, slot_);
    held_ = false;
}

int IndexReadLock::Retake() {
    if (!table_ || held_) return status_;
    status_ = LockIndex(index_, false, &slot_);
    held_ = status_ == 0;
    return status_;
}

int didxChk(DbfTable* t) {
    TableIndexes& ti = IndexesOf(t);
    const int r = HeaderTrusted(ti) && ti.checkedAtOpen ? 0 : ReadHeader(ti);
    if (r != 0) return r;
    if (CompareStamps(ti.header.directoryStamp, ti.seenDirectoryStamp) != 0 || !ti.checkedAtOpen) {
        IndexCacheForget(t->indexFile);  // changed from outside: kept blocks are stale
        ti.seenDirectoryStamp = ti.header.directoryStamp;
        ti.checkedAtOpen = true;
        for (OwnIndex& s : ti.states)
            if (s.status == kIdxValid) s.status = kIdxInvalid;
        const int load = didxLoadDir(ti);
        if (load != 0) return load;
    }
    // The table's last-write time is asked at the first check after an open,
    // and at every check with the time check on or on a shared table (whose
    // header is read at every check anyway): another program may change
    // values in place while we have it open. A keyed read of a table we
    // alone use must not pay a system call for it.
    if (t->indexCount > 0 && t->file != INVALID_HANDLE_VALUE && (t->indexTimeCheck || !ti.seenValid || t->shared)) {
        FILETIME written{}, stamp{};
        const SYSTEMTIME st = SystemTimeFromStamp(ti.header.updateStamp);
        if (!GetFileTime(t->file, nullptr, nullptr, &written)) return 0;
        const bool stamped = SystemTimeToFileTime(&st, &stamp);
        bool foreign = t->indexTimeCheck && stamped && CompareFileTime(&stamp, &written) < 0;
        // The stamp's margin covers file times that lag behind; it must not
        // hide a write inside it. On a table this handle alone has open, a
        // last-write time that moved while the driver wrote nothing is
        // another program's write.
        const bool movedBehindUs = ti.seenValid && ti.seenOwnWrites == t->ownWrites &&
                                   CompareFileTime(&written, &ti.seenWrite) != 0;
        if (!foreign && !t->shared && movedBehindUs) foreign = true;
        // Another program may change the table keeping its size, record
        // count and header date. Its records must then still sum to what the
        // index file recorded, else the indexes hold old rows. In doubt: at
        // the first check since the open (with or without the time check),
        // when the table was written after our own last write; on a shared
        // table, when it was written while the update stamp, which the other
        // users of this driver renew with their writes, stayed.
        const bool doubt = !ti.seenValid ? !stamped || WrittenAfterOwnWrites(written, stamp)
                                         : t->shared && movedBehindUs &&
                                               CompareStamps(ti.header.updateStamp, ti.seenUpdateStamp) == 0;
        RecordChecksum sum{};
        if (!foreign && doubt && TableChecksum(t, &sum) == 0 && sum != ti.header.checksum) foreign = true;
        ti.seenWrite = written;
        ti.seenUpdateStamp = ti.header.updateStamp;
        ti.seenOwnWrites = t->ownWrites;
        ti.seenValid = true;
        if (foreign) {
            LogWrite(t, kLogNoCategory, "didxChk failed");
            return IdxDelAll(t);
        }
    }
    return 0;
}

bool TableWrittenSinceChk(DbfTable* t) {
    const TableIndexes* ti = FindIndexes(t);
    if (!ti || t->indexCount == 0 || t->file == INVALID_HANDLE_VALUE) return false;
    if (!ti->seenValid) return true;
    FILETIME written{};
    if (!GetFileTime(t->file, nullptr, nullptr, &written)) return false;
    return CompareFileTime(&written, &ti->seenWrite) != 0;
}

int didxRecChk(DbfTable* t, const uint32_t* storedCount) {
    if (t->bulkInsertRunning) return 0;
    TableIndexes& ti = IndexesOf(t);
    const int64_t count = ReadRecordCount(t);
    if (count < 0) return -3;
    uint8_t b[4];
    uint32_t stored = storedCount ? *storedCount : ti.header.recordCount;
    if (!storedCount && !HeaderTrusted(ti)) {
        if (!IdxReadAt(t->indexFile, 127, b, 4)) return kIdxReadFailed;
        std::memcpy(&stored, b, 4);
    }
    if (stored >= count) return 0;
    LogWrite(t, kLogNoCategory, "didxRecChk failed");
    const int r = IdxDelAll(t);
    if (r != 0) return r;
    ti.header.recordCount = static_cast<uint32_t>(count);
    std::memcpy(b, &ti.header.recordCount, 4);
    return IdxWriteAt(t->indexFile, 127, b, 4) ? 0 : kIdxWriteFailed;
}

}  // namespace lqdbf
