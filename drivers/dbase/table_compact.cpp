// CompactTable: the table rewritten without its deleted records and with a
// fresh memo file holding only the values the kept records refer to. The new
// files are written beside the table and moved over it only when complete.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bulk_insert.h"
#include "byte_order.h"
#include "dbf_header.h"
#include "diag_log.h"
#include "driver_state.h"
#include "field_values.h"
#include "file_slot_pool.h"
#include "locks.h"
#include "memo_file.h"
#include "memo_io.h"
#include "own_index.h"
#include "platform/win_files.h"
#include "record_io.h"
#include "slots.h"
#include "table_files.h"
#include "table_manage.h"
#include "table_names.h"
#include "table_password.h"

namespace lqdbf {
namespace {



// The new files while they are written; removed unless handed over.
struct CompactTarget {
    std::string dbf;
    HANDLE file = INVALID_HANDLE_VALUE;
    DbfTable memo;   // stands for the new table where memo values are written
    bool memoCreated = false;

    ~CompactTarget() {
        CloseFiles();
        if (!dbf.empty()) {
            DeleteQuietly(dbf);
            if (memoCreated) DeleteQuietly(CompanionName(dbf, MemoExtension(&memo)));
        }
    }
    void CloseFiles() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (memo.memoSlot >= 0) Pool().Release(memo.memoSlot);
        memo.memoSlot = -1;
        memo.memoFile = INVALID_HANDLE_VALUE;
    }
};

// Copies each memo value a kept record refers to into the new memo file and
// points the field at its new place.
int CopyMemoValues(DbfTable* t, CompactTarget* target, uint8_t* record) {
    for (const DbfField& f : t->layout) {
        if (!IsMemoField(f)) continue;
        const FieldValue v = DbfFieldToValue(f, record + f.offset, false);
        const uint32_t block = v.blank ? 0 : v.word;
        if (block == 0) continue;
        MemoValue value;
        int r = ReadMemoValue(t, block, f.valueType == kValPicture, &value, true);
        if (r != 0) return r;
        uint32_t newBlock = 0;
        if (value.present && !value.bytes.empty()) {
            r = WriteMemoValue(&target->memo, 0, &newBlock, value.bytes.data(),
                               static_cast<uint32_t>(value.bytes.size()), f.valueType == kValPicture, true);
            if (r != 0) return r == kEngineAccessDenied ? kStatusMemoWrite : r;
        }
        ValueToDbfField(f, newBlock ? &newBlock : nullptr, false, record + f.offset);
    }
    return 0;
}

// The table's header for the copy: with `passwords` the password block of
// the old header (after the descriptors and their end mark) is dropped and,
// for a table password, a new one put in its place, with the header length
// and the password marker to match.
}  // namespace

std::vector<uint8_t> HeaderForCopy(const DbfTable* t, std::vector<uint8_t> header, const TablePasswords* passwords) {
    if (!passwords) return header;
    const size_t blockAt = 32 * t->layout.size() + 33;
    if (t->passwordProtected && header.size() >= blockAt + kPasswordBlockSize)
        header.erase(header.begin() + static_cast<std::ptrdiff_t>(blockAt),
                     header.begin() + static_cast<std::ptrdiff_t>(blockAt + kPasswordBlockSize));
    const bool protect = passwords->table[0] != kPasswordUnset && passwords->table[0] != kPasswordEmpty;
    if (protect) {
        uint8_t block[kPasswordBlockSize];
        BuildPasswordBlock(*passwords, block);
        header.insert(header.begin() + static_cast<std::ptrdiff_t>(std::min(blockAt, header.size())), block,
                      block + sizeof block);
    }
    header[kPasswordMarkerByte] = protect ? kPasswordMarker : 0;
    bytes::Put16(header.data() + 8, static_cast<uint16_t>(header.size()));
    return header;
}

namespace {

// Copies the header and the kept records; *kept gets their count. Records
// are read with the table's transform and written with the copy's.
int WriteCompacted(DbfTable* t, CompactTarget* target, uint32_t records, const TablePasswords* passwords,
                   uint32_t* kept) {
    std::vector<uint8_t> header(t->headerLength);
    uint32_t got = 0;
    int r = ReadWithRetry(t->file, 0, header.data(), t->headerLength, &got);
    if (r != 0 || got != t->headerLength) return kStatusBadHeader;
    header = HeaderForCopy(t, std::move(header), passwords);
    if (header.size() > 0x7FFF) return kStatusBadHeader;
    if (!WriteAt(target->file, 0, header.data(), static_cast<uint32_t>(header.size()))) return kStatusWriteFailed;
    const ScrambleKey newKey = TransformOf(&target->memo);

    const uint32_t length = t->recordLength;
    const uint32_t perChunk = kChunkLimit / length;
    std::vector<uint8_t> chunk(static_cast<size_t>(perChunk) * length);
    uint64_t writeAt = header.size();
    *kept = 0;
    for (uint32_t first = 0; first < records; first += perChunk) {
        const uint32_t n = std::min(perChunk, records - first);
        r = ReadWithRetry(t->file, t->headerLength + static_cast<uint64_t>(first) * length, chunk.data(), n * length,
                          &got);
        if (r != 0 && r != kShortRead) return r;
        const uint32_t whole = got / length;
        RecordsFromFile(t, chunk.data(), static_cast<size_t>(whole) * length);
        uint32_t moved = 0;
        for (uint32_t i = 0; i < whole; ++i) {
            uint8_t* record = chunk.data() + static_cast<size_t>(i) * length;
            if (record[0] == '*') continue;
            record[0] = ' ';
            if (target->memoCreated && (r = CopyMemoValues(t, target, record)) != 0) return r;
            std::copy(record, record + length, chunk.data() + static_cast<size_t>(moved) * length);
            ++moved;
        }
        Scramble(newKey, chunk.data(), static_cast<size_t>(moved) * length);
        if (moved && !WriteAt(target->file, writeAt, chunk.data(), moved * length)) return kStatusWriteFailed;
        writeAt += static_cast<uint64_t>(moved) * length;
        *kept += moved;
        if (whole < n) break;
    }
    if (!WriteAt(target->file, writeAt, &kEndOfFile, 1)) return kStatusWriteFailed;
    uint8_t stamp[7];
    TodayAsHeaderDate(stamp);
    bytes::Put32(stamp + 3, *kept);
    return WriteAt(target->file, 1, stamp, sizeof stamp) ? 0 : kStatusWriteFailed;
}

int RecordsInHeader(DbfTable* t, uint32_t* records) {
    uint8_t count[4];
    uint32_t got = 0;
    const int r = ReadWithRetry(t->file, 4, count, sizeof count, &got);
    if (r != 0 || got != sizeof count) return kStatusBadHeader;
    *records = bytes::Get32(count);
    return 0;
}

// Moves the finished files over the table's (all or nothing).
int ReplaceFiles(DbfTable* t, CompactTarget* target) {
    target->CloseFiles();
    CloseFilesKeepHandle(t);
    const std::string memo = CompanionName(t->head.tableName, MemoExtension(t));
    std::vector<FileSwap> swaps;
    if (target->memoCreated) swaps.push_back({CompanionName(target->dbf, MemoExtension(t)), memo});
    swaps.push_back({target->dbf, t->head.tableName, true});
    const int r = SwapInFiles(swaps, target->dbf);
    if (r != 0) return r;
    target->dbf.clear();   // handed over
    if (target->memoCreated && t->typeCode != kTypeFox) WriteMemoBaseName(memo, t->head.tableName);
    return 0;
}

}  // namespace

// The table rewritten without its deleted records; with `passwords` under
// those passwords (a table password protects and transforms it, none leaves
// it plain).
int CompactWithPasswords(DbfTable* t, const TablePasswords* passwords) {
    // A bulk insert ends here, so that the header holds every record.
    if (const int r = FinishBulkInsert(t)) return r;
    if (t->recordLength >= kChunkLimit) return kEngineOutOfMemory;
    uint32_t records = 0;
    int r = RecordsInHeader(t, &records);
    if (r != 0) return r;

    CompactTarget target;
    target.dbf = NewTemporaryDbf(t->head.tableName, &target.file);
    if (target.dbf.empty()) return kStatusCannotCreate;
    target.memo.typeCode = t->typeCode;
    target.memo.ansiText = t->ansiText;
    if (passwords) {
        const ScrambleKey key = ScrambleKeyFor(passwords->table);
        target.memo.passwordTransform[0] = key.mask;
        target.memo.passwordTransform[1] = key.rotation;
    } else {
        std::copy(t->passwordTransform, t->passwordTransform + 2, target.memo.passwordTransform);
    }
    std::snprintf(target.memo.head.tableName, sizeof target.memo.head.tableName, "%s", target.dbf.c_str());
    if (t->hasMemoFields && !t->memoMissing && !t->hasUnsupportedFields) {
        r = CreateMemoFile(target.dbf, t->typeCode);
        if (r != 0) return r;
        target.memoCreated = true;
    }
    uint32_t kept = 0;
    r = WriteCompacted(t, &target, records, passwords, &kept);
    if (r != 0) return r;
    if (!FlushFileBuffers(target.file)) return kStatusWriteFailed;

    r = ReplaceFiles(t, &target);
    const int reopened = Reopen(t);
    if (r != 0) return r;
    if (reopened != 0) return reopened;
    t->recordCount = kept;
    t->changedSinceOpen = true;
    // Record numbers changed: no index survives.
    IdxDelAll(t);
    return 0;
}

}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int CompactTable(TableHandle* h) {
    DbfTable* t = SelectTable(h);
    if (t->readOnly) return kStatusReadOnlyTable;
    if (t->openCount > 1) return kStatusSharing;
    const int r = WithTableAlone(
        t, [](DbfTable* table, const void*) { return CompactWithPasswords(table, nullptr); }, nullptr);
    LogWrite(t, kLogNoCategory, "Compact: %d", r);
    return r;
}
