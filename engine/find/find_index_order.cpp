// Sorting a whole table through the index of its sort key field.
#include "find/find_index_order.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/record_buffer_layout.h"
#include "find/find_document.h"
#include "find/find_eval.h"
#include "find/find_in_hand.h"
#include "find/find_index_cursor.h"
#include "find/find_join.h"
#include "find/find_pushdown.h"
#include "find/find_range.h"
#include "qengine.h"
#include "qengine_sort.h"
#include "sql/sql_list.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

constexpr int kSearchForwards = 5;
constexpr int kSearchBackwards = 6;
constexpr uint32_t kEntryBatchBytes = 65534;
// Ids of closed runs gathered before their records are read: spread over a
// table, this many lie close enough for reads of neighbouring records.
constexpr size_t kRunWindowIds = 32768;

// The state of a kind-4 result.
struct IndexRuns {
    IndexRuns(const DocumentRecord* d, uint16_t t) : doc(d), tableId(t), evaluator(nullptr, d, nullptr, nullptr, &records) {
        records.slots.push_back({t, nullptr});
    }
    ~IndexRuns() {
        if (list) exprDelS(list);
    }
    const DocumentRecord* doc;
    uint16_t tableId;
    TableHandle* table = nullptr;
    IndexCursor cursor;
    uint32_t valueType = 0;
    uint32_t keySize = 0;              // of the first key's index entries
    ExpressionList* list = nullptr;    // the whole sort list (own copy)
    std::vector<bool> filter;          // by record number: the records delivered (empty: all)
    std::vector<uint8_t> batch;
    std::vector<uint32_t> run;         // ids of the current run of equal first keys
    std::vector<uint8_t> runKey;
    std::vector<uint32_t> runIds;      // closed runs, one after another
    std::vector<size_t> runEnds;       // where each closed run ends in runIds
    std::vector<uint32_t> need;        // ids whose records order their runs, ascending
    std::vector<uint8_t> keys;         // their whole-list keys, in the same order
    std::vector<uint8_t> records_;     // record images read for the keys
    size_t window = 0;                 // closed-run ids to gather at the next call
    RecordContext records;
    Evaluator evaluator;
    std::unique_ptr<RecordBatch> forCallback;   // records read for a caller's callback (null: ids alone)
};

IndexRuns*& RunsOf(FindResult* r) {
    static_assert(sizeof(IndexRuns*) <= kResultStateSize);
    return *reinterpret_cast<IndexRuns**>(r->state);
}

int DeliverId(FindResult* result, FindRecordFn recordFn, void* context, const uint32_t* id,
              const RecordBuffer* record) {
    const void* entry = id;
    if (recordFn) {
        RecordInHand inHand(id, record);
        if (const int r = recordFn(id, &entry, context); r != 0) {
            if (r != kFindLeaveOut) return r;
            LeftOut(result);
            return 0;
        }
    }
    if (!result->sortHandle) return 0;
    uint32_t total = 0;
    return AppendSort(result->sortHandle, entry, &total);
}

// Hands one id (and, for a caller's callback, its record) on.
int DeliverRun(IndexRuns& s, const uint32_t* ids, size_t n, FindResult* result, FindRecordFn recordFn,
               void* context) {
    // A caller's callback gets the records, read in batches.
    size_t readTo = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s.forCallback && i >= readTo) readTo = i + s.forCallback->Read(&ids[i], n - i);
        const RecordBuffer* record = s.forCallback ? s.forCallback->Take(ids[i]) : nullptr;
        if (const int r = DeliverId(result, recordFn, context, &ids[i], record); r != 0) return r;
    }
    return 0;
}

// Delivers the closed runs: one record as it is, several in the whole
// list's order. The records of every run with several members are read
// together in file order (neighbouring records in one read), not run by run
// across the file.
int FlushRuns(IndexRuns& s, FindResult* result, FindRecordFn recordFn, void* context) {
    const size_t runCount = s.runEnds.size();
    if (runCount == 0) return 0;
    std::vector<uint32_t>& need = s.need;
    need.clear();
    for (size_t r = 0, begin = 0; r < runCount; begin = s.runEnds[r++])
        if (s.runEnds[r] - begin > 1) need.insert(need.end(), s.runIds.begin() + begin, s.runIds.begin() + s.runEnds[r]);
    std::sort(need.begin(), need.end());
    const uint32_t keySize = exprSizeS(s.list);
    s.keys.resize(need.size() * keySize);
    const uint32_t recordSize = std::max<uint32_t>(s.table->recordSize, 16);
    const uint32_t perBatch = std::max<uint32_t>(1, kReadBatchBytes / recordSize);
    s.records_.resize(std::max<size_t>(kReadBatchBytes, recordSize));
    for (size_t next = 0; next < need.size();) {
        const uint32_t n = std::min<uint32_t>(perBatch, static_cast<uint32_t>(need.size() - next));
        uint32_t countBlock = n;
        if (const int r = XReadRecord(s.table, reinterpret_cast<SlotWord>(&countBlock),
                                      reinterpret_cast<SlotWord>(&need[next]), static_cast<SlotWord>(s.records_.size()),
                                      reinterpret_cast<SlotWord>(s.records_.data()), 0);
            r != 0)
            return r;
        uint8_t* image = s.records_.data();
        for (uint32_t i = 0; i < n; ++i, image += BufferUsed(image)) {
            s.records.slots[0].buffer = reinterpret_cast<RecordBuffer*>(image);
            uint8_t* key = nullptr;
            if (exprEvalS(s.list, Evaluator::FormulaField, &s.evaluator, &key) != 0 || !key)
                return kEngineGeneralFailure;
            std::memcpy(s.keys.data() + (next + i) * keySize, key, keySize);
        }
        next += n;
    }
    const auto keyOf = [&](uint32_t id) {
        const size_t at = static_cast<size_t>(std::lower_bound(need.begin(), need.end(), id) - need.begin());
        return s.keys.data() + at * keySize;
    };
    for (size_t r = 0, begin = 0; r < runCount; begin = s.runEnds[r++]) {
        uint32_t* ids = s.runIds.data() + begin;
        const size_t n = s.runEnds[r] - begin;
        if (n > 1) {
            // Records equal in every key keep the file's order.
            std::sort(ids, ids + n);
            std::stable_sort(ids, ids + n,
                             [&](uint32_t a, uint32_t b) { return exprCmpValS(keyOf(a), keyOf(b), s.list) < 0; });
        }
        if (const int rc = DeliverRun(s, ids, n, result, recordFn, context); rc != 0) return rc;
    }
    s.runIds.clear();
    s.runEnds.clear();
    return 0;
}

int NoEntries(void*, const void**, const void**) { return 1; }

bool OrderedByIndex(uint32_t type) {
    return type == kValueText || type == kValueNumber || type == kValueDate || type == kValueTime;
}

}  // namespace

int IndexOrder(const ScanRequest& request, FindResult* result, const std::vector<uint32_t>* filter) {
    uint32_t fieldId = 0, ascending = 1;
    if (!request.sortList || GetSortField(request.sortList, &fieldId, &ascending, 0) != 0) return kNoIndexOrder;
    // Further keys order the first key's ties.
    const bool oneKey = sql::ListPartCount(request.sortList) == 1;
    // Only the table's own record is read for the further keys.
    if (SortNamesOtherTables(request.sortList, request.table, request.doc)) return kNoIndexOrder;
    if (FieldIdTable(fieldId) != request.table) return kNoIndexOrder;
    TableRecord* t = TableById(request.doc, request.table);
    FieldRecord* field = FieldById(request.doc, fieldId);
    if (!TableIsOpen(t) || !field || t->engineTable->recordIdSize != 4) return kNoIndexOrder;
    TableHandle* h = t->engineTable;
    if (field->engineFieldNumber >= h->fieldCount) return kNoIndexOrder;
    const FieldDescriptor& d = h->fields[field->engineFieldNumber];
    // The index compares texts without regard to case, as the sort does only
    // on tables that compare so.
    if (!OrderedByIndex(d.valueType) || (d.valueType == kValueText && TableCaseSensitive(request.doc, request.table)))
        return kNoIndexOrder;
    uint32_t index = 0;
    if (const int made = FieldIndex(t, field, d, &index); made != 0)
        return made == kEngineCancelled ? made : kNoIndexOrder;
    int32_t records = -1;
    if (filter) records = static_cast<int32_t>(filter->size());
    else if (XRecordCount(h, reinterpret_cast<SlotWord>(&records), 0) != 0) records = -1;
    const int mode = ascending ? kSearchForwards : kSearchBackwards;
    if (oneKey) {
        IndexEntries entries{h, static_cast<int32_t>(index), mode, false, field->keySize, records, filter,
                             field->keyList};
        entries.wholeRecords = request.wholeRecords;
        return IndexEntriesResult(entries, result, request.entrySize, request.sortHandle);
    }
    auto* state = new (std::nothrow) IndexRuns(request.doc, request.table);
    if (!state) return kEngineOutOfMemory;
    if (exprExtractS(request.sortList, kAllTables, &state->list, nullptr, nullptr) != 0 || !state->list) {
        delete state;
        return kEngineOutOfMemory;
    }
    if (request.sortHandle)
        if (const int r = NoSort(NoEntries, nullptr, 0, 0, request.entrySize, request.sortHandle); r != 0) {
            delete state;
            return r;
        }
    state->table = h;
    if (request.wholeRecords) state->forCallback = std::make_unique<RecordBatch>(h);
    state->cursor = IndexCursor(h, static_cast<int32_t>(index), mode, 4, 4u + field->keySize);
    state->valueType = d.valueType;
    state->keySize = field->keySize;
    if (filter) state->filter = IdBitmap(*filter);
    RunsOf(result) = state;
    result->kind = kResultIndexOrder;
    result->count = records;
    result->sortHandle = request.sortHandle ? *request.sortHandle : 0;
    return 0;
}

// Closes the current run of equal first keys.
void CloseRun(IndexRuns& s) {
    if (s.run.empty()) return;
    s.runIds.insert(s.runIds.end(), s.run.begin(), s.run.end());
    s.runEnds.push_back(s.runIds.size());
    s.run.clear();
}

int IndexRunsMore(FindResult* result, FindRecordFn recordFn, void* context) {
    IndexRuns* s = RunsOf(result);
    if (!s) return kFindMoreDone;
    const uint32_t entrySize = 4 + s->keySize;
    if (s->batch.empty()) s->batch.resize(std::max(kEntryBatchBytes, entrySize));
    const int32_t capacity = static_cast<int32_t>(s->batch.size() / entrySize);
    // Batches of entries until enough runs are closed for their records to
    // lie close together in the file: one batch at the first call (the
    // first records come at once), twice as many ids at each further one.
    bool atEnd = false;
    // A batch shorter than asked is read past at once: at the index's end
    // the next one is empty, and the result ends within this call.
    bool shortBatch = false;
    const size_t window = s->window;
    s->window = std::min(kRunWindowIds, std::max<size_t>(2 * window, static_cast<size_t>(capacity)));
    // The index batches, then the runs' records (and any the callback reads
    // by id), one read after another.
    TableReadHold hold(s->table);
    for (bool first = true; first || (!atEnd && (shortBatch || s->runIds.size() < window)); first = false) {
        int32_t count = capacity;
        if (const int r = s->cursor.Next(&count, s->batch.data()); r != 0) return r;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* e = s->batch.data() + static_cast<size_t>(i) * entrySize;
            if (!s->run.empty() && CmpValues(s->runKey.data(), e + 4, s->valueType, 0) != 0) CloseRun(*s);
            uint32_t id;
            std::memcpy(&id, e, 4);
            if (!s->filter.empty() && (id >= s->filter.size() || !s->filter[id])) continue;
            if (s->run.empty()) s->runKey.assign(e + 4, e + entrySize);
            s->run.push_back(id);
        }
        // Only an empty batch ends the index: a cache in front of a source
        // hands over a few entries at a time.
        atEnd = count == 0;
        shortBatch = count < capacity;
    }
    if (atEnd) CloseRun(*s);
    if (const int rc = FlushRuns(*s, result, recordFn, context); rc != 0) return rc;
    return atEnd ? kFindMoreDone : 0;
}

void IndexRunsFree(FindResult* result) {
    delete RunsOf(result);
    RunsOf(result) = nullptr;
}

}  // namespace qengine::find
