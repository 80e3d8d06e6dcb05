// Building, validating, updating and deleting the indexes of a table.
#include <cstring>
#include <set>

#include "diag_log.h"
#include "byte_order.h"
#include "direct_access.h"
#include "driver_state.h"
#include "locks.h"
#include "own_index.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"

namespace lqdbf {
namespace {

const char* KeyName(DbfTable* t, const OwnIndex* s) {
    const DbfField* f = s->field >= 0 ? LayoutField(t, static_cast<uint32_t>(s->field)) : nullptr;
    return f ? f->name : "expression";
}
uint32_t KeyTypeOf(DbfTable* t, const OwnIndex* s) {
    return s->field >= 0 ? t->fields[static_cast<size_t>(s->field)].valueType : kIndexKeyList;
}

// CreateIndex runs this over the fields of a key expression; a non-zero answer marks a memo or
// picture field, which cannot be part of a key.
int RefuseMemoFields(uint8_t* operands, void*) {
    return operands[0] == kValMemo || operands[0] == kValPicture ? kStatusNoDbfForm : 0;
}

// A private copy of a key list, through the stored layout.
ExpressionList* CopyList(const ExpressionList* list) {
    // The compact form is only a step on the way and is freed here. The caller owns the copy and
    // must release it with exprDelS; null means that it could not be made.
    uint8_t* compact = SortExprToSortExpr3(list);
    if (!compact) return nullptr;
    ExpressionList* copy = exprConvertS_From302(compact);
    dfreeGFixed(compact);
    return copy;
}

OwnIndex* FindEqual(TableIndexes& ti, int32_t field, const ExpressionList* expr) {
    for (OwnIndex& s : ti.states) {
        // Only valid indexes count, so one that is being built or was dropped is not offered for
        // reuse. A field key matches by field number, an expression key only against other
        // expressions.
        if (s.status != kIdxValid) continue;
        if (field >= 0 ? s.field == field : (s.field < 0 && s.expr && exprCmpS(s.expr, expr) == 0)) return &s;
    }
    return nullptr;
}

int FreeDirectoryEntry(TableIndexes& ti, uint32_t* entry) {
    for (uint32_t i = 0; i < ti.header.directorySize; ++i) {
        IndexDirectoryEntry e;
        if (ReadEntry(ti, i, &e) != 0) return kIdxReadFailed;
        // An entry is free when its id is 0, or when it names a plain field the table does not
        // have: with 5 fields the numbers are 0 to 4, so an entry for field 5 may be overwritten.
        if (e.id == 0 || (!e.IsExpression() && e.fieldOrExpr >= ti.header.fieldCount)) {
            *entry = i;
            return 0;
        }
    }
    return kIdxDirectoryFull;
}

IndexTimeStamp LaterOfNowAndFile(DbfTable* t) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    IndexTimeStamp stamp = StampFromSystemTime(now);
    FILETIME written{};
    SYSTEMTIME st{};
    if (t->file != INVALID_HANDLE_VALUE && GetFileTime(t->file, nullptr, nullptr, &written) &&
        FileTimeToSystemTime(&written, &st)) {
        const IndexTimeStamp file = StampFromSystemTime(st);
        if (CompareStamps(file, stamp) > 0) stamp = file;
    }
    return stamp;
}

// Reads every live record into the sort; the checksum and count come back.
int FeedSort(DbfTable* t, OwnIndex* s, ExternalSort* sort, RecordChecksum* sum, uint32_t* seen) {
    DirectState d;
    int r = DirectInitState(t, &d);
    if (r != 0) return r;
    std::vector<uint8_t> key;
    const HostCallbackTable& host = Driver().host;
    for (;;) {
        const uint8_t* record = nullptr;
        uint32_t n = 0;
        r = DirectNext(t, &d, &record, &n);
        // Success without a record is the normal end of the table, so this line returns 0 there
        // and the error code otherwise.
        if (r != 0 || !record) return r;
        // The host is asked on every tenth record; a non-zero answer cancels the build.
        if (++*seen % 10 == 0 && host.progressStep && host.progressStep() != 0) return kIdxCancelled;
        r = BuildKey(t, s, record, &key);
        if (r != 0) return r;
        r = usortAdd(sort, key.data(), &n);
        if (r != 0) return r;
        AddToChecksum(*sum, n, record, d.recordLength, +1);
    }
}

// The header after a build: new directory stamp, checksum check.
int NewCheck(DbfTable* t, TableIndexes& ti, OwnIndex* built, const RecordChecksum& sum) {
    ti.header.directoryStamp = LaterOfNowAndFile(t);
    // The build has just read every live record, so its checksum is the true one. If the stored
    // one differs, records changed without index upkeep, and the other valid indexes may no longer
    // match the table.
    if (sum != ti.header.checksum) {
        ti.header.checksum = sum;
        for (OwnIndex& other : ti.states) {
            if (&other == built || other.status != kIdxValid) continue;
            LogWrite(t, kLogNoCategory, "Chksum mismatch - deleting index (%u)", other.bt.ownerId);
            didxDrop(t, &other);
        }
    }
    const int r = WriteHeader(ti);
    if (r == 0) ti.seenDirectoryStamp = ti.header.directoryStamp;
    return r;
}

int Build(DbfTable* t, TableIndexes& ti, OwnIndex* s, uint32_t entry, uint32_t id) {
    int r = ReadHeader(ti);
    if (r != 0) return r;
    const int64_t count = ReadRecordCount(t);
    int32_t expected = 1;
    if (count > 0) {
        // The sort gets an estimate of the live records: 100 records with 8 deleted give 92. An
        // unknown deleted count uses all 100, and an empty or unreadable count gives 1.
        const int64_t live = ti.header.deletedCount == kIdxNone ? count : count - ti.header.deletedCount;
        expected = static_cast<int32_t>(std::max<int64_t>(1, live));
    }
    const int32_t keySource = s->field >= 0 ? s->field : -1;
    const int32_t keyType = s->field >= 0 ? s->bt.keyType : kIndexKeyList;
    ExternalSort* sort = nullptr;
    // Each sort item is the key followed by its 4-byte record number, hence the length of
    // keyLength + 4.
    r = usortInit(nullptr, s->bt.keyLength, s->bt.keyLength + 4, expected, s->expr, keySource, keyType, &sort,
                  &ti.desc);
    if (r != 0) return r;
    RecordChecksum sum{};
    uint32_t seen = 0;
    r = FeedSort(t, s, sort, &sum, &seen);
    if (r == 0) r = usort_it(sort);
    if (r != 0) {
        usortFree(sort);
        return r;
    }
    const int32_t keyLength = static_cast<int32_t>(s->bt.keyLength);
    r = uvartoindex(sort, &s->bt, nullptr, nullptr, nullptr);
    // Key length and key list are set again after the tree is written, so that the state describes
    // the key as PrepareKey laid it out.
    s->bt.keyLength = static_cast<uint32_t>(keyLength);
    s->bt.keyList = s->expr;
    if (r != 0) return r;
    s->bt.ownerEntry = static_cast<int32_t>(entry);
    s->bt.ownerId = id;
    // Building took blocks from the descriptor, so its block count and free lists go back to the
    // header. The header is written before the directory entry, so an entry does not point at
    // blocks the file does not yet count.
    ti.header.blockCount = ti.desc.blockCount;
    ti.header.freeNodeHead = ti.desc.freeNodeHead;
    ti.header.freeLeafHead = ti.desc.freeLeafHead;
    ti.header.lastId = id;
    // Records the sort did not see are the deleted ones: a count of 100 with 92 seen gives 8. A
    // negative record count is a failed read and leaves the stored number alone.
    if (count >= 0 && static_cast<uint32_t>(count) - seen != ti.header.deletedCount)
        ti.header.deletedCount = static_cast<uint32_t>(count) - seen;
    r = WriteHeader(ti);
    if (r == 0) r = didxStoreEntry(&s->bt);
    if (r != 0) return r;
    r = NewCheck(t, ti, s, sum);
    if (r != 0) {
        LogWrite(t, kLogNoCategory, "didxNewCheck failed (%d)", r);
        // The entry is already in the file at this point, so it is taken out again; the caller
        // still gets the first error.
        didxDelete(t, s);
    }
    return r;
}

// Sets up how BuildKey and the tree see the key. A field number must be within t->fields; -1 means
// an expression, whose list then has to be given.
void PrepareKey(DbfTable* t, OwnIndex* s, int32_t field, ExpressionList* expr) {
    s->field = field;
    s->expr = expr;
    s->bt.keyList = expr;
    if (field >= 0) {
        const FieldDescriptor& d = t->fields[static_cast<size_t>(field)];
        s->bt.keySource = field;
        s->bt.keyType = d.valueType == kValRaw ? kIndexKeyRaw : static_cast<int32_t>(d.valueType);
        // The extra byte is the blank flag that BuildKey puts in front of the value.
        s->bt.keyLength = KeyWidthOf(d.valueType, d.declaredLength) + 1;
    } else {
        s->bt.keySource = -1;
        s->bt.keyType = kIndexKeyList;
        s->bt.keyLength = exprSizeS(expr);
    }
}

// The position of an index state in its table's array: its lock number.
uint32_t PositionOf(const TableIndexes& ti, const OwnIndex* s) {
    // Found by address, so `s` must be an element of this table's array; the fallback 0 is also
    // the number of the first index.
    for (size_t i = 0; i < ti.states.size(); ++i)
        if (&ti.states[i] == s) return static_cast<uint32_t>(i);
    return 0;
}

int UpgradeKind(DbfTable* t, TableIndexes& ti, OwnIndex* s) {
    if (t->indexReadOnly) return kIdxReadOnly;
    // Nobody may use or change the index while its kind changes.
    const bool lock = t->shared && !t->allIndexesLocked;
    const uint32_t index = PositionOf(ti, s);
    int slot = 0;
    if (lock) {
        const int l = LockIndex(index, true, &slot);
        if (l != 0) return l;
        // didxDrop looks at this mark: a non-zero value says that the index's lock is already
        // held, so that the drop below does not ask for it again.
        s->lockMark = static_cast<uint32_t>(slot);
    }
    IndexDirectoryEntry e;
    int r = ReadEntry(ti, static_cast<uint32_t>(s->bt.ownerEntry), &e);
    // Another id in the entry means that it was given to a different index since, so this state no
    // longer has a tree of its own.
    if (r == 0 && e.id != s->bt.ownerId) {
        didxDrop(t, s);
        r = kStatusIndexUnusable;
    } else if (r == 0) {
        s->kind = kKindKept;
        r = didxStoreEntry(&s->bt);
        // When the entry cannot be stored, the old kind comes back, so that memory does not claim
        // more than the file holds.
        if (r != 0) s->kind = kKindOnDemand;
    }
    if (lock) {
        s->lockMark = 0;
        UnlockIndex(index, slot);
    }
    return r;
}

// The locks a build takes on a shared table: every index, and the table's
// edit and append locks so that no record changes while the build reads
// them. This handle cannot lock a range twice: a caller already holding the
// edit lock (a search) or the append lock gets only the other one added.
struct BuildLocks {
    bool indexes = false, file = false, edit = false, append = false;
};

// Notes in `held` just the locks obtained here, so the release leaves the caller's own locks
// alone. With the edit lock already held, for example, only the append lock is taken and later
// given back.
int TakeTableLocks(DbfTable* t, BuildLocks* held) {
    const uint32_t flags = t->lockFlags & (kEditLockHeld | kAppendLockHeld);
    if (flags == 0) {
        const int r = dlockDB(true);
        held->file = r == 0;
        return r;
    }
    int r = 0;
    if (!(flags & kEditLockHeld) && (r = dlockEdit(true)) == 0) held->edit = true;
    if (r == 0 && !(flags & kAppendLockHeld) && (r = dlkappend()) == 0) held->append = true;
    return r;
}

// Gives the locks back in the reverse order of taking, the index locks last. Clearing the record
// makes a second call harmless.
void ReleaseBuildLocks(BuildLocks& held) {
    if (held.file) dunlockDB();
    if (held.append) dulkappend();
    if (held.edit) dunlockEdit();
    if (held.indexes) UnlockAllIndexes();
    held = {};
}

// An index with this key is already there: its position, made kept when
// asked. False when there is none, or it went unusable on the way (then
// `expr` holds the key's own copy for a new build again, as needed).
bool UseEqual(DbfTable* t, TableIndexes& ti, const ExpressionList* key, int32_t field, ExpressionList** expr,
              uint32_t kind, int32_t* position, int* result) {
    OwnIndex* same = FindEqual(ti, field, *expr);
    if (!same) return false;
    // The existing index has its own expression, so the new copy is freed, and the null keeps the
    // caller from freeing it again.
    if (*expr) exprDelS(*expr);
    *expr = nullptr;
    // An on-demand index is raised to kept when a kept one is asked for; a kept index is not
    // lowered by an on-demand request.
    const int r = kind == kKindKept && same->kind != kKindKept ? UpgradeKind(t, ti, same) : 0;
    if (r == kStatusIndexUnusable) {
        if (!same->expr && field < 0) *expr = CopyList(key);
        return false;
    }
    if (position) *position = static_cast<int32_t>(PositionOf(ti, same));
    *result = r;
    return true;
}

// Inserts record n's key after the last equal key.
int InsertKey(OwnIndex* s, const std::vector<uint8_t>& key, uint32_t n) {
    int32_t leaf = -1;
    const int r = dfindLast(&s->bt, key.data(), &n, &leaf);
    // A tree without a root has no position to find, so the first key creates it. Any other
    // negative result is an error; zero and up is the place in `leaf` where the key goes.
    if (r == kIndexNoPosition && s->bt.rootBlock == -1) return dadd_first(&s->bt, key.data(), &n);
    if (r < 0) return r;
    return dadd_index(&s->bt, key.data(), &n, r, leaf);
}

// The inner nodes below `block` (height levels of nodes) go on the free-node
// list; the first leaf comes back.
int FreeNodes(TableIndexes& ti, OwnIndex* s, uint32_t block, uint32_t height, std::set<uint32_t>& seen,
              uint32_t* firstLeaf) {
    // Block numbers come from the file. The range check and the set of visited blocks stop at a
    // pointer outside the tree area, at a loop, and at a block reached twice, which would
    // otherwise be freed twice.
    if (block < ti.header.firstNode || block >= ti.desc.blockCount || !seen.insert(block).second)
        return kStatusIndexUnusable;
    std::vector<uint8_t> node(ti.desc.nodeSize);
    if (!IdxReadAt(ti.table->indexFile, static_cast<uint64_t>(block) * ti.desc.nodeSize, node.data(),
                   ti.desc.nodeSize))
        return kIdxReadFailed;
    const uint32_t count = bytes::Get16(node.data());
    // A text node holds 6-byte entries with the child number at byte 2; other nodes hold the full
    // key and then the child. With a 9-byte key, entries are 13 bytes long, and the child of entry
    // 1 lies at 4 + 13 + 9 = 26.
    const uint32_t stride = s->bt.keyType == kIndexKeyText ? 6 : s->bt.keyLength + 4;
    const uint32_t childAt = s->bt.keyType == kIndexKeyText ? 2 : s->bt.keyLength;
    // The count is also read from the file and must fit the node, or the loop would read past the
    // buffer.
    if (4 + static_cast<uint64_t>(count) * stride > ti.desc.nodeSize) return kStatusIndexUnusable;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t child;
        std::memcpy(&child, node.data() + 4 + i * stride + childAt, 4);
        // Only the leftmost branch passes firstLeaf on, since the leaves are linked and FreeTree
        // needs just the first one. At height 1 the children are leaves and are left to FreeTree.
        if (height > 1) {
            const int r = FreeNodes(ti, s, child, height - 1, seen, i == 0 ? firstLeaf : nullptr);
            if (r != 0) return r;
        } else if (i == 0 && firstLeaf) {
            *firstLeaf = child;
        }
    }
    // A node is freed after everything below it, so an error further down leaves this node off the
    // free list.
    return didxDelNode(&s->bt, block, 1, kIndexKindNode);
}

int FreeTree(TableIndexes& ti, OwnIndex* s) {
    void* data = nullptr;
    // An empty tree answers kIndexNoPosition, which is no failure here.
    const int top = dtop_index(&s->bt, &data);
    if (top != 0 && top != kIndexNoPosition) return top;
    uint32_t firstLeaf = static_cast<uint32_t>(s->bt.rootBlock);
    std::set<uint32_t> seen;
    // pathDepth counts the node levels above the leaves. At 0 the root itself is the first leaf,
    // and there are no inner nodes to free.
    if (s->bt.pathDepth > 0) {
        const int r = FreeNodes(ti, s, static_cast<uint32_t>(s->bt.rootBlock), s->bt.pathDepth, seen, &firstLeaf);
        if (r != 0) return r;
    }
    // A leaf may span several node-sized blocks. With 4096-byte leaves and 512-byte nodes it takes
    // 8, so a leaf at block 40 needs a block count of at least 48.
    const uint32_t perLeaf = ti.desc.leafSize / ti.desc.nodeSize;
    for (uint32_t leaf = firstLeaf; leaf != kIdxNone;) {
        // The set already holds the inner nodes, so a leaf link that leads back to a node or to an
        // earlier leaf ends the walk with an error.
        if (leaf < ti.header.firstNode || leaf + perLeaf > ti.desc.blockCount || !seen.insert(leaf).second)
            return kStatusIndexUnusable;
        uint8_t head[12];
        if (!IdxReadAt(ti.table->indexFile, static_cast<uint64_t>(leaf) * ti.desc.nodeSize, head, 12))
            return kIdxReadFailed;
        uint32_t next;
        // The link to the next leaf is taken before this leaf is freed, as it is the only way
        // further along the chain.
        std::memcpy(&next, head + 8, 4);
        const int r = didxDelNode(&s->bt, leaf, 1, kIndexKindLeaf);
        if (r != 0) return r;
        leaf = next;
    }
    return 0;
}

// Removes an expression index's stored expression and moves the ones behind it down.
int RemoveExpression(TableIndexes& ti, const IndexDirectoryEntry& gone) {
    IndexFileHeader& h = ti.header;
    const uint32_t at = gone.fieldOrExpr, length = gone.ExprLength();
    const uint32_t end = h.exprOffset + h.exprUsed;
    // A range outside the used expression area is left alone, so a wrong entry cannot move other
    // data.
    if (at < h.exprOffset || at + length > end) return 0;
    // With the area at 1000 and 60 bytes used, removing 15 bytes at 1020 moves the 25 bytes from
    // 1035 down to 1020 and leaves 45 used. An entry that pointed to 1035 then points to 1020.
    std::vector<uint8_t> tail(end - at - length);
    HANDLE f = ti.table->indexFile;
    if (!tail.empty() && (!IdxReadAt(f, at + length, tail.data(), static_cast<uint32_t>(tail.size())) ||
                          !IdxWriteAt(f, at, tail.data(), static_cast<uint32_t>(tail.size()))))
        return kIdxWriteFailed;
    h.exprUsed = static_cast<uint16_t>(h.exprUsed - length);
    for (uint32_t i = 0; i < h.directorySize; ++i) {
        IndexDirectoryEntry e;
        if (ReadEntry(ti, i, &e) != 0) return kIdxReadFailed;
        // Expressions stored before the gap did not move, so their entries keep their offsets.
        if (e.id == 0 || !e.IsExpression() || e.fieldOrExpr <= at) continue;
        e.fieldOrExpr = static_cast<uint16_t>(e.fieldOrExpr - length);
        if (WriteEntry(ti, i, e) != 0) return kIdxWriteFailed;
    }
    return WriteHeader(ti);
}

}  // namespace

int didxDelete(DbfTable* t, OwnIndex* s) {
    LogWrite(t, kLogNoCategory, "Index Delete(field='%s',type=%u,id=%u", KeyName(t, s), KeyTypeOf(t, s),
             s->bt.ownerId);
    TableIndexes& ti = IndexesOf(t);
    // A state without a directory entry has nothing in the file to delete.
    if (s->bt.ownerEntry < 0) return 0;
    int r = ReadHeader(ti);
    if (r != 0) return r;
    IndexDirectoryEntry e;
    r = ReadEntry(ti, static_cast<uint32_t>(s->bt.ownerEntry), &e);
    // If the entry now carries another id, it belongs to a different index and must not be
    // touched; that counts as success.
    if (r != 0 || e.id != s->bt.ownerId) return r;
    if (e.root != kIdxNone) {
        // The root is taken from the file, because the one in memory may be older than the last
        // change to the tree.
        s->bt.rootBlock = static_cast<int32_t>(e.root);
        FreeTree(ti, s);  // a damaged tree leaves its blocks unused until IdxDelAll
    }
    if (e.IsExpression()) {
        r = RemoveExpression(ti, e);
        if (r != 0) return r;
    }
    // The entry is cleared last; its id of 0 lets FreeDirectoryEntry hand it out again.
    return WriteEntry(ti, static_cast<uint32_t>(s->bt.ownerEntry), IndexDirectoryEntry{0, 0, 0, 0});
}

int didxDrop(DbfTable* t, OwnIndex* s) {
    if (!t->indexReadOnly && t->indexFile != INVALID_HANDLE_VALUE) {
        // Under the all-indexes lock, or with this index's lock already held,
        // nobody else can be in the index; otherwise its own lock keeps them out.
        const bool lock = t->shared && !t->allIndexesLocked && s->lockMark == 0;
        const uint32_t index = PositionOf(IndexesOf(t), s);
        int slot = 0;
        if (lock) {
            const int r = LockIndex(index, true, &slot);
            // Without the lock nothing is changed, and the index stays valid in memory.
            if (r != 0) return r;
        }
        didxDelete(t, s);
        if (lock) UnlockIndex(index, slot);
    }
    // This part runs for a read-only or closed index file too: there the index is given up in
    // memory while its entry stays in the file.
    s->bt.ownerEntry = -1;
    s->bt.currentGroup = -1;
    s->status = kIdxInvalid;
    return 0;
}

void ResetIndex(DbfTable* t, uint32_t number) {
    TableIndexes& ti = IndexesOf(t);
    // Numbers start at 1, so 1 means states[0]; 0 and numbers past the end are ignored.
    if (number == 0 || number > ti.states.size()) return;
    OwnIndex& s = ti.states[number - 1];
    // ownerEntry is kept, so a later rebuild can still find and free the old tree through
    // didxDelete.
    if (s.status == kIdxValid) s.status = kIdxInvalid;
}

int IdxDelAll(DbfTable* t) {
    TableIndexes& ti = IndexesOf(t);
    LogWrite(t, kLogNoCategory, "IdxDelAll");
    // The states are invalidated first, so they are out of use even when the file is read-only or
    // a later step fails.
    for (OwnIndex& s : ti.states)
        if (s.status == kIdxValid || s.status == kIdxBuilding) {
            s.status = kIdxInvalid;
            s.bt.ownerEntry = -1;
            s.bt.currentGroup = -1;
        }
    if (t->indexReadOnly || t->indexFile == INVALID_HANDLE_VALUE) return 0;
    uint8_t bytes[kIdxHeaderSize];
    if (!IdxReadAt(t->indexFile, 0, bytes, kIdxHeaderSize)) return kIdxReadFailed;
    IndexFileHeader& h = ti.header;
    h = ReadIndexHeader(bytes);
    // Zeroed entries have id 0, which makes the whole directory free again.
    std::vector<uint8_t> zeros(static_cast<size_t>(kIdxEntrySize) * h.directorySize, 0);
    if (!IdxWriteAt(t->indexFile, kIdxDirectoryOffset, zeros.data(), static_cast<uint32_t>(zeros.size())))
        return kIdxWriteFailed;
    LONG high = 0;
    // Everything from the first tree block on is cut off: with firstNode 8 and 512-byte nodes the
    // file ends at byte 4096. The cache is emptied before the cut, so that blocks beyond the new
    // end are not served from memory.
    SetFilePointer(t->indexFile, static_cast<LONG>(h.firstNode * h.nodeSize), &high, FILE_BEGIN);
    IndexCacheForget(t->indexFile);
    SetEndOfFile(t->indexFile);
    h.freeNodeHead = h.freeLeafHead = kIdxNone;
    h.blockCount = h.firstNode;
    // Marks the deleted count as unknown; the next Build then works it out from the records it
    // sees.
    h.deletedCount = kIdxNone;
    h.exprUsed = 0;
    ti.desc = {h.blockCount, h.freeNodeHead, h.freeLeafHead, h.nodeSize, h.leafSize, t->indexFile};
    return WriteHeader(ti);
}

int CreateIndex(DbfTable* t, const ExpressionList* key, uint32_t kind, int32_t* position, OwnIndex* rebuild) {
    int r = didxRecChk(t);
    if (r != 0) return r;
    TableIndexes& ti = IndexesOf(t);
    int32_t field = -1;
    ExpressionList* expr = nullptr;
    if (rebuild) {
        // A rebuild takes its key and kind from the existing state, so `key` is not used and may
        // be null, as didxValidate passes it.
        field = rebuild->field;
        kind = rebuild->kind;
    } else {
        uint32_t id = 0, ascending = 0;
        // A single ascending field becomes a plain field index, with the field number in the low
        // word of the id. Any other key is indexed as an expression.
        if (GetSortField(key, &id, &ascending, -1) == 0 && ascending) {
            field = static_cast<int32_t>(id & 0xFFFF);
            if (static_cast<size_t>(field) >= t->fields.size()) return kStatusNoDbfForm;
            if (t->fields[static_cast<size_t>(field)].valueType == kValMemo) return kStatusNoDbfForm;
        } else {
            expr = CopyList(key);
            if (!expr) return kIdxOutOfMemory;
            r = exprFindFldS(expr, RefuseMemoFields, nullptr);
            if (r != 0) {
                exprDelS(expr);
                // Negative codes are passed on as they are; a positive one is the refusal of a
                // field type.
                return r < 0 ? r : kStatusNoDbfForm;
            }
        }
        kind = kind == kKindKept ? kKindKept : kKindOnDemand;
        int result = 0;
        if (UseEqual(t, ti, key, field, &expr, kind, position, &result)) return result;
    }
    // The locks first (none during a bulk insert): the next id and the free
    // entry are read under them, so two users building at once cannot take
    // the same entry. On a shared table every index's lock comes with the
    // index checks, and what another user did meanwhile is looked at.
    BuildLocks locks;
    if (t->shared && !t->bulkInsertRunning) {
        r = LockAllIndexes();
        locks.indexes = r == 0;
        if (r == 0) r = didxChk(t);
        int result = 0;
        const bool doneMeanwhile = r == 0 && (rebuild ? rebuild->status == kIdxValid
                                                      : UseEqual(t, ti, key, field, &expr, kind, position, &result));
        if (doneMeanwhile) {
            ReleaseBuildLocks(locks);
            return result;
        }
    }
    // Checked only after the search for an equal index, so a table with a read-only index file can
    // still use the indexes it has.
    if (r == 0 && t->indexReadOnly) r = kIdxReadOnly;
    if (r == 0 && locks.indexes) r = TakeTableLocks(t, &locks);
    if (r == 0) r = ReadHeader(ti);
    // Ids rise with every build. A state that remembers an older id can therefore tell when its
    // directory entry was reused.
    const uint32_t id = ti.header.lastId + 1;
    uint32_t entry = 0;
    if (r == 0) r = FreeDirectoryEntry(ti, &entry);
    if (r != 0) {
        ReleaseBuildLocks(locks);
        // On a rebuild `expr` is still null here, so the state keeps its own expression.
        if (expr) exprDelS(expr);
        return r;
    }
    OwnIndex* s = rebuild;
    if (s) {
        // The old tree goes before the new one is built. The new entry was chosen while the old
        // one was still in use, so the index can move to another place in the directory.
        didxDelete(t, s);
        if (s->expr) expr = s->expr;
    } else {
        s = NewState(ti);
    }
    // Record updates and FindEqual skip states that are not valid, so the half-built index is not
    // used until the end of this function.
    s->status = kIdxBuilding;
    s->kind = kind;
    s->bt.ownerEntry = -1;
    s->bt.rootBlock = -1;
    s->bt.currentGroup = -1;
    PrepareKey(t, s, field, expr);
    LogWrite(t, kLogCreateIndex, "createIndex start (field='%s',type=%u)", KeyName(t, s), KeyTypeOf(t, s));
    r = Build(t, ti, s, entry, id);
    LogWrite(t, kLogNoCategory, "CreateIndex(field='%s',type=%u) ret=%d", KeyName(t, s), KeyTypeOf(t, s), r);
    ReleaseBuildLocks(locks);
    if (r != 0) {
        ReadHeader(ti);  // the header of the file, not of the failed build
        if (rebuild) {
            // A failed rebuild keeps its state, so that a later didxValidate may try again; a new
            // state is given back.
            s->status = kIdxInvalid;
            s->bt.ownerEntry = -1;
        } else {
            FreeState(s);
        }
        return r;
    }
    s->status = kIdxValid;
    // The tree was just written here, so didxValidate need not walk it for soundness.
    s->treeChecked = true;
    if (position)
        for (size_t i = 0; i < ti.states.size(); ++i)
            if (&ti.states[i] == s) *position = static_cast<int32_t>(i);
    return 0;
}

namespace {

// The record count at 127 and a directory entry with one read where they
// lie close (the first entries), instead of one read each; false when the
// entry is further on or the read fails (each is then read on its own).
bool ReadCountAndEntry(TableIndexes& ti, int32_t entry, uint32_t* count, IndexDirectoryEntry* e) {
    constexpr uint32_t kCountOffset = 127, kMostBytes = 1024;
    if (entry < 0 || static_cast<uint32_t>(entry) >= ti.header.directorySize) return false;
    const uint32_t end = kIdxDirectoryOffset + kIdxEntrySize * (static_cast<uint32_t>(entry) + 1);
    if (end - kCountOffset > kMostBytes) return false;
    uint8_t bytes[kMostBytes];
    if (!IdxReadAt(ti.table->indexFile, kCountOffset, bytes, end - kCountOffset)) return false;
    // The buffer starts with the 4-byte count and ends with the wanted entry; what lies between is
    // read only to save the second access.
    std::memcpy(count, bytes, 4);
    *e = ReadDirectoryEntry(bytes + (end - kIdxEntrySize - kCountOffset));
    return true;
}

}  // namespace

int didxValidate(DbfTable* t, OwnIndex* s, bool rebuild, IndexReadLock* held) {
    // Two passes at most: if the checks of the first find the index gone, the second rebuilds a
    // kept index or reports it unusable.
    for (int pass = 0; pass < 2; ++pass) {
        if (s->status != kIdxValid) {
            if (!rebuild || s->kind != kKindKept || s->status == kIdxFreeState) return kStatusIndexUnusable;
            // The rebuild locks every index; this handle cannot lock the
            // caller's read lock byte twice, so it is let go meanwhile.
            if (held) held->Release();
            int r = CreateIndex(t, nullptr, kKindKept, nullptr, s);
            if (held) {
                // The lock is taken back even after a failed build, because the caller expects to
                // hold it still. The build's error wins over one from retaking.
                const int l = held->Retake();
                if (r == 0) r = l;
            }
            if (r == 0) r = didxOpen(t);
            if (r != 0) return r;
        }
        TableIndexes& ti = IndexesOf(t);
        // Where others write the file, the count the check compares and the
        // state's entry are read together, both under the caller's lock: a
        // record check that dropped the indexes leaves the state invalid, so
        // the entry read with the count is used only when it still stands.
        uint32_t stored = 0;
        IndexDirectoryEntry e;
        const bool together = !HeaderTrusted(ti) && !t->bulkInsertRunning && s->status == kIdxValid &&
                              ReadCountAndEntry(ti, s->bt.ownerEntry, &stored, &e);
        int r = didxRecChk(t, together ? &stored : nullptr);
        if (r != 0) return r;
        // The record check can drop indexes when the table changed elsewhere, so the state is
        // looked at again before its entry is used.
        if (s->status != kIdxValid) continue;
        if (s->treeChecked && HeaderTrusted(ti)) return 0;  // nobody else writes the file
        if (!together && (r = ReadEntry(ti, static_cast<uint32_t>(s->bt.ownerEntry), &e)) != 0) return r;
        if (e.id == s->bt.ownerId) {
            s->kind = e.Kind() == kKindKept ? kKindKept : kKindOnDemand;
            // A different root means that the tree was changed through another handle, so the
            // remembered position in it no longer holds.
            if (static_cast<int32_t>(e.root) != s->bt.rootBlock) {
                s->bt.rootBlock = static_cast<int32_t>(e.root);
                s->bt.currentGroup = -1;
            }
            // Walking the whole tree is costly and is done once for each state, before its first
            // use.
            if (!s->treeChecked) {
                if (ReadHeader(ti) != 0 || !IndexTreeIsSound(ti, *s)) {
                    // A damaged tree may share blocks with the others: all go.
                    r = IdxDelAll(t);
                    if (r != 0) return r;
                    continue;
                }
                s->treeChecked = true;
            }
            return 0;
        }
        // The entry now belongs to another index. Forgetting it keeps a following rebuild from
        // deleting that index's tree.
        s->status = kIdxInvalid;
        s->bt.ownerEntry = -1;
    }
    return kStatusIndexUnusable;
}

int didxAddRecord(DbfTable* t, uint32_t n, const uint8_t* image) {
    TableIndexes* ti = FindIndexes(t);
    // A record starting with '*' is marked deleted, and deleted records have no index entries.
    if (!ti || image[0] == '*') return 0;
    std::vector<uint8_t> key;
    for (OwnIndex& s : ti->states) {
        if (s.status != kIdxValid) continue;
        int r = didxValidate(t, &s, false, nullptr);
        if (r == kStatusNoIndexFile) continue;
        if (r == 0) r = BuildKey(t, &s, image, &key);
        if (r == 0) r = InsertKey(&s, key, n);
        // An index that cannot take the key is given up alone, and the record write still
        // succeeds. An unusable one is already out of use.
        if (r != 0 && r != kStatusIndexUnusable) didxDrop(t, &s);
    }
    return 0;
}

int dupdateIndex(DbfTable* t, uint32_t n, const uint8_t* oldImage, const uint8_t* newImage) {
    TableIndexes* ti = FindIndexes(t);
    if (!ti) return 0;
    const bool oldDeleted = oldImage[0] == '*', newDeleted = newImage[0] == '*';
    std::vector<uint8_t> oldKey, newKey;
    for (OwnIndex& s : ti->states) {
        if (s.status != kIdxValid) continue;
        // When both images are live and give the same key, the entry is still right and the tree
        // is not touched; changing a field outside the key costs no index write.
        if (!newDeleted && !oldDeleted && BuildKey(t, &s, oldImage, &oldKey) == 0 &&
            BuildKey(t, &s, newImage, &newKey) == 0 && oldKey == newKey)
            continue;
        int r = didxValidate(t, &s, false, nullptr);
        if (r == kStatusNoIndexFile) continue;
        // The two tests cover each case: deleting a record only removes the old key, recalling it
        // only inserts the new one, and a changed key does both.
        if (r == 0 && !oldDeleted) {
            r = BuildKey(t, &s, oldImage, &oldKey);
            // A live record whose old key is not in the tree shows that indexes and table are out
            // of step, so all indexes go rather than this one.
            if (r == 0 && dfindExact(&s.bt, oldKey.data(), &n) != 0) {
                LogWrite(t, kLogNoCategory, "dupdateIndex - findExact failed - on %s", KeyName(t, &s));
                IdxDelAll(t);
                return 0;
            }
            // Removes the entry at the position dfindExact has just set, so nothing may move in
            // the tree between the two calls.
            if (r == 0) r = ddel_index(&s.bt);
        }
        if (r == 0 && !newDeleted) {
            r = BuildKey(t, &s, newImage, &newKey);
            if (r == 0) r = InsertKey(&s, newKey, n);
        }
        if (r != 0 && r != kStatusIndexUnusable) didxDrop(t, &s);
    }
    return 0;
}

}  // namespace lqdbf
