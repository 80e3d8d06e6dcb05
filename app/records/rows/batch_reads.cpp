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

namespace rows {

namespace {

constexpr uint32_t kBatchAreaSize = 0xFFF0;
constexpr char kTempPrefix[] = "VRC";

uint64_t g_reads = 0;
int g_lastStatus = 0;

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
    static std::vector<uint8_t> area(kBatchAreaSize);
    return area;
}

uint32_t RecordSizeOf(const TableRecord* t) {
    uint32_t size = t->recordBufferSize;
    if (TableIsOpen(t)) size = std::max(size, t->engineTable->recordSize);
    return std::max<uint32_t>(size, 16);
}

uint32_t IdOfKey(const std::string* key) {
    uint32_t id = 0;
    if (key) std::memcpy(&id, key->data(), std::min<size_t>(4, key->size()));
    return id;
}

// Splits the packed buffers an engine read left in the area.
int SplitRecords(const TableRecord* t, const uint8_t* area, uint32_t space, int32_t count, BatchResult* out) {
    const uint32_t capacity = t->recordImageSize > 1 ? t->recordImageSize - 1u : 0;
    uint32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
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
    char folder[MAX_PATH] = {};
    if (!GetTempPathA(sizeof folder, folder)) return false;
    // The name is claimed exclusively and the file is the user's alone.
    if (!GetTempFileNameA(folder, kTempPrefix, 0, ct->tempPath)) return false;
    HANDLE file = CreateFileA(ct->tempPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(ct->tempPath);
        ct->tempPath[0] = '\0';
        return false;
    }
    ct->tempFile = file;
    return true;
}

bool SeekTemp(HANDLE file, uint64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    return SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) !=
               INVALID_SET_FILE_POINTER ||
           GetLastError() == NO_ERROR;
}

bool ReadIds(CacheTable& ct, uint32_t offset, uint32_t count, uint32_t* ids) {
    DWORD read = 0;
    return ct.tempFile && SeekTemp(ct.tempFile, uint64_t{offset} * 4) &&
           ReadFile(ct.tempFile, ids, count * 4, &read, nullptr) && read == count * 4;
}

void AppendNumberKey(std::string* key, double value) {
    if (value == 0) value = 0;  // -0 joins 0
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key->append(bytes, sizeof bytes);
}

// One pass over the child table: the ids of its records grouped by join key
// (file order kept within a key), written to its temporary file.
int BuildRelatedIndex(RecCache* cache, CacheTable& ct) {
    TableRecord* t = ct.record;
    if (!TableIsOpen(t)) return Failed(-1);
    std::vector<std::pair<std::string, uint32_t>> entries;
    BatchRequest request;
    std::string last;
    for (;;) {
        BatchResult batch;
        request.type = last.empty() ? 0 : 1;
        request.referenceKey = last.empty() ? nullptr : &last;
        if (const int status = ReadTableBatch(t, request, &batch)) return status;
        for (const BatchRecord& r : batch.records) {
            const std::string key = RecordKey(t, r.bytes, r.size);
            std::string join = JoinKeyOf(cache->doc, ct.table, ct.parent, r.bytes);
            if (!join.empty()) entries.emplace_back(std::move(join), IdOfKey(&key));
            last = key;
        }
        if (batch.atEnd || batch.records.empty()) break;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> ids;
    ids.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        RelatedRun& run = ct.related.runs[entries[i].first];
        if (run.count == 0) run.offset = static_cast<uint32_t>(i);
        ++run.count;
        ids.push_back(entries[i].second);
    }
    if (!ct.tempFile && !CreateTemp(&ct)) return Failed(-1);
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(ids.size() * 4);
    if (bytes && (!SeekTemp(ct.tempFile, 0) || !WriteFile(ct.tempFile, ids.data(), bytes, &written, nullptr) ||
                  written != bytes))
        return Failed(-1);
    ct.related.built = true;
    return 0;
}

const RelatedRun* RunOf(RecCache* cache, CacheTable& ct, CacheNode* parent) {
    if (!parent) return nullptr;
    const std::string key = JoinKeyOf(cache->doc, ct.parent, ct.table, parent->image.data());
    if (key.empty()) return nullptr;
    const auto it = ct.related.runs.find(key);
    return it == ct.related.runs.end() ? nullptr : &it->second;
}

}  // namespace

uint64_t RecCacheReadCount() { return g_reads; }
int RecCacheLastStatus() { return g_lastStatus; }

int BatchRecordsFor(uint32_t recordSize) {
    std::vector<uint8_t>& area = BatchArea();
    if (recordSize > area.size()) area.resize(recordSize);
    const uint32_t fit = static_cast<uint32_t>(area.size()) / std::max<uint32_t>(recordSize, 1);
    return static_cast<int>(std::clamp<uint32_t>(fit, 1, kBatchRecords));
}

std::string RecordKey(const TableRecord* table, const uint8_t* record, uint32_t size) {
    if (!record || size < 8) return std::string();
    const uint32_t idOffset = 8u + 4u * LoadU16(record + 6) + 1u;
    uint32_t idSize = table && table->recordIdSizePlusOne > 1 ? table->recordIdSizePlusOne - 1u : 0;
    if (TableIsOpen(table)) idSize = table->engineTable->recordIdSize;
    if (idSize == 0 || idOffset + idSize > size) return std::string(reinterpret_cast<const char*>(record), size);
    return std::string(reinterpret_cast<const char*>(record + idOffset), idSize);
}

std::string JoinKeyOf(DocumentRecord* doc, uint16_t table, uint16_t other, const uint8_t* record) {
    const JoinRecord* join = joins::JoinBetween(doc, table, other);
    if (!join || !record) return std::string();
    const JoinSide& side = join->sideA.tableId == table ? join->sideA : join->sideB;
    std::string key;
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
            text.erase(text.find_last_not_of(' ') + 1);
            if (text.empty()) return std::string();
            key.append(text).push_back('\0');
        } else {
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
    int32_t count = perBatch;
    const SlotWord countAt = reinterpret_cast<SlotWord>(&count);
    uint32_t id = IdOfKey(request.referenceKey);
    const SlotWord idAt = reinterpret_cast<SlotWord>(&id);
    TableHandle* h = t->engineTable;
    int status = 0;
    switch (request.type) {
        case 0: status = XReadFirst(h, 0, countAt, space, into); break;
        case 1: status = XReadNext(h, 0, 0, idAt, countAt, space, into); break;
        case 2: status = XReadPrev(h, 0, 0, idAt, countAt, space, into); break;
        default: status = XReadLast(h, 0, countAt, space, into); break;
    }
    ++g_reads;
    if (status != 0) return Failed(status);
    if (count < 0 || count > perBatch || SplitRecords(t, area.data(), static_cast<uint32_t>(space), count, out) != 0)
        return Failed(-1);
    out->atEnd = count < perBatch;
    if (request.type == 0) {
        for (size_t i = 0; i < out->records.size(); ++i) out->records[i].ordinal = static_cast<int32_t>(i + 1);
    } else if (request.type == 3) {
        int32_t records = t->recordCount;
        if (records < 0 && XRecordCount(h, reinterpret_cast<SlotWord>(&records), 0) == 0) t->recordCount = records;
        for (size_t i = 0; records > 0 && i < out->records.size(); ++i)
            out->records[i].ordinal = records - static_cast<int32_t>(i) > 0 ? records - static_cast<int32_t>(i)
                                                                               : kOrdinalUnknown;
    }
    return 0;
}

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
        case 1: at = request.referenceOrdinal == kOrdinalUnknown ? n : request.referenceOrdinal; break;
        case 2: at = request.referenceOrdinal == kOrdinalUnknown ? -1 : request.referenceOrdinal - 2; break;
        default: at = n - 1; break;
    }
    if (at < 0 || at >= n) return 0;
    const uint32_t recordSize = RecordSizeOf(ct.record);
    const int perBatch = BatchRecordsFor(recordSize);
    const int64_t left = forward ? n - at : at + 1;
    const uint32_t k = static_cast<uint32_t>(std::min<int64_t>(perBatch, left));
    const int64_t low = forward ? at : at - k + 1;
    std::vector<uint32_t> ids(k);
    if (!ReadIds(ct, static_cast<uint32_t>(run->offset + low), k, ids.data())) return Failed(-1);
    if (!forward) std::reverse(ids.begin(), ids.end());
    std::vector<uint8_t>& area = BatchArea();
    const SlotWord space = static_cast<SlotWord>(static_cast<uint32_t>(perBatch) * recordSize);
    uint32_t countBlock = k;
    const int status = XReadRecord(ct.record->engineTable, reinterpret_cast<SlotWord>(&countBlock),
                                   reinterpret_cast<SlotWord>(ids.data()), space,
                                   reinterpret_cast<SlotWord>(area.data()), 0);
    ++g_reads;
    if (status != 0) return Failed(status);
    if (SplitRecords(ct.record, area.data(), static_cast<uint32_t>(space), static_cast<int32_t>(k), out) != 0)
        return Failed(-1);
    for (uint32_t i = 0; i < k; ++i)
        out->records[i].ordinal = static_cast<int32_t>(forward ? low + i + 1 : low + (k - 1 - i) + 1);
    out->atEnd = static_cast<int64_t>(k) == left;
    return 0;
}

int32_t RelatedOrdinal(RecCache* cache, CacheTable& ct, CacheNode* parent, const std::string& key) {
    if (!ct.related.built && BuildRelatedIndex(cache, ct) != 0) return kOrdinalUnknown;
    const RelatedRun* run = RunOf(cache, ct, parent);
    if (!run || run->count == 0) return kOrdinalUnknown;
    std::vector<uint32_t> ids(run->count);
    if (!ReadIds(ct, run->offset, run->count, ids.data())) return kOrdinalUnknown;
    const uint32_t id = IdOfKey(&key);
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? kOrdinalUnknown : static_cast<int32_t>(it - ids.begin() + 1);
}

void CloseTableTemp(CacheTable* ct) {
    if (!ct || !ct->tempFile) return;
    CloseHandle(ct->tempFile);
    DeleteFileA(ct->tempPath);
    ct->tempFile = nullptr;
    ct->tempPath[0] = '\0';
}

}  // namespace rows
