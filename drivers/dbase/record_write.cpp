// Appending, rewriting and deleting records, and the slots behind them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bulk_insert.h"
#include "byte_order.h"
#include "dbf_header.h"
#include "diag_log.h"
#include "driver_state.h"
#include "field_values.h"
#include "index_hooks.h"
#include "locks.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "qengine.h"
#include "record_io.h"
#include "slots.h"

namespace lqdbf {
namespace {

uint8_t* IdPointer(DbfTable* t, RecordBuffer* b) {
    return reinterpret_cast<uint8_t*>(b) + 8 + 4 * t->head.fieldCount + 1;
}


// Writes the image and the end mark as record n; on failure the file gets
// its old end back.
int WriteNewRecord(DbfTable* t, uint32_t n) {
    const uint32_t count = n - 1;
    t->image[t->recordLength] = kEndOfData;
    if (!WriteRecordBytes(t, RecordOffset(t, n), t->image.data(), t->recordLength, t->recordLength + 1)) {
        RestoreTableEnd(t, count);
        return kStatusAppendFailed;
    }
    // Until the header counts it the record is not there: a failed count
    // write takes the record back off.
    if (WriteHeaderCount(t, n) != 0) {
        WriteHeaderCount(t, count);
        RestoreTableEnd(t, count);
        return kStatusAppendFailed;
    }
    t->recordCount = n;
    t->writtenSinceExecEnd = t->changedSinceOpen = true;
    ++t->ownWrites;
    return 0;
}

struct AppendLocks {
    bool append = false;
    uint32_t record = 0;
    void Release(DbfTable* t) {
        if (record) dunlockRec(record);
        if (append) dulkappend();
        IndexesEndWrite(t);
        record = 0;
        append = false;
    }
};

}  // namespace

// A write into a range another process holds for a moment (a header read
// at open) is repeated, like a read, until the lock wait is over.
bool WriteRecordBytes(const DbfTable* t, uint64_t offset, const uint8_t* bytes, uint32_t recordBytes, uint32_t size) {
    if (!HasTransform(t)) return WriteAt(t->file, offset, bytes, size);
    std::vector<uint8_t> stored(bytes, bytes + size);
    Scramble(TransformOf(t), stored.data(), recordBytes);
    return WriteAt(t->file, offset, stored.data(), size);
}

bool WriteAt(HANDLE file, uint64_t offset, const void* bytes, uint32_t size) {
    const DWORD start = GetTickCount();
    for (;;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (WriteFile(file, bytes, size, &written, &at) && written == size) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION || written != 0 || GetTickCount() - start >= kLockWaitMs) return false;
        SleepMs(1);
    }
}

int WriteHeaderCount(DbfTable* t, uint32_t count) {
    uint8_t bytes[4];
    bytes::Put32(bytes, count);
    ++t->ownWrites;
    return WriteAt(t->file, 4, bytes, 4) ? 0 : kStatusWriteFailed;
}

uint64_t FileSizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

void RestoreTableEnd(DbfTable* t, uint32_t count) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(RecordOffset(t, count + 1));
    ++t->ownWrites;
    if (!SetFilePointerEx(t->file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(t->file)) return;
    const uint8_t mark = kEndOfData;
    WriteAt(t->file, static_cast<uint64_t>(end.QuadPart), &mark, 1);
}

namespace {

// The records a table file holds, at least in part, when that is fewer than
// `counted`, the count its header states; the end mark is no record. A file
// cut short (a copy broken off, a program that stopped between its header
// and its records) counts records it lacks, and a record appended after them
// would leave a run of never-written ones before it, which other programs
// take for the end of the table or cannot read.
uint32_t RecordsHeld(const DbfTable* t, uint32_t counted) {
    const uint64_t size = FileSizeOf(t->file);
    if (size < t->headerLength || t->recordLength < 2) return counted;   // no size to go by
    const uint64_t bytes = size - t->headerLength;
    const uint64_t held = bytes == 0 ? 0 : (bytes + t->recordLength - 2) / t->recordLength;
    return static_cast<uint32_t>(std::min<uint64_t>(held, counted));
}

bool SameValue(const FieldValue& a, const FieldValue& b) {
    if (a.blank || b.blank) return a.blank == b.blank;
    return a.number == b.number && a.word == b.word && (a.boolean != 0) == (b.boolean != 0) && a.text == b.text;
}

}  // namespace

void BufferToRecordImage(DbfTable* t, RecordBuffer* buffer, bool keepUnchanged) {
    t->image[0] = ' ';
    const uint32_t oem = TextCodePage(*t);
    std::vector<uint8_t> encoded;
    uint32_t kept = 0;
    for (const DbfField& f : t->layout) {
        if (f.valueType == kValUnsupported) continue;
        const FieldDescriptor* d = &t->fields[kept++];
        if (IsMemoField(f)) continue;
        uint8_t* stored = t->image.data() + f.offset;
        const void* value = DataBuffGetValuePtr(d, buffer);
        if (!keepUnchanged) {
            ValueToDbfField(f, value, oem, stored);
            continue;
        }
        // A field whose value is the one it holds keeps its bytes: another
        // program's spelling of a number or logical and text the character
        // set conversion cannot take back stay as they were.
        encoded.resize(f.storedWidth);
        ValueToDbfField(f, value, oem, encoded.data());
        if (!SameValue(DbfFieldToValue(f, encoded.data(), oem), DbfFieldToValue(f, stored, oem)))
            std::memcpy(stored, encoded.data(), f.storedWidth);
    }
}

int AppendDbfRecord(DbfTable* t, uint32_t* n) {
    if (!t) return kStatusNoTable;
    AppendLocks locks;
    if (t->shared) {
        const int r = dlkappend();
        if (r != 0) return r;
        locks.append = true;
    }
    int r = IndexesBeginWrite(t);
    if (r != 0) {
        locks.Release(t);
        return r;
    }
    const int64_t count = ReadRecordCount(t);
    if (count < 0 || count >= 0xFFFFFFFF) {
        locks.Release(t);
        return kStatusNoCount;
    }
    // The bulk-insert cache holds records the file does not have yet. Else
    // the new record follows what the file holds of the records its header
    // states, a record cut in two included.
    if (CacheRunning(t)) {
        *n = static_cast<uint32_t>(count) + 1;
    } else {
        const int64_t stated = ReadStatedCount(t);
        *n = RecordsHeld(t, static_cast<uint32_t>(std::max<int64_t>(stated, count))) + 1;
    }
    if (CacheRunning(t)) {
        r = CacheAppend(t, *n);
    } else {
        if (t->shared) {
            r = dlockRec(*n);
            if (r != 0) {
                locks.Release(t);
                return r;
            }
            locks.record = *n;
        }
        r = WriteNewRecord(t, *n);
    }
    if (r == 0) r = IndexesNoteAppend(t, *n, t->image.data());
    locks.Release(t);
    return r;
}

int WriteDbfRecord(DbfTable* t, uint32_t n, bool lockHeld, bool keepLock) {
    if (!t) return kStatusNoTable;
    const int64_t count = ReadRecordCount(t);
    if (n == 0 || count < 0 || n > count) return kStatusNoRecord;
    const bool lockedHere = t->shared && !lockHeld && t->lockedRecord != n;
    if (lockedHere) {
        const int r = dlockRec(n);
        if (r != 0) return r;
    }
    auto fail = [&](int code) {
        IndexesEndWrite(t);
        if (lockedHere) dunlockRec(n);
        return code;
    };
    int r = IndexesBeginWrite(t);
    if (r != 0) return fail(r);
    if (HasUsableIndexes(t)) {
        t->oldImage = t->image;
        r = ReadDbfRecord(t, n, true, true);
        if (r == 0 && t->image[0] == '*') r = kStatusNoRecord;
        if (r == 0) r = IndexesNoteRewrite(t, n, t->image.data(), t->oldImage.data());
        std::swap(t->image, t->oldImage);
        if (r != 0) return fail(r);
    }
    IndexesEndWrite(t);
    if (CacheRunning(t)) r = CacheRewrite(t, n);
    else r = WriteRecordBytes(t, RecordOffset(t, n), t->image.data(), t->recordLength, t->recordLength) ? 0 : kStatusWriteFailed;
    if (r != 0) return fail(r);
    if (t->shared && !keepLock && t->lockedRecord == n) dunlockRec(n);
    t->writtenSinceExecEnd = t->changedSinceOpen = true;
    ++t->ownWrites;
    return 0;
}

int DeleteDbfRecord(DbfTable* t, uint32_t n, bool lockHeld) {
    if (!t) return kStatusNoTable;
    int r = ReadDbfRecord(t, n, true, lockHeld);
    if (r != 0) return r;
    const bool lockedHere = t->shared && !lockHeld;
    if (t->image[0] == '*') {
        if (lockedHere) dunlockRec(n);
        return kStatusNoRecord;
    }
    // A deleted record keeps its memo references and the memo file their
    // values: a record recalled (here or by another program) has its memos
    // back. Compacting the table leaves them out of the fresh memo file.
    t->image[0] = '*';
    return WriteDbfRecord(t, n, true, false);
}

}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int InsertRecord(TableHandle* h, RecordBuffer* buffer, SlotWord) {
    DbfTable* t = SelectTable(h);
    if (t->readOnly) return kEngineAccessDenied;
    std::fill(t->image.begin(), t->image.end(), ' ');
    BufferToRecordImage(t, buffer, false);
    uint32_t n = 0;
    const int r = AppendDbfRecord(t, &n);
    if (r != 0) {
        LogWrite(t, kLogAppend, "InsertRecord error (%d)", r);
        return r;
    }
    std::memcpy(IdPointer(t, buffer), &n, 4);
    LogWrite(t, kLogAppend, "InsertRecord (%lu)", static_cast<unsigned long>(n));
    return 0;
}

VLMR_EXPORT int ModifyRecord(TableHandle* h, RecordBuffer* buffer, SlotWord) {
    DbfTable* t = SelectTable(h);
    if (t->readOnly) return kEngineAccessDenied;
    uint32_t n = 0;
    std::memcpy(&n, IdPointer(t, buffer), 4);
    const bool held = n != 0 && t->lockedRecord == n;
    int r = ReadDbfRecord(t, n, true, held);
    if (r == 0) {
        BufferToRecordImage(t, buffer, true);
        r = WriteDbfRecord(t, n, true, false);
    }
    if (r != 0) {
        if (t->shared && t->lockedRecord == n && !held) dunlockRec(n);
        LogWrite(t, kLogUpdate, "ModifyRecord error (%d)", r);
        return r;
    }
    LogWrite(t, kLogUpdate, "ModifyRecord (%lu)", static_cast<unsigned long>(n));
    return 0;
}

VLMR_EXPORT int DeleteRecord(TableHandle* h, SlotWord count, const uint32_t* ids) {
    DbfTable* t = SelectTable(h);
    if (t->readOnly) return kEngineAccessDenied;
    for (SlotWord i = 0; i < count; ++i) {
        const uint32_t n = ids[i];
        const int r = DeleteDbfRecord(t, n, n != 0 && t->lockedRecord == n);
        if (r != 0) {
            LogWrite(t, kLogDelete, "DeleteRecord error (%d)", r);
            return r;
        }
        LogWrite(t, kLogDelete, "DeleteRecord (%lu)", static_cast<unsigned long>(n));
    }
    return 0;
}
