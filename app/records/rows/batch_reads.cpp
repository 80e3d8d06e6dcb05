/*
 * Hands out packed records in batches, either straight from the engine in file order or, for the
 * children of a parent record, from a temporary file in which the child table was regrouped by
 * join key. The first related read builds that file with a full pass of ReadTableBatch; later ones
 * find the parent's run by binary search over the sorted keys and read it through a read-ahead
 * buffer. Results point into the batch area or the read-ahead, so the next read may overwrite or
 * move them. Failures set a last status shared by all tables, which a later success does not
 * reset.
 */
#include "batch_reads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "field_values.h"
#include "joins.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "qengine.h"
#include "schema.h"
#include "temp_files.h"

namespace rows {

namespace {

constexpr uint32_t kBatchAreaSize = 0xFFF0;
constexpr char kTempPrefix[] = "VRC";

// Counts the engine calls made by ReadTableBatch, failed ones included; batches served from a
// temporary file are not counted.
uint64_t g_reads = 0;
int g_lastStatus = 0;

// Copied bytewise because packed records follow each other at whatever offset the previous length
// gives, so a word may lie unaligned.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t LoadU16(const uint8_t* p) {
    uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// The program's shared batch area.
std::vector<uint8_t>& BatchArea() {
    // The area only grows, in BatchRecordsFor, and growing moves it: take its address after that
    // call, not before.
    static std::vector<uint8_t> area(kBatchAreaSize);
    return area;
}

// The record-id bytes an engine read starts from: the key's bytes, the
// table's whole id size of them (the engine reads that many from the
// address, whatever the key's width).
std::vector<uint8_t> IdOfKey(const TableRecord* t, const std::string* key) {
    // At least four bytes and zero-filled: a shorter key is padded with zeros, a longer one is
    // cut, and no key gives an id of zeros.
    std::vector<uint8_t> id(std::max<size_t>(t->engineTable->recordIdSize, 4), 0);
    if (key) std::memcpy(id.data(), key->data(), std::min(id.size(), key->size()));
    return id;
}

// Splits the packed buffers an engine read left in the area.
int SplitRecords(const TableRecord* t, const uint8_t* area, uint32_t space, int32_t count, BatchResult* out) {
    // One less than the image size; a table with an image size of 0 or 1 gets capacity 0, so each
    // of its records is refused below.
    const uint32_t capacity = t->recordImageSize > 1 ? t->recordImageSize - 1u : 0;
    uint32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Each record begins with its own length, which is also the way to the next one: lengths
        // 120 and 96 put the records at 0 and 120 and end at 216. The 8 header bytes must lie
        // inside the space before the length may be read.
        if (offset + 8 > space) return -1;
        const uint32_t used = LoadU32(area + offset);
        // A buffer the image cannot hold is a damaged answer, never copied.
        if (used < 8 || used > capacity || offset + used > space) return -1;
        out->records.push_back(BatchRecord{area + offset, used, kOrdinalUnknown});
        offset += used;
    }
    return 0;
}

int Failed(int status) {
    g_lastStatus = status;
    return status;
}

// --- The temporary file of a table.

bool CreateTemp(CacheTable* ct) {
    ct->tempFile = app::TempFileCreate(kTempPrefix, ct->tempPath);
    return ct->tempFile != nullptr;
}

bool SeekTemp(HANDLE file, uint64_t offset) {
    // The offset goes in as two 32-bit halves. A low half of 0xFFFFFFFF is a possible position as
    // well as the error value, so only GetLastError tells the two apart.
    LONG high = static_cast<LONG>(offset >> 32);
    return SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) !=
               INVALID_SET_FILE_POINTER ||
           GetLastError() == NO_ERROR;
}

constexpr uint32_t kReadAheadBytes = 0x10000;

// The bytes [offset, offset + size) of the temporary file, through the
// read-ahead; null when they cannot be read.
const uint8_t* ReadRelatedBytes(CacheTable& ct, uint64_t offset, uint32_t size) {
    RelatedIndex& r = ct.related;
    // The whole range must lie in the buffer: one that starts at 65536 and holds 65536 bytes
    // serves 2000 bytes at 70000, but not at 130000, which would end at 132000, past 131072.
    if (offset >= r.readAheadStart && offset + size <= r.readAheadStart + r.readAhead.size())
        return r.readAhead.data() + (offset - r.readAheadStart);
    // The end comes from the last entry, not from the file: a rebuild writes from offset 0 without
    // truncating, so older bytes may follow. There must be at least one entry, which holds once a
    // run was found.
    const RelatedEntry& last = r.entries.back();
    const uint64_t fileEnd = last.offset + last.size;
    if (offset + size > fileEnd) return nullptr;
    // Reads 64 KB where a smaller range was asked for, so that neighbouring parents are served
    // without another read, but never past the last entry.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(fileEnd - offset, std::max(size, kReadAheadBytes)));
    r.readAhead.resize(n);
    DWORD read = 0;
    if (!ct.tempFile || !SeekTemp(ct.tempFile, offset) ||
        !ReadFile(ct.tempFile, r.readAhead.data(), n, &read, nullptr) || read != n) {
        // An emptied buffer cannot satisfy the range test above, so bytes of a failed read are not
        // served later.
        r.readAhead.clear();
        return nullptr;
    }
    r.readAheadStart = offset;
    return r.readAhead.data();
}

// Numbers as bytes that sort as the numbers do, so that the runs of
// neighbouring parents lie side by side in the file.
void AppendNumberKey(std::string* key, double value) {
    if (value == 0) value = 0;  // -0 joins 0
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Negative numbers have all bits inverted, others get the sign bit set. 1.0 (3FF0...) becomes
    // BFF0..., -1.0 (BFF0...) becomes 400F..., and -2.0 (C000...) becomes 3FFF..., so they sort as
    // -2, -1, 1.
    bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
    // The highest byte goes first because strings compare from the front, byte by byte as unsigned
    // values.
    for (int shift = 56; shift >= 0; shift -= 8) key->push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// A related record waiting to be written: its join key, its record id and
// where its bytes lie in the pass's one buffer of records.
struct Pending {
    std::string key;
    std::string id;
    uint32_t size = 0;
    // An index and not a pointer, since the buffer of records moves as it grows.
    size_t at = 0;
};

// One pass over the child table: its records grouped by join key (file
// order kept within a key), written key after key to its temporary file.
int BuildRelatedIndex(RecCache* cache, CacheTable& ct) {
    TableRecord* t = ct.record;
    if (!TableIsOpen(t)) return Failed(-1);
    std::vector<Pending> pending;
    std::vector<uint8_t> records;
    if (t->recordCount > 0) pending.reserve(static_cast<size_t>(t->recordCount));
    BatchRequest request;
    // A copy of the last record's key, from which the next batch continues; the record itself is
    // overwritten by that read.
    std::string last;
    BatchResult batch;
    for (;;) {
        request.type = last.empty() ? 0 : 1;
        request.referenceKey = last.empty() ? nullptr : &last;
        if (const int status = ReadTableBatch(t, request, &batch)) return status;
        for (const BatchRecord& r : batch.records) {
            // Taken before the blank-key test, so that the pass also moves on past records that
            // are left out of the index.
            last = RecordKey(t, r.bytes, r.size);
            std::string join = JoinKeyOf(cache->doc, ct.table, ct.parent, r.bytes);
            if (join.empty()) continue;
            // The buffer's size before the insert is where this record's bytes will start.
            pending.push_back(Pending{std::move(join), last, r.size, records.size()});
            records.insert(records.end(), r.bytes, r.bytes + r.size);
        }
        if (batch.atEnd || batch.records.empty()) break;
    }
    // A table already in key order (often so when the join key is the
    // table's own order) needs no sort.
    const auto byKey = [](const Pending& a, const Pending& b) { return a.key < b.key; };
    // Runs are formed from neighbours and found by binary search, so the order is essential; the
    // stable sort keeps file order among records with the same key.
    if (!std::is_sorted(pending.begin(), pending.end(), byKey))
        std::stable_sort(pending.begin(), pending.end(), byKey);
    RelatedIndex& index = ct.related;
    index.entries.clear();
    index.keys.clear();
    index.runs.clear();
    index.readAhead.clear();
    index.entries.reserve(pending.size());
    // A rebuild reuses the file the table already has and overwrites it from the start.
    if (!ct.tempFile && !CreateTemp(&ct)) return Failed(-1);
    if (!SeekTemp(ct.tempFile, 0)) return Failed(-1);
    std::vector<uint8_t> chunk;
    chunk.reserve(kReadAheadBytes * 4);
    uint64_t offset = 0;
    // Writes the collected bytes in one call; a short write counts as a failure. Nothing collected
    // is a success, so a child table without usable records still gets a valid, empty index.
    const auto flush = [&]() {
        DWORD written = 0;
        const bool ok = chunk.empty() || (WriteFile(ct.tempFile, chunk.data(), static_cast<DWORD>(chunk.size()),
                                                    &written, nullptr) &&
                                          written == chunk.size());
        chunk.clear();
        return ok;
    };
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending& p = pending[i];
        // Keys and runs grow together, one run for each distinct key: sorted keys A, A, B give the
        // runs (first 0, count 2) and (first 2, count 1).
        if (index.keys.empty() || index.keys.back() != p.key) {
            index.keys.push_back(std::move(p.key));
            index.runs.push_back(RelatedRun{static_cast<uint32_t>(i), 0});
        }
        ++index.runs.back().count;
        index.entries.push_back(RelatedEntry{offset, p.size, std::move(p.id)});
        chunk.insert(chunk.end(), records.begin() + static_cast<ptrdiff_t>(p.at),
                     records.begin() + static_cast<ptrdiff_t>(p.at + p.size));
        offset += p.size;
        if (chunk.size() >= kReadAheadBytes * 4 && !flush()) return Failed(-1);
    }
    if (!flush()) return Failed(-1);
    // Set only after the last byte is written, so an index that failed halfway is built anew at
    // the next request.
    index.built = true;
    return 0;
}

const RelatedRun* RunOf(RecCache* cache, CacheTable& ct, CacheNode* parent) {
    if (!parent) return nullptr;
    // The same function makes both sides' keys, here with the tables swapped to read the parent's
    // fields, so equal values give equal bytes.
    const std::string key = JoinKeyOf(cache->doc, ct.parent, ct.table, parent->image.data());
    if (key.empty()) return nullptr;
    const std::vector<std::string>& keys = ct.related.keys;
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    // The search stops at the first key not below the wanted one, which may be a different key,
    // hence the equality test.
    return it == keys.end() || *it != key ? nullptr : &ct.related.runs[static_cast<size_t>(it - keys.begin())];
}

}  // namespace

// Takes the larger of the document's and the open engine table's sizes, and at least 16 bytes.
uint32_t RecordSizeOf(const TableRecord* t) {
    uint32_t size = t->recordBufferSize;
    if (TableIsOpen(t)) size = std::max(size, t->engineTable->recordSize);
    return std::max<uint32_t>(size, 16);
}

uint64_t RecCacheReadCount() { return g_reads; }
int RecCacheLastStatus() { return g_lastStatus; }

int BatchRecordsFor(uint32_t recordSize) {
    std::vector<uint8_t>& area = BatchArea();
    if (recordSize > area.size()) area.resize(recordSize);
    // With the initial area of 65520 bytes, 2000-byte records give 32 per batch, and 1000-byte
    // records would give 65 but are held to the limit. A 70000-byte record makes the area grow and
    // gives 1.
    const uint32_t fit = static_cast<uint32_t>(area.size()) / std::max<uint32_t>(recordSize, 1);
    return static_cast<int>(std::clamp<uint32_t>(fit, 1, kBatchRecords));
}

uint32_t RecordIdSize(const TableRecord* table) {
    if (TableIsOpen(table)) return table->engineTable->recordIdSize;
    // A closed table has only the stored value, which is the size plus one: 5 means 4 bytes, while
    // 0 and 1 both mean no id.
    return table && table->recordIdSizePlusOne > 1 ? table->recordIdSizePlusOne - 1u : 0;
}

std::string RecordKey(const TableRecord* table, const uint8_t* record, uint32_t size) {
    if (!record || size < 8) return std::string();
    // The id follows 8 header bytes, four bytes for each unit of the 16-bit word at byte 6, and
    // one more byte: a word of 5 puts it at 8 + 20 + 1 = 29, so a 4-byte id needs a record of at
    // least 33 bytes.
    const uint32_t idOffset = 8u + 4u * LoadU16(record + 6) + 1u;
    const uint32_t idSize = RecordIdSize(table);
    if (idSize == 0 || idOffset + idSize > size) return std::string(reinterpret_cast<const char*>(record), size);
    return std::string(reinterpret_cast<const char*>(record + idOffset), idSize);
}

std::string JoinKeyOf(DocumentRecord* doc, uint16_t table, uint16_t other, const uint8_t* record) {
    const JoinRecord* join = joins::JoinBetween(doc, table, other);
    if (!join || !record) return std::string();
    const JoinSide& side = join->sideA.tableId == table ? join->sideA : join->sideB;
    std::string key;
    // The fields' values are appended in pair order. One missing value or blank text empties the
    // whole key, so a record with a partly blank key matches nothing.
    for (uint16_t i = 0; i < join->pairCount && side.fieldIds; ++i) {
        const uint32_t id = side.fieldIds[i];
        const TableRecord* t = schema::DocGetTable(doc, FieldIdTable(id));
        const FieldRecord* f = schema::FldGetById(doc, id);
        if (!t || !f || FieldIdTable(id) != table) return std::string();
        FieldDescriptor scratch{};
        const FieldDescriptor* d = schema::FldDescriptor(t, f, &scratch);
        const void* value = d ? DataBuffGetValuePtr(d, reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(record)))
                              : nullptr;
        if (!value) return std::string();
        if (d->valueType == schema::kTypeNumber) {
            double number = 0;
            std::memcpy(&number, value, sizeof number);
            AppendNumberKey(&key, number);
        } else if (d->valueType == schema::kTypeText) {
            std::string text(static_cast<const char*>(value));
            // For a text of blanks only, the search finds nothing and its result plus one wraps to
            // 0, so the whole text is erased.
            text.erase(text.find_last_not_of(' ') + 1);
            if (text.empty()) return std::string();
            // The closing zero byte keeps the fields of a longer key apart; without it \"ab\" with
            // \"c\" would equal \"a\" with \"bc\".
            key.append(text).push_back('\0');
        } else {
            // Other types go in as raw bytes. Their order need not follow the values, as the index
            // relies only on equal bytes and one consistent order.
            key.append(static_cast<const char*>(value), XFieldSize(d));
        }
    }
    return key;
}

int ReadTableBatch(TableRecord* t, const BatchRequest& request, BatchResult* out) {
    out->records.clear();
    out->atEnd = false;
    if (!TableIsOpen(t)) return Failed(-1);
    const uint32_t recordSize = RecordSizeOf(t);
    const int perBatch = BatchRecordsFor(recordSize);
    std::vector<uint8_t>& area = BatchArea();
    const SlotWord space = static_cast<SlotWord>(static_cast<uint32_t>(perBatch) * recordSize);
    const SlotWord into = reinterpret_cast<SlotWord>(area.data());
    // Holds the number wanted on the way in and the number delivered on the way out; the engine
    // gets its address.
    int32_t count = perBatch;
    const SlotWord countAt = reinterpret_cast<SlotWord>(&count);
    std::vector<uint8_t> id = IdOfKey(t, request.referenceKey);
    const SlotWord idAt = reinterpret_cast<SlotWord>(id.data());
    TableHandle* h = t->engineTable;
    int status = 0;
    int32_t distance = request.distance;
    switch (request.type) {
        case 4:
            status = XRelativeRead(h, 0, 0, idAt, reinterpret_cast<SlotWord>(&distance), countAt, space, into);
            out->moved = distance;
            break;
        case 0: status = XReadFirst(h, 0, countAt, space, into); break;
        case 1: status = XReadNext(h, 0, 0, idAt, countAt, space, into); break;
        case 2: status = XReadPrev(h, 0, 0, idAt, countAt, space, into); break;
        default: status = XReadLast(h, 0, countAt, space, into); break;
    }
    ++g_reads;
    if (status != 0) return Failed(status);
    // The count is checked before it is used to walk the area, so an impossible answer ends as
    // status -1.
    if (count < 0 || count > perBatch || SplitRecords(t, area.data(), static_cast<uint32_t>(space), count, out) != 0)
        return Failed(-1);
    // A full batch leaves this false even if it took the table's last record, so callers must also
    // accept an empty batch as the end.
    out->atEnd = count < perBatch;
    if (request.type == 0) {
        // Positions are known only when counting from an end of the table; records of types 1, 2
        // and 4 keep the unknown ordinal.
        for (size_t i = 0; i < out->records.size(); ++i) out->records[i].ordinal = static_cast<int32_t>(i + 1);
    } else if (request.type == 3) {
        int32_t records = t->recordCount;
        // A negative count means not known yet; the engine is asked once and the answer kept in
        // the table record.
        if (records < 0 && XRecordCount(h, reinterpret_cast<SlotWord>(&records), 0) == 0) t->recordCount = records;
        // Counts down from the end: with 200 records the batch gets 200, 199, 198 and so on. A
        // position that would fall below 1, as with an outdated count, stays unknown.
        for (size_t i = 0; records > 0 && i < out->records.size(); ++i)
            out->records[i].ordinal = records - static_cast<int32_t>(i) > 0 ? records - static_cast<int32_t>(i)
                                                                               : kOrdinalUnknown;
    }
    return 0;
}

// Serves a batch from the parent's run, building the index first if needed. A parent with a blank
// key or no children gives status 0, no records and atEnd true.
int ReadRelatedBatch(RecCache* cache, CacheTable& ct, CacheNode* parent, const BatchRequest& request,
                     BatchResult* out) {
    out->records.clear();
    out->atEnd = true;
    if (!ct.related.built)
        if (const int status = BuildRelatedIndex(cache, ct)) return status;
    const RelatedRun* run = RunOf(cache, ct, parent);
    if (!run) return 0;
    const int64_t n = run->count;
    const bool forward = request.type == 0 || request.type == 1;
    int64_t at = 0;  // index of the first record to read, in the direction of travel
    switch (request.type) {
        case 0: at = 0; break;
        // Ordinals are 1-based and indexes 0-based: after ordinal 7 comes index 7, before it index
        // 5. An unknown reference is put outside the run, so the answer is empty.
        case 1: at = request.referenceOrdinal == kOrdinalUnknown ? n : request.referenceOrdinal; break;
        case 2: at = request.referenceOrdinal == kOrdinalUnknown ? -1 : request.referenceOrdinal - 2; break;
        default: at = n - 1; break;
    }
    if (at < 0 || at >= n) return 0;
    const int perBatch = BatchRecordsFor(RecordSizeOf(ct.record));
    const int64_t left = forward ? n - at : at + 1;
    const uint32_t k = static_cast<uint32_t>(std::min<int64_t>(perBatch, left));
    // The low end of the stretch, whichever way it is read. Before ordinal 71 with 50 per batch:
    // at is 69, left 70, k 50 and low 20, so indexes 20 to 69 are read and returned as ordinals 70
    // down to 21.
    const int64_t low = forward ? at : at - k + 1;
    const RelatedEntry* first = &ct.related.entries[run->first + low];
    const RelatedEntry& end = first[k - 1];
    // A run's records lie side by side in the file, so one range covers the whole batch.
    const uint8_t* bytes = ReadRelatedBytes(ct, first->offset, static_cast<uint32_t>(end.offset + end.size - first->offset));
    if (!bytes) return Failed(-1);
    const uint32_t capacity = ct.record->recordImageSize > 1 ? ct.record->recordImageSize - 1u : 0;
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t j = forward ? i : k - 1 - i;
        const RelatedEntry& e = first[j];
        if (e.size > capacity) return Failed(-1);
        out->records.push_back(BatchRecord{bytes + (e.offset - first->offset), e.size, static_cast<int32_t>(low + j + 1)});
    }
    out->atEnd = static_cast<int64_t>(k) == left;
    return 0;
}

int32_t RelatedOrdinal(RecCache* cache, CacheTable& ct, CacheNode* parent, const std::string& key) {
    if (!ct.related.built && BuildRelatedIndex(cache, ct) != 0) return kOrdinalUnknown;
    const RelatedRun* run = RunOf(cache, ct, parent);
    if (!run) return kOrdinalUnknown;
    // Searches the run record by record; a failed build and a key that is not among the parent's
    // records both give the unknown ordinal.
    for (uint32_t i = 0; i < run->count; ++i)
        if (ct.related.entries[run->first + i].id == key) return static_cast<int32_t>(i + 1);
    return kOrdinalUnknown;
}

void DropRelatedIndex(CacheTable* ct) {
    ct->related.built = false;
    ct->related.entries.clear();
    ct->related.keys.clear();
    ct->related.runs.clear();
    // The next build writes other records at the same offsets, so a kept read-ahead would answer
    // with the old ones. The file itself stays open for reuse.
    ct->related.readAhead.clear();
}

void CloseTableTemp(CacheTable* ct) {
    if (!ct || !ct->tempFile) return;
    app::TempFileRemove(ct->tempFile, ct->tempPath);
    // Cleared so that a second call does nothing and a later build creates a new file.
    ct->tempFile = nullptr;
}

}  // namespace rows
