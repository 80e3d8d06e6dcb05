// Opening and creating the own index file, its header and directory.
#include <cstring>
#include <map>
#include <memory>

#include "diag_log.h"
#include "driver_state.h"
#include "file_slot_pool.h"
#include "index_language.h"
#include "locks.h"
#include "old_index_info.h"
#include "own_index.h"
#include "platform/win_error.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "table_files.h"
#include "table_names.h"
#include "vlmrexpr.h"

namespace lqdbf {
namespace {

// Keyed by the table's address, so an entry must be erased through ForgetIndexes before its
// DbfTable goes away; a later table at the same address would otherwise inherit it. The entries
// are held by pointer and stay where they are while other tables come and go.
std::map<DbfTable*, std::unique_ptr<TableIndexes>>& Registry() {
    static std::map<DbfTable*, std::unique_ptr<TableIndexes>> registry;
    return registry;
}


// Kept blocks are dropped first, while the handle that identifies them is still known. A handle
// that came with a slot is given back through the pool and must not be closed here too.
void CloseIndexFile(DbfTable* t) {
    IndexCacheForget(t->indexFile);
    if (t->indexSlot >= 0) {
        Pool().Release(t->indexSlot);
    } else if (t->indexFile != INVALID_HANDLE_VALUE) {
        CloseHandle(t->indexFile);
    }
    t->indexSlot = -1;
    t->indexFile = INVALID_HANDLE_VALUE;
}

// The index file is shared exactly when the table is: an unshared table's
// index file has no other user to make room for.
HANDLE OpenIndexFile(const DbfTable* t, const std::string& path, bool* readOnly) {
    *readOnly = false;
    const DWORD share = t->shared || t->sharedAtOpen ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a refused write access is tried again for reading. After other failures the last error
    // is left untouched, because didxOpen decides by it whether to create the file.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        h = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        *readOnly = h != INVALID_HANDLE_VALUE;
    }
    return h;
}

// What the first bytes of an existing file say about it.
enum class FileVerdict { kOurs, kForeign, kOlder, kNewer };

// A file too short for a header is foreign, and so is a version above 256, whatever else it holds.
// From version 3 on the magic must match: version 4 with it is newer, without it foreign. Versions
// below 3 count as older without a look at the magic.
FileVerdict Judge(HANDLE h, IndexFileHeader* out) {
    uint8_t bytes[kIdxHeaderSize];
    if (!IdxReadAt(h, 0, bytes, kIdxHeaderSize)) return FileVerdict::kForeign;
    *out = ReadIndexHeader(bytes);
    if (out->version > 256) return FileVerdict::kForeign;
    if (out->version >= 3 && std::memcmp(out->magic, "VLMR", 4) != 0) return FileVerdict::kForeign;
    if (out->version > 3) return FileVerdict::kNewer;
    if (out->version < 3) return FileVerdict::kOlder;
    return FileVerdict::kOurs;
}

// Gives back the slot didxOpen has taken. A handle not yet stored in t->indexFile is unknown here,
// so the caller closes it first.
int Fail(DbfTable* t, int code) {
    CloseIndexFile(t);
    return code;
}

// One unit of a stamp carried upward: a second of 60 adds a minute, a
// minute of 60 an hour (no carry into the day).
void Carry(SYSTEMTIME& st) {
    // Seconds go first, so that a minute they complete is carried on: 10:59:60 becomes 10:60:00
    // and then 11:00:00.
    if (st.wSecond >= 60) {
        st.wSecond = 0;
        ++st.wMinute;
    }
    if (st.wMinute >= 60) {
        st.wMinute = 0;
        ++st.wHour;
    }
}

}  // namespace

// Only a later write by another program looks newer than the indexes. The
// stamp is in UTC, like the file times it is compared with.
IndexTimeStamp UpdateStampFor(DbfTable* t) {
    // The stamp is the later of two times: now plus a second, and the table file's last write plus
    // a minute. For a file written at 10:20:30 and a clock at 10:20:31 these are 10:20:32 and
    // 10:21:30, so 10:21:30 is taken. WrittenAfterOwnWrites counts on that minute.
    SYSTEMTIME now;
    GetSystemTime(&now);
    ++now.wSecond;
    now.wMilliseconds = 0;
    Carry(now);
    IndexTimeStamp stamp = StampFromSystemTime(now);
    FILETIME written{};
    SYSTEMTIME file{};
    // If the file time can't be had, the stamp made from the clock stands.
    if (GetFileTime(t->file, nullptr, nullptr, &written) && FileTimeToSystemTime(&written, &file)) {
        ++file.wMinute;
        Carry(file);
        const IndexTimeStamp later = StampFromSystemTime(file);
        if (CompareStamps(later, stamp) > 0) stamp = later;
    }
    return stamp;
}

// Makes the entry at the first request, so the reference is there even before an index file is
// open.
TableIndexes& IndexesOf(DbfTable* t) {
    auto& slot = Registry()[t];
    if (!slot) {
        slot = std::make_unique<TableIndexes>();
        slot->table = t;
    }
    return *slot;
}

// Unlike IndexesOf this creates nothing; null means that no index state was ever set up for the
// table or that it has been forgotten.
TableIndexes* FindIndexes(DbfTable* t) {
    auto it = Registry().find(t);
    return it == Registry().end() ? nullptr : it->second.get();
}

void ReleaseSearchHold(DbfTable* t) {
    TableIndexes* ti = FindIndexes(t);
    if (!ti || !ti->hold.lock) return;
    // The caller may be working on another table, so the current one is put back once both locks
    // are gone.
    DbfTable* const was = Driver().current;  // the unlocks act on the current table
    Driver().current = t;
    ti->hold.lock.reset();
    if (ti->hold.editTaken) dunlockEdit();
    ti->hold.editTaken = false;
    Driver().current = was;
}

// Gives up the index lock but keeps the lock object and the editTaken mark. ReleaseSearchHold
// therefore still finds the hold later and returns the edit lock.
void SuspendSearchHold(DbfTable* t) {
    TableIndexes* ti = FindIndexes(t);
    if (!ti || !ti->hold.lock) return;
    ti->hold.lock->Release();
    ti->hold.index = 0;
}

void ForgetIndexes(DbfTable* t) {
    auto it = Registry().find(t);
    if (it == Registry().end()) return;
    // Must come before the erase: it looks the table up in the registry and would find no hold to
    // release afterwards. The states are freed next, since they own buffers and expressions.
    ReleaseSearchHold(t);
    it->second->hold.on = false;
    for (OwnIndex& s : it->second->states) FreeState(&s);
    Registry().erase(it);
    t->indexCount = 0;
}

bool IdxReadAt(HANDLE f, uint64_t offset, void* buffer, uint32_t size) {
    LONG high = static_cast<LONG>(offset >> 32);
    // The value that signals failure is also a valid low half of a position, so only the last
    // error tells the two apart.
    if (SetFilePointer(f, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != 0)
        return false;
    DWORD read = 0;
    // A read that ends early, as at the end of the file, counts as a failure; callers never get a
    // partly filled buffer reported as good.
    return ReadFile(f, buffer, size, &read, nullptr) && read == size;
}

// Notes the cache's change counter at this moment, for IdxEndCheckHold to compare with.
void IdxNoteCheckHold(DbfTable* t, bool checking) {
    TableIndexes* ti = FindIndexes(t);
    if (!ti) return;
    ti->checkHold = checking;
    ti->checkHoldChanges = IndexCacheChanges();
}

void IdxEndCheckHold(DbfTable* t) {
    TableIndexes* ti = FindIndexes(t);
    if (!ti || !ti->checkHold) return;
    ti->checkHold = false;
    // The count in the file is raised only if something changed during the hold; otherwise the
    // other users may go on using their kept blocks.
    if (IndexCacheChanges() != ti->checkHoldChanges) IdxKeptBlocksAtLock(t, true);
}

// Users of a shared table learn of each other's index changes through a count in the file. If it
// still equals the one seen last, the kept blocks are good. A writer that saw 7 stores 8 and
// remembers 8; a user who still remembers 7 then finds 8 and drops its blocks. The count is read,
// raised and written in separate steps, so a writer must hold a lock that keeps other writers out.
void IdxKeptBlocksAtLock(DbfTable* t, bool writing) {
    const HANDLE f = t->indexFile;
    TableIndexes* ti = FindIndexes(t);
    uint8_t bytes[4];
    // Without a shared table or a readable count there is nothing to compare, so the blocks are
    // dropped and the count is marked unknown, which forces another drop next time.
    if (!t->shared || f == INVALID_HANDLE_VALUE || !ti || !IdxReadAt(f, kIdxChangeCountOffset, bytes, 4)) {
        IndexCacheForget(f);
        if (ti) ti->changeCountKnown = false;
        return;
    }
    uint32_t count = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    if (!ti->changeCountKnown || count != ti->seenChangeCount) IndexCacheForget(f);
    if (writing) {
        ++count;
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
        // After a failed write it is uncertain what the file holds, so the next call must not
        // trust the remembered count.
        if (!IdxWriteAt(f, kIdxChangeCountOffset, bytes, 4)) {
            ti->changeCountKnown = false;
            return;
        }
    }
    ti->seenChangeCount = count;
    ti->changeCountKnown = true;
    IndexCacheKeepShared(f, 1);
}

bool IdxWriteAt(HANDLE f, uint64_t offset, const void* buffer, uint32_t size) {
    // Dropped before the write and even if it fails, so that no later read is served a block from
    // before it.
    IndexCacheForget(f);
    LONG high = static_cast<LONG>(offset >> 32);
    if (SetFilePointer(f, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != 0)
        return false;
    DWORD written = 0;
    return WriteFile(f, buffer, size, &written, nullptr) && written == size;
}

uint64_t IdxFileSize(HANDLE f) {
    DWORD high = 0;
    const DWORD low = GetFileSize(f, &high);
    return (static_cast<uint64_t>(high) << 32) | low;
}

int ReadHeader(TableIndexes& ti) {
    uint8_t bytes[kIdxHeaderSize];
    HANDLE f = ti.table->indexFile;
    if (!IdxReadAt(f, 0, bytes, kIdxHeaderSize)) return kIdxReadFailed;
    const IndexFileHeader h = ReadIndexHeader(bytes);
    // ti is changed only after all checks have passed; a failed read leaves the former header in
    // place.
    if (h.version != kIdxVersion || std::memcmp(h.magic, "VLMR", 4) != 0) return kIdxCheckFailed;
    if (CheckIndexHeader(h, IdxFileSize(f)) != 0) return kIdxCheckFailed;
    ti.header = h;
    // The index states point at this descriptor, so filling it in place gives all of them the new
    // counters and file handle at once.
    ti.desc = {h.blockCount, h.freeNodeHead, h.freeLeafHead, h.nodeSize, h.leafSize, f};
    ti.ansi = (h.flags & kIdxAnsiFlag) != 0;
    ti.headerFresh = true;
    return 0;
}

// Writes the whole header from memory, so ti.header must be current or newer values in the file
// are overwritten. headerFresh turns false if the write fails.
int WriteHeader(TableIndexes& ti) {
    uint8_t bytes[kIdxHeaderSize];
    WriteIndexHeader(ti.header, bytes);
    ti.headerFresh = IdxWriteAt(ti.table->indexFile, 0, bytes, kIdxHeaderSize);
    return ti.headerFresh ? 0 : kIdxWriteFailed;
}

// An entry number past the directory is reported as a failed read. The limit comes from ti.header,
// which must have been read before.
int ReadEntry(TableIndexes& ti, uint32_t entry, IndexDirectoryEntry* e) {
    uint8_t bytes[kIdxEntrySize];
    if (entry >= ti.header.directorySize ||
        !IdxReadAt(ti.table->indexFile, kIdxDirectoryOffset + kIdxEntrySize * entry, bytes, kIdxEntrySize))
        return kIdxReadFailed;
    *e = ReadDirectoryEntry(bytes);
    return 0;
}

int WriteEntry(TableIndexes& ti, uint32_t entry, const IndexDirectoryEntry& e) {
    uint8_t bytes[kIdxEntrySize];
    WriteDirectoryEntry(e, bytes);
    return IdxWriteAt(ti.table->indexFile, kIdxDirectoryOffset + kIdxEntrySize * entry, bytes, kIdxEntrySize)
               ? 0
               : kIdxWriteFailed;
}

int didxCreate(DbfTable* t, const std::string& path) {
    if (!t->indexMayCreate) return kStatusNoIndexFile;
    OldIndexInfo old;
    // Has to run before the file is created below: CREATE_ALWAYS empties an existing file, and
    // didxOpen passes the name of an older index file to be replaced.
    const int oldResult = didxReadOldInfo(t, &old);
    if (oldResult != 0) return oldResult;
    const uint32_t F = static_cast<uint32_t>(t->fields.size());
    IndexFileHeader h = NewIndexHeader(F);
    if (old.passwordsFound) {
        std::memcpy(h.readOnlyPassword, old.readOnlyPassword, 17);
        std::memcpy(h.password, old.password, 17);
    }
    if (old.ansi) h.flags |= kIdxAnsiFlag;
    h.updateStamp = UpdateStampFor(t);
    const int64_t count = ReadRecordCount(t);
    // An unreadable record count is stored as 0. didxRecChk then sees more records than recorded
    // and drops the indexes.
    h.recordCount = count < 0 ? 0 : static_cast<uint32_t>(count);
    IndexLanguageCode(h.language);

    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return kStatusNoIndexFile;
    // Everything before the first node block is built in memory and written at once, and a failed
    // write deletes the file. The zeros also serve as content: a directory entry with id 0 is an
    // unused one.
    std::vector<uint8_t> bytes(static_cast<size_t>(h.firstNode) * h.nodeSize, 0);
    WriteIndexHeader(h, bytes.data());
    for (uint32_t i = 0; i < F; ++i) {
        const FieldDescriptor& d = t->fields[i];
        IndexFieldEntry e;
        e.valueType = static_cast<uint16_t>(d.valueType);
        e.declaredLength = static_cast<uint16_t>(d.declaredLength);
        e.decimals = static_cast<uint16_t>(d.decimals);
        std::memcpy(e.displayName, d.name, 32);
        e.nativePosition = static_cast<uint16_t>(d.nativePosition);
        e.valueSlot = static_cast<uint16_t>(d.valueSlot);
        e.word1 = static_cast<uint16_t>(d.driverWord1);
        e.word2 = static_cast<uint16_t>(d.driverWord2);
        e.flags = d.flags;
        WriteFieldEntry(e, bytes.data() + h.fieldTableOffset + kIdxFieldEntrySize * i);
        uint8_t* seq = bytes.data() + SequenceOffset(h, i);
        if (i < old.sequences.size() && old.sequences[i].field != kNoSequence)
            WriteSequenceEntry(old.sequences[i], seq);
        else
            std::memset(seq, 0xFF, kIdxSequenceSize);
        const DbfField* lf = LayoutField(t, i);
        const char* name = lf ? lf->name : d.name;
        std::memcpy(bytes.data() + NameTableOffset(h) + kIdxNameSize * i, name, strnlen(name, 10));
    }
    const bool ok = IdxWriteAt(f, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    CloseHandle(f);
    if (!ok) {
        DeleteFileA(path.c_str());
        return kStatusNoIndexFile;
    }
    return 0;
}

// Only looks, and neither creates nor changes a file. A missing, foreign, older or current file
// gives 0; just a newer version is an error.
int didxVersionChk(const DbfTable* t) {
    // The first of the two names that opens is the file didxOpen would judge.
    for (const char* extension : {".OYZ", ".VDX"}) {
        const std::string path = WithExtension(t->head.tableName, extension);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        IndexFileHeader header;
        const FileVerdict verdict = Judge(h, &header);
        CloseHandle(h);
        return verdict == FileVerdict::kNewer ? kIdxNewerVersion : 0;
    }
    return 0;
}

std::string OwnIndexFileInUse(DbfTable* t) {
    // The extension .LOO means that no open has settled the name yet. Once didxOpen has accepted a
    // file, its extension is kept and no search is needed.
    if (const TableIndexes* ti = FindIndexes(t); ti && ti->extension != ".LOO")
        return WithExtension(t->head.tableName, ti->extension.c_str());
    const std::string oyz = WithExtension(t->head.tableName, ".OYZ");
    if (FileExists(oyz)) return oyz;
    const std::string vdx = WithExtension(t->head.tableName, ".VDX");
    // A .VDX file may belong to another program, so its header is judged before the name is given
    // out. A foreign one yields an empty string.
    HANDLE h = CreateFileA(vdx.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    IndexFileHeader header;
    const FileVerdict verdict = Judge(h, &header);
    CloseHandle(h);
    return verdict == FileVerdict::kForeign ? "" : vdx;
}

// Opens the index file, creating it if needed. The name .OYZ is tried before .VDX, but if neither
// exists the new file becomes .VDX; .OYZ is created only where a foreign file occupies .VDX.
// Success for a file already open does not mean that its header was read again.
int didxOpen(DbfTable* t) {
    if (t->indexFile != INVALID_HANDLE_VALUE) {
        if (t->indexSlot >= 0) Pool().Touch(t->indexSlot);
        return 0;
    }
    // Set after a failed creation, so that later calls give up at once instead of trying again.
    if (t->indexUnusable) return kStatusNoIndexFile;
    TableIndexes& ti = IndexesOf(t);
    // What is remembered belongs to an earlier handle; others may have changed the file since
    // then.
    ti.headerFresh = false;
    ti.changeCountKnown = false;
    const int slot = Pool().Acquire(t, kSlotIndexFile, &t->indexFile);
    if (slot < 0) return slot;
    t->indexSlot = slot;

    const std::string oyz = WithExtension(t->head.tableName, ".OYZ");
    const std::string vdx = WithExtension(t->head.tableName, ".VDX");
    std::string path = ti.extension == ".LOO" ? oyz : WithExtension(t->head.tableName, ti.extension.c_str());
    bool readOnly = false;
    HANDLE h = OpenIndexFile(t, path, &readOnly);
    if (h == INVALID_HANDLE_VALUE && ti.extension == ".LOO") {
        if (GetLastError() == ERROR_TOO_MANY_OPEN_FILES) return Fail(t, kStatusTooManyFiles);
        path = vdx;
        h = OpenIndexFile(t, path, &readOnly);
    }
    // Each pass judges one file and either finishes or prepares the next. With a foreign .VDX, the
    // first pass closes it and switches to .OYZ, the second creates, opens and accepts that file.
    // The limit stops a file that keeps failing from looping forever.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_TOO_MANY_OPEN_FILES) return Fail(t, kStatusTooManyFiles);
            // Only a missing file is created. One that exists but can't be opened, for instance
            // because another program holds it, must not be overwritten.
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Fail(t, kStatusNoIndexFile);
            const int r = didxCreate(t, path);
            if (r != 0) {
                t->indexUnusable = true;
                return Fail(t, r);
            }
            h = OpenIndexFile(t, path, &readOnly);
            if (h == INVALID_HANDLE_VALUE) return Fail(t, kStatusNoIndexFile);
        }
        IndexFileHeader header;
        const FileVerdict verdict = Judge(h, &header);
        if (verdict == FileVerdict::kNewer) {
            CloseHandle(h);
            return Fail(t, kIdxNewerVersion);
        }
        if (verdict == FileVerdict::kOurs) {
            // The handle has to be in place before ReadHeader, which reads through t->indexFile.
            t->indexFile = h;
            t->indexReadOnly = readOnly;
            ti.extension = path.substr(path.size() - 4);
            const int r = ReadHeader(ti);
            if (r != 0) {
                // A damaged file of ours: indexes are disposable, make it anew.
                t->indexFile = INVALID_HANDLE_VALUE;
                CloseHandle(h);
                if (readOnly) return Fail(t, kStatusNoIndexFile);
                DeleteFileA(path.c_str());
                // The loop reads the last error when it has no handle; this value sends the next
                // pass to didxCreate.
                SetLastError(ERROR_FILE_NOT_FOUND);
                h = INVALID_HANDLE_VALUE;
                // The new file has an empty directory, so the roots these states hold point at
                // blocks that no longer exist.
                for (OwnIndex& s : ti.states)
                    if (s.status == kIdxValid) s.status = kIdxInvalid;
                continue;
            }
            return 0;
        }
        CloseHandle(h);
        if (verdict == FileVerdict::kForeign) path = oyz;
        if (readOnly) return Fail(t, kStatusNoIndexFile);
        // Older own index file: made anew under its name; a foreign one is
        // left alone and ours goes under .OYZ.
        if (verdict == FileVerdict::kOlder) {
            const int r = didxCreate(t, path);
            if (r != 0) {
                t->indexUnusable = true;
                return Fail(t, r);
            }
            h = OpenIndexFile(t, path, &readOnly);
            if (h == INVALID_HANDLE_VALUE) return Fail(t, kStatusNoIndexFile);
            continue;
        }
        // Only a foreign verdict gets this far. As above, the error set here makes the next pass
        // create the file, now under .OYZ.
        SetLastError(ERROR_FILE_NOT_FOUND);
        h = INVALID_HANDLE_VALUE;
        if (FileExists(path)) DeleteFileA(path.c_str());
    }
    return Fail(t, kStatusNoIndexFile);
}

// Matches by position in the record, not by number, as the two lists need not run in parallel. The
// result points into t->layout and is valid only while that list is unchanged.
const DbfField* LayoutField(const DbfTable* t, uint32_t engineField) {
    if (engineField >= t->fields.size()) return nullptr;
    for (const DbfField& f : t->layout)
        if (f.offset == t->fields[engineField].driverWord1) return &f;
    return nullptr;
}

// Text needs one byte more than its declared length, raw data does not. SetState adds another byte
// to each width: a text field of 20 gives 21 here and a key of 22 there. An unknown type gives 0.
uint32_t KeyWidthOf(uint32_t valueType, uint32_t declaredLength) {
    switch (valueType) {
        case kValNumber: return 8;
        case kValText: return declaredLength + 1;
        case kValDate: case kValTime: case kValMemo: case kValPicture: return 4;
        case kValBoolean: return 2;
        case kValRaw: return declaredLength;
        default: return 0;
    }
}

}  // namespace lqdbf
