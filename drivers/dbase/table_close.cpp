// CloseTable and RecordCount.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "bulk_insert.h"
#include "byte_order.h"
#include "dbf_header.h"
#include "diag_log.h"
#include "driver_state.h"
#include "file_slot_pool.h"
#include "index_write.h"
#include "locks.h"
#include "record_io.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "own_index.h"
#include "slots.h"
#include "table_files.h"
#include "table_names.h"

namespace lqdbf {
namespace {

constexpr SlotWord kCountDeleted = 0x8000;

// Renews the header date when the stored one is earlier than today.
void RenewHeaderDate(DbfTable* t) {
    uint8_t stored[3];
    uint32_t got = 0;
    if (ReadWithRetry(t->file, 1, stored, 3, &got) != 0) return;
    uint8_t today[3];
    TodayAsHeaderDate(today);
    if (std::lexicographical_compare(stored, stored + 3, today, today + 3)) {
        OVERLAPPED at{};
        at.Offset = 1;
        DWORD written = 0;
        WriteFile(t->file, today, 3, &written, &at);
    }
}

// Deleted records by their deletion flags, read in chunks of whole records.
int CountDeleted(DbfTable* t, uint32_t records, uint32_t* deleted) {
    const uint32_t perChunk = std::max<uint32_t>(1, kChunkBytes / t->recordLength);
    std::vector<uint8_t> chunk(static_cast<size_t>(perChunk) * t->recordLength);
    *deleted = 0;
    for (uint32_t first = 0; first < records; first += perChunk) {
        const uint32_t n = std::min(perChunk, records - first);
        uint32_t got = 0;
        const uint64_t at = t->headerLength + static_cast<uint64_t>(first) * t->recordLength;
        const int r = ReadWithRetry(t->file, at, chunk.data(), n * t->recordLength, &got);
        if (r != 0 && r != kShortRead) return r;
        const uint32_t whole = got / t->recordLength;
        for (uint32_t i = 0; i < whole; ++i)
            if (FlagFromFile(t, chunk[static_cast<size_t>(i) * t->recordLength]) == '*') ++*deleted;
        if (whole < n) break;
    }
    return 0;
}

// The deleted count the own index file keeps. Every write notes deletions
// there while the table has indexes, and every index build recounts it, so
// it is trusted only while the table has indexes that pass their checks
// (the same checks that guard the indexes' own contents).
bool KeptDeletedCount(DbfTable* t, uint32_t records, uint32_t* deleted) {
    if (t->indexCount == 0 || t->indexUnusable || t->bulkInsertRunning) return false;
    if (IndexesAtUse(t) != 0) return false;
    const bool lock = t->shared && !t->allIndexesLocked;
    if (lock && LockAllIndexes(false) != 0) return false;
    TableIndexes& ti = IndexesOf(t);
    // didxChk reads the header unless nobody else can have written it.
    bool kept = didxChk(t) == 0 && t->indexFile != INVALID_HANDLE_VALUE && t->indexCount > 0;
    kept = kept && ti.header.deletedCount != kIdxNone && ti.header.deletedCount <= records;
    if (kept) *deleted = ti.header.deletedCount;
    if (lock) UnlockAllIndexes();
    return kept;
}

// Keeps a counted figure for the next count, on a table no other handle
// writes (a shared table's header is written only under the index lock).
void KeepDeletedCount(DbfTable* t, uint32_t deleted) {
    if (t->shared || t->sharedAtOpen || t->readOnly || t->indexReadOnly || t->indexCount == 0 ||
        t->indexFile == INVALID_HANDLE_VALUE)
        return;
    TableIndexes& ti = IndexesOf(t);
    if (ReadHeader(ti) != 0) return;
    ti.header.deletedCount = deleted;
    WriteHeader(ti);
}

}  // namespace

void TodayAsHeaderDate(uint8_t date[3]) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    date[0] = static_cast<uint8_t>((now.wYear - 1900) % 256);
    date[1] = static_cast<uint8_t>(now.wMonth);
    date[2] = static_cast<uint8_t>(now.wDay);
}

int CloseDbfTable(DbfTable* t) {
    SelectTable(&t->head);
    FinishBulkInsert(t);
    if (t->changedSinceOpen) RenewHeaderDate(t);
    ForgetIndexes(t);
    const int r = Pool().Release(t->fileSlot);
    LogClose(t);
    Unlink(t);
    if (Driver().current == t) Driver().current = nullptr;
    return r;
}

namespace {

void DeleteWithExtensions(const char* tableName, std::initializer_list<const char*> extensions) {
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    for (const char* extension : extensions) DeleteFileA(WithExtension(tableName, extension).c_str());
    SetErrorMode(mode);
}

}  // namespace

void DeleteTableFiles(const char* tableName) {
    DeleteWithExtensions(tableName, {".dbf", ".dbt", ".fpt", ".vdx", ".oyz"});
}

void DeleteIndexFiles(const char* tableName) { DeleteWithExtensions(tableName, {".vdx", ".oyz"}); }

}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int CloseTable(TableHandle* h) {
    DbfTable* t = SelectTable(h);
    if (t->openCount > 1) {
        --t->openCount;
        return 0;
    }
    const int r = CloseDbfTable(t);
    LogWrite(t, kLogNoCategory, "Close");
    LogClose(t);
    if (t->temporary) DeleteTableFiles(t->head.tableName);
    delete t;
    return r;
}

VLMR_EXPORT int RecordCount(TableHandle* h, int32_t* count, SlotWord flags) {
    DbfTable* t = SelectTable(h);
    if (const int flushed = CacheFlush(t)) return flushed;
    uint8_t bytes[8];
    uint32_t got = 0;
    const int r = ReadWithRetry(t->file, 4, bytes, sizeof bytes, &got);
    if (r == kShortRead) return kStatusBadHeader;
    if (r != 0) return r;
    const uint32_t records = RecordsTheFileHolds(t, bytes::Get32(bytes));
    t->recordCount = records;
    uint32_t deleted = 0;
    if (!KeptDeletedCount(t, records, &deleted)) {
        if (CountDeleted(t, records, &deleted) != 0) {
            *count = static_cast<int32_t>(records);
            return 0;
        }
        KeepDeletedCount(t, deleted);
    }
    *count = static_cast<int32_t>((flags & kCountDeleted) ? deleted : records - deleted);
    return 0;
}
