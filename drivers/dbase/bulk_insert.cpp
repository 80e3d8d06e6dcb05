/*
 * Gathers the records appended between BeginInsert and EndInsert in one memory block, so that many
 * appends share one file write. CacheAppend, CacheRewrite and CacheRead copy between that block
 * and the table's image buffer; moving to another block goes through LoadBlockFor, which flushes
 * the old one first. In between, t->recordCount runs ahead of the count in the header, which
 * bulkStoredCount tracks. FinishBulkInsert writes the last block and releases the locks
 * BeginInsert took.
 */
#include "bulk_insert.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dbf_header.h"
#include "driver_state.h"
#include "file_slot_pool.h"
#include "index_hooks.h"
#include "locks.h"
#include "memo_io.h"
#include "record_io.h"
#include "slots.h"

namespace lqdbf {
namespace {

constexpr uint32_t kCacheBytes = 0xFFFF - 1;
constexpr uint32_t kMinCacheRecords = 2;
constexpr int kCacheAlreadyRunning = 1000;

bool Holds(const BulkCache& c, uint32_t n) { return c.state != kCacheEmpty && n >= c.first && n <= c.last; }

uint8_t* Slot(DbfTable* t, uint32_t n) { return t->cache.records.data() + static_cast<size_t>(n - t->cache.first) * t->recordLength; }

// Halves the block each time memory runs out: 100-byte records give 655 per block, then 327, and
// so on down to 2. The extra byte holds the end-of-data mark behind a full block. On false the
// bulk insert still runs, only without a cache.
bool SetUpCache(DbfTable* t) {
    if (t->recordLength >= kMaxRecordLength) return false;
    for (uint32_t per = std::max(kMinCacheRecords, kCacheBytes / t->recordLength); per >= kMinCacheRecords; per /= 2) {
        try {
            t->cache.records.assign(static_cast<size_t>(per) * t->recordLength + 1, 0);
            t->cache.perBlock = per;
            t->cache.state = kCacheEmpty;
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    return false;
}

// Loads the block that starts at the boundary of record n with the records
// the table has there.
int LoadBlockFor(DbfTable* t, uint32_t n) {
    BulkCache& c = t->cache;
    const int r = CacheFlush(t);
    if (r != 0) return r;
    // Blocks start at fixed record numbers: with 655 per block and n = 1000, 999 % 655 is 344, so
    // first is 656. With 999 records in the table, existing is 344 and last is 999, so record 1000
    // follows on.
    c.first = n - (n - 1) % c.perBlock;
    const int64_t count = t->recordCount;
    const uint32_t existing = count >= c.first ? static_cast<uint32_t>(std::min<int64_t>(count - c.first + 1, c.perBlock)) : 0;
    c.last = c.first + existing - 1;   // first - 1 when empty
    c.state = kCacheRead;
    if (existing == 0) return 0;
    uint32_t got = 0;
    const int rr = ReadWithRetry(t->file, RecordOffset(t, c.first), c.records.data(), existing * t->recordLength, &got);
    if (rr != 0 && rr != kShortRead) return rr;
    if (got < existing * t->recordLength) {
        c.state = kCacheEmpty;
        return kStatusCacheGap;
    }
    RecordsFromFile(t, c.records.data(), static_cast<size_t>(existing) * t->recordLength);
    return 0;
}

void ReleaseBulkLocks(DbfTable* t) {
    if (t->hasMemoFields) dunlockDB();
    else dulkappend();
    UnlockAllIndexes();
}

}  // namespace

bool CacheRunning(const DbfTable* t) { return t->bulkAppendCached; }

int CacheFlush(DbfTable* t) {
    BulkCache& c = t->cache;
    if (c.state != kCacheWritten) return 0;
    const uint32_t records = c.last - c.first + 1;
    // Only the block with the table's last record writes the end mark and the header count; behind
    // an earlier, rewritten block the mark would overwrite the next record.
    const bool reachesEnd = c.last == t->recordCount;
    uint32_t size = records * t->recordLength;
    if (reachesEnd) c.records[size++] = kEndOfData;
    ++t->ownWrites;
    if (!WriteRecordBytes(t, RecordOffset(t, c.first), c.records.data(), records * t->recordLength, size) ||
        (reachesEnd && WriteHeaderCount(t, c.last) != 0)) {
        // The header still counts what was there before; the file keeps that end.
        if (reachesEnd && t->bulkStoredCount >= 0) RestoreTableEnd(t, static_cast<uint32_t>(t->bulkStoredCount));
        return kStatusWriteFailed;
    }
    if (reachesEnd) t->bulkStoredCount = c.last;
    c.state = kCacheRead;
    return 0;
}

int CacheAppend(DbfTable* t, uint32_t n) {
    BulkCache& c = t->cache;
    const bool follows = c.state != kCacheEmpty && n == c.last + 1 && n - c.first < c.perBlock;
    if (!follows) {
        const int r = LoadBlockFor(t, n);
        if (r != 0) return r;
        // Refuses a record number that would leave a gap after the table's last record.
        if (c.last + 1 != n) return kStatusCacheGap;
    }
    std::memcpy(Slot(t, n), t->image.data(), t->recordLength);
    c.last = n;
    c.state = kCacheWritten;
    // Raised only after LoadBlockFor has used the old count to tell how many records the file
    // holds.
    t->recordCount = n;
    return 0;
}

int CacheRewrite(DbfTable* t, uint32_t n) {
    if (!Holds(t->cache, n)) {
        const int r = LoadBlockFor(t, n);
        if (r != 0) return r;
        if (!Holds(t->cache, n)) return kStatusNoRecord;
    }
    std::memcpy(Slot(t, n), t->image.data(), t->recordLength);
    t->cache.state = kCacheWritten;
    return 0;
}

bool CacheRead(DbfTable* t, uint32_t n) {
    if (!t->bulkAppendCached || !Holds(t->cache, n)) return false;
    std::memcpy(t->image.data(), Slot(t, n), t->recordLength);
    return true;
}

int FinishBulkInsert(DbfTable* t) {
    if (!t->bulkInsertRunning) return 0;
    // Flushes before the cache is reset, and keeps the result so that flags and locks are restored
    // even after a failed write.
    int r = t->bulkAppendCached ? CacheFlush(t) : 0;
    t->cache = BulkCache{};
    t->bulkAppendCached = false;
    t->bulkInsertRunning = false;
    t->shared = t->savedShared;
    if (t->shared) {
        IndexesClose(t);
        if (t->memoSlot >= 0) Pool().Release(t->memoSlot);
    }
    const int64_t stored = t->bulkStoredCount;
    t->bulkStoredCount = -1;
    if (r != 0) {
        // What the failed block held is lost; the table keeps its last good count.
        if (stored >= 0) t->recordCount = stored;
    } else if (t->recordCount > t->bulkStartCount) {
        IndexesNoteBulkAppend(t, static_cast<uint32_t>(t->recordCount - t->bulkStartCount));
        r = WriteHeaderCount(t, static_cast<uint32_t>(t->recordCount));
        t->writtenSinceExecEnd = t->changedSinceOpen = true;
        ++t->ownWrites;
    }
    // Released last, so that other users get in only after the header count is written.
    if (t->shared) ReleaseBulkLocks(t);
    return r;
}

}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int BeginInsert(TableHandle* h) {
    DbfTable* t = SelectTable(h);
    if (t->bulkInsertRunning) return kCacheAlreadyRunning;
    if (t->shared) {
        int r = LockAllIndexes();
        if (r != 0) return r;
        r = t->hasMemoFields ? dlockDB(false) : dlkappend();
        if (r != 0) {
            UnlockAllIndexes();
            return r;
        }
    }
    // Others may have appended before the locks were held, so the remembered count is dropped and
    // read again.
    t->recordCount = -1;
    const int64_t count = ReadRecordCount(t);
    if (count < 0) {
        if (t->shared) ReleaseBulkLocks(t);
        return kStatusNoCount;
    }
    t->bulkStartCount = t->bulkStoredCount = count;
    t->savedShared = t->shared;
    // The locks stay held for the whole insert, so the table is handled as unshared until
    // FinishBulkInsert restores the saved value.
    t->shared = false;
    t->bulkInsertRunning = true;
    t->bulkAppendCached = SetUpCache(t);
    return 0;
}

VLMR_EXPORT int EndInsert(TableHandle* h) { return FinishBulkInsert(SelectTable(h)); }
