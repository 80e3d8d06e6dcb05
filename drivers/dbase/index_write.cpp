/*
 * Keeps a table's own index file in step with its record writes and checks the file before it is
 * used. A write calls IdxBeginWrite, then the matching IdxNote function, then IdxEndWrite; on a
 * shared table the lock of all indexes spans the three. The note functions bring the file's header
 * up to date first and then the index entries. IndexesAtUse opens the file and, until the
 * open-time checks are done, compares its language and field table with the present ones, dropping
 * or remaking what no longer fits. The state they share is the table's TableIndexes together with
 * its indexFile and indexCount.
 */
#include "index_write.h"

#include <cstring>

#include "diag_log.h"
#include "locks.h"
#include "file_slot_pool.h"
#include "own_index.h"
#include "platform/win_files.h"
#include "platform/win_profile.h"
#include "index_language.h"
#include "platform/win_system.h"
#include "platform/win_text.h"
#include "table_names.h"

namespace lqdbf {

bool IndexFileOnDisk(DbfTable* t) {
    return FileExists(WithExtension(t->head.tableName, ".VDX")) ||
           FileExists(WithExtension(t->head.tableName, ".OYZ"));
}

namespace {

// The language the text keys were ordered for; another one drops every index.
int LanguageCheck(DbfTable* t, TableIndexes& ti) {
    // Three characters without a terminator, hence the explicit lengths in the comparison and the
    // copy.
    char text[3];
    IndexLanguageCode(text);
    if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, ti.header.language, 3, text, 3) == CSTR_EQUAL) return 0;
    if (t->indexReadOnly) return 0;
    const int r = IdxDelAll(t);
    if (r != 0) return r;
    // Stored only once the old indexes are gone, so the header never claims the new language for
    // keys in the old order.
    std::memcpy(ti.header.language, text, 3);
    return WriteHeader(ti);
}

// The field table still describes the table's fields; otherwise the file is
// made anew for the current fields (its indexes are disposable).
int FieldCheck(DbfTable* t, TableIndexes& ti) {
    const IndexFileHeader& h = ti.header;
    bool same = h.fieldCount == t->fields.size();
    for (uint32_t i = 0; same && i < h.fieldCount; ++i) {
        uint8_t entry[kIdxFieldEntrySize];
        char name[kIdxNameSize + 1] = {};
        // The buffer is one byte longer than a stored name and zeroed, so a name of full length is
        // still terminated for lstrcmpiA.
        if (!IdxReadAt(t->indexFile, h.fieldTableOffset + kIdxFieldEntrySize * i, entry, sizeof entry) ||
            !IdxReadAt(t->indexFile, NameTableOffset(h) + kIdxNameSize * i, name, kIdxNameSize))
            return kIdxCheckFailed;
        const IndexFieldEntry e = ReadFieldEntry(entry);
        const FieldDescriptor& d = t->fields[i];
        const DbfField* f = LayoutField(t, i);
        // Decimals count only for text fields; a difference there in other types does not remake
        // the file.
        same = e.valueType == d.valueType && e.declaredLength == d.declaredLength &&
               (d.valueType != kValText || e.decimals == d.decimals) && f && lstrcmpiA(name, f->name) == 0;
        if (same) std::memcpy(t->fields[i].name, e.displayName, 32);
    }
    if (same) return 0;
    LogWrite(t, kLogNoCategory, "didxChkFld failed");
    if (t->indexReadOnly) {
        t->indexUnusable = true;
        return kStatusNoIndexFile;
    }
    const std::string path = WithExtension(t->head.tableName, ti.extension.c_str());
    // Everything that refers to the old file goes first: states, cached blocks, then the pool's
    // slot. Only then is the file deleted, since Windows can refuse to delete a file that is still
    // open.
    for (OwnIndex& s : ti.states) FreeState(&s);
    ti.states.clear();
    t->indexCount = 0;
    IndexCacheForget(t->indexFile);
    Pool().Release(t->indexSlot);
    t->indexSlot = -1;
    t->indexFile = INVALID_HANDLE_VALUE;
    DeleteFileA(path.c_str());
    return didxOpen(t);
}

int AddToHeader(DbfTable* t, TableIndexes& ti, uint32_t n, const uint8_t* before, const uint8_t* after,
                uint32_t appended) {
    // Read afresh, so the changes are added to what the file holds now and not to an older copy.
    int r = ReadHeader(ti);
    if (r != 0) return r;
    // Only records not marked '*' are part of the checksum. Deleting a live record takes its old
    // image out, adds nothing and raises deletedCount by one.
    if (before && before[0] != '*') AddToChecksum(ti.header.checksum, n, before, t->recordLength, -1);
    if (after && after[0] != '*') AddToChecksum(ti.header.checksum, n, after, t->recordLength, +1);
    if (before && before[0] != '*' && after && after[0] == '*' && ti.header.deletedCount != kIdxNone)
        ++ti.header.deletedCount;
    ti.header.recordCount += appended;
    ti.header.updateStamp = UpdateStampFor(t);
    return WriteHeader(ti);
}

}  // namespace

int IndexesAtUse(DbfTable* t) {
    TableIndexes& ti = IndexesOf(t);
    ti.probed = true;
    int r = didxOpen(t);
    if (r != 0 || ti.checkedAtOpen) return r;
    // On a shared table nobody else may change the indexes while they are checked.
    const bool lock = t->shared && !t->allIndexesLocked;
    // Locks only if the caller does not hold the lock already; otherwise the unlock below would
    // end IdxBeginWrite's lock in the middle of a write.
    if (lock && (r = LockAllIndexes(false)) != 0) return r;
    r = didxChk(t);
    if (r == 0) r = LanguageCheck(t, ti);
    if (r == 0) r = FieldCheck(t, ti);
    // The steps before may have emptied or remade the file, so it is checked once more.
    if (r == 0 && t->indexFile != INVALID_HANDLE_VALUE) r = didxChk(t);
    if (lock) UnlockAllIndexes();
    return r;
}

// Only a refused lock makes this fail, and then nothing is held. Results of the open and the
// checks are ignored, so index trouble does not stop the record's write.
int IdxBeginWrite(DbfTable* t) {
    TableIndexes* ti = FindIndexes(t);
    if (!ti || !ti->probed) {
        const bool onDisk = IndexFileOnDisk(t);
        IndexesOf(t).probed = true;
        if (onDisk && !t->indexUnusable) IndexesAtUse(t);  // a broken file is no reason to refuse the write
    }
    if (t->shared) {
        const int r = LockAllIndexes();
        if (r != 0) return r;
        // A first check another user's lock refused (the probe above, or an
        // earlier write's) runs now, under this lock: without it the
        // directory was never loaded and the record would go unindexed.
        if (t->indexFile != INVALID_HANDLE_VALUE && !IndexesOf(t).checkedAtOpen && !t->indexUnusable)
            IndexesAtUse(t);
    }
    if (t->indexFile == INVALID_HANDLE_VALUE && t->indexCount > 0 && !t->indexUnusable) didxOpen(t);
    if (t->indexFile != INVALID_HANDLE_VALUE && t->indexCount > 0) didxChk(t);
    return 0;
}

// Does nothing where no lock is held, so it can also follow a failed IdxBeginWrite.
void IdxEndWrite(DbfTable* t) {
    if (t->shared && t->allIndexesLocked) UnlockAllIndexes();
}

int IdxNoteAppend(DbfTable* t, uint32_t n, const uint8_t* image) {
    if (t->indexFile == INVALID_HANDLE_VALUE || t->indexCount == 0) return 0;
    TableIndexes& ti = IndexesOf(t);
    // While a bulk insert runs the record count stays as it is; IdxNoteBulkAppend adds the records
    // in one sum.
    if (AddToHeader(t, ti, n, nullptr, image, t->bulkInsertRunning ? 0 : 1) != 0) return 0;
    return didxAddRecord(t, n, image);
}

int IdxNoteRewrite(DbfTable* t, uint32_t n, const uint8_t* before, const uint8_t* after) {
    if (t->indexFile == INVALID_HANDLE_VALUE || t->indexCount == 0) return 0;
    TableIndexes& ti = IndexesOf(t);
    if (AddToHeader(t, ti, n, before, after, 0) != 0) return 0;
    return dupdateIndex(t, n, before, after);
}

// Touches only the header's count and stamp, neither checksum nor entries. A closed file is opened
// first if the table has indexes.
void IdxNoteBulkAppend(DbfTable* t, uint32_t records) {
    if (t->indexFile == INVALID_HANDLE_VALUE && (t->indexCount == 0 || didxOpen(t) != 0)) return;
    TableIndexes& ti = IndexesOf(t);
    if (ReadHeader(ti) != 0) return;
    ti.header.recordCount += records;
    ti.header.updateStamp = UpdateStampFor(t);
    WriteHeader(ti);
}

}  // namespace lqdbf
