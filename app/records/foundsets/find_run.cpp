#include "find_run.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_set>

#include "batch_reads.h"
#include "error_report.h"
#include "expression_parts.h"
#include "field_values.h"
#include "joins.h"
#include "find_list.h"
#include "find_record.h"
#include "find_services.h"
#include "formula_block.h"
#include "formulas.h"
#include "neighbours.h"
#include "open_results.h"
#include "platform/win_dialogs.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "row_layout.h"
#include "run_parts.h"
#include "saved_row_set.h"
#include "schema.h"
#include "sort_list.h"
#include "sort_services.h"
#include "summary_caches.h"
#include "summary_values.h"
#include "value_sizes.h"
#include "view_context.h"
#include "view_data_state.h"
#include "vlmrexpr.h"

namespace foundsets {

namespace {

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

const void* ValueOf(const RecordValues* v, uint32_t fieldId, const FieldRecord** fieldOut) {
    if (FieldIdTable(fieldId) != v->table) return nullptr;
    const TableRecord* t = schema::DocGetTable(v->doc, v->table);
    const FieldRecord* f = schema::FldGetById(v->doc, fieldId);
    if (!t || !f) return nullptr;
    if (fieldOut) *fieldOut = f;
    FieldDescriptor scratch{};
    const FieldDescriptor* d = schema::FldDescriptor(t, f, &scratch);
    return d ? DataBuffGetValuePtr(d, v->record) : nullptr;
}

// Engine table property: 1 when the table is a cache over a source table.
constexpr SlotWord kPropertyCachedSource = 14;

// Whether the records of a found set may no longer be what its tables hold:
// the main table's entry read ahead, or a table with a sort file is a cache
// of its source (another program may change the source under it).
bool FoundSetMayBeStale(DocumentRecord* doc, FoundSet* set, uint16_t mainTable) {
    if (!set) return false;
    if (const FoundSetEntry* main = FoundSetEntryOf(set, mainTable); main && (main->flags & kEntryReadAhead))
        return true;
    for (uint16_t t = 1; t <= set->tableCount; ++t) {
        const TableRecord* table = schema::DocGetTable(doc, t);
        if (!set->entries[t - 1].sortFile || !table || !table->engineTable) continue;
        SlotWord cached = 0;
        if (XGetTableProperty(table->engineTable, kPropertyCachedSource, reinterpret_cast<SlotWord>(&cached)) == 0 &&
            cached != 0)
            return true;
    }
    return false;
}

}  // namespace

ExpressionList* CopyList(const ExpressionList* list) {
    if (!list) return nullptr;
    ExpressionList* copy = nullptr;
    if (viewbind::ListAppendAll(&copy, list) != 0) {
        if (copy) exprDelS(copy);
        return nullptr;
    }
    return copy;
}

namespace {

// A calculation of the record's own fields (no summary of records): its
// formula run over the record.
const FieldRecord* PerRecordCalculation(DocumentRecord* doc, uint32_t fieldId) {
    if (FieldIdTable(fieldId) != kTableCalculated) return nullptr;
    const FieldRecord* f = schema::FldGetById(doc, fieldId);
    return f && f->formula && !schema::FormulaSummarisesRecords(f->formula) ? f : nullptr;
}

int CalculatedKeyValue(const FieldRecord* f, void* destination, uint32_t* blank, void* user) {
    ExprResult result{};
    if (const int s = exprEval(FormulaCode(f->formula), &result, &KeyFieldValue, nullptr, user)) return s;
    *blank = result.blank || !result.value ? 1 : 0;
    if (*blank) return 0;
    void* target = *static_cast<void**>(destination);
    if ((f->dataType & 0xFFFF) != schema::kTypeText) {
        std::memcpy(target, result.value, result.length);
        return 0;
    }
    // Cut to the field's size, as the key holds it.
    const uint32_t n = std::min<uint32_t>(result.length, f->storageSize);
    std::memcpy(target, result.value, n);
    static_cast<char*>(target)[n] = '\0';
    exprFieldTextLength(target, n);
    return 0;
}

// The calculated field a summary field (or a placed instance) computes.
const FieldRecord* SummarisedField(DocumentRecord* doc, uint32_t fieldId) {
    if (FieldIdTable(fieldId) == kTablePlacedCalc) {
        const CalcInstance* placed = schema::DocGetAlias(doc, fieldId);
        if (!placed) return nullptr;
        fieldId = placed->calculatedField;
    }
    return schema::FldGetById(doc, fieldId);
}

std::string FigureKey(const std::string& identity, uint32_t fieldId) {
    std::string key = identity;
    key.append(reinterpret_cast<const char*>(&fieldId), 4);
    return key;
}

// A summary field's figure for the record, as taken before the ranking.
int FigureKeyValue(const RecordValues* v, uint32_t fieldId, void* destination, uint32_t* blank) {
    *blank = 1;
    const TableRecord* t = schema::DocGetTable(v->doc, v->table);
    if (!t) return 0;
    const auto at = v->figures->find(FigureKey(RecordIdentity(t, reinterpret_cast<const uint8_t*>(v->record)), fieldId));
    if (at == v->figures->end() || (at->second[0] & kValueBlankFlag)) return 0;
    const FieldRecord* f = SummarisedField(v->doc, fieldId);
    if (!f) return 0;
    *blank = 0;
    const std::vector<uint8_t>& figure = at->second;
    void* target = *static_cast<void**>(destination);
    if ((f->dataType & 0xFFFF) == schema::kTypeText) {
        const size_t room = std::min<size_t>(f->storageSize, figure.size() - 1);
        const size_t n = strnlen(reinterpret_cast<const char*>(figure.data() + 1), room);
        std::memcpy(target, figure.data() + 1, n);
        static_cast<char*>(target)[n] = '\0';
        exprFieldTextLength(target, static_cast<uint32_t>(n));
    } else {
        const size_t size = records::FixedValueSize(f->dataType & 0xFFFF);
        if (!size || figure.size() < 1 + size) {
            *blank = 1;
            return 0;
        }
        std::memcpy(target, figure.data() + 1, size);
    }
    return 0;
}

}  // namespace

// Key values for the expression library: texts cut to the field's size.
int KeyFieldValue(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    const auto* v = static_cast<const RecordValues*>(user);
    if (v->figures && SumIsSummaryField(v->doc, fieldId)) return FigureKeyValue(v, fieldId, destination, blank);
    if (const FieldRecord* calculated = PerRecordCalculation(v->doc, fieldId))
        return CalculatedKeyValue(calculated, destination, blank, user);
    const FieldRecord* f = nullptr;
    const void* value = ValueOf(v, fieldId, &f);
    *blank = value ? 0 : 1;
    if (!value) return 0;
    void* target = *static_cast<void**>(destination);
    const TableRecord* t = schema::DocGetTable(v->doc, v->table);
    FieldDescriptor scratch{};
    const FieldDescriptor* d = schema::FldDescriptor(t, f, &scratch);
    const uint32_t type = f->dataType & 0xFFFF;
    if (type == schema::kTypeText) {
        const size_t room = f->storageSize;
        const size_t n = strnlen(static_cast<const char*>(value), room);
        std::memcpy(target, value, n);
        static_cast<char*>(target)[n] = '\0';
    } else {
        std::memcpy(target, value, DataBuffValueSz(d, value));
    }
    return 0;
}

// A table record read into an image: state 1, the record, links zeroed.
int ImageFromRecord(const TableRecord* t, const uint8_t* record, uint32_t used, std::vector<uint8_t>* image) {
    if (used < 8 || used > t->recordImageSize - 1u) return -1;
    std::fill(image->begin(), image->end(), 0);
    (*image)[0] = rows::kStateLoaded;
    std::memcpy(image->data() + 1, record, used);
    return 0;
}

// Stop pressed in the progress dialog.
bool Stopped(Run* run) {
    if (run->dialogs->DlgProgressStep() == 0) return false;
    run->state->stopRequested = 1;
    return true;
}

// The bytes of a table's record ids that name a record. A cache over a
// source ends its ids with the record's place in the cache, which an engine
// find over the source leaves zero: the source's id before it names the
// record.
uint32_t IdentitySize(const TableRecord* table) {
    constexpr uint32_t kCachePlaceBytes = 8;
    const uint32_t size = rows::RecordIdSize(table);
    SlotWord cached = 0;
    if (size > kCachePlaceBytes && table->engineTable &&
        XGetTableProperty(table->engineTable, kPropertyCachedSource, reinterpret_cast<SlotWord>(&cached)) == 0 &&
        cached != 0)
        return size - kCachePlaceBytes;
    return size;
}

// The image's record id (a key may be wider than a record number), as far
// as it names the record.
std::string ImageId(const Run* run, const uint8_t* image) { return RecordIdentity(run->table, image + 1); }

std::string RecordIdentity(const TableRecord* table, const uint8_t* record) {
    std::string id = rows::RecordKey(table, record, table->recordImageSize - 1u);
    if (rows::RecordIdSize(table) == id.size()) id.resize(IdentitySize(table));
    return id;
}

namespace {

// Condition values for the engine's test of a record.
int FindFieldValue(uint32_t fieldId, const void** value, int* empty, void* user) {
    const void* v = ValueOf(static_cast<const RecordValues*>(user), fieldId, nullptr);
    *empty = v ? 0 : 1;
    if (v) *value = v;
    return 0;
}

// A record tested with the figures of its groups: the record's own fields,
// and a summary field's figure for the record's place in the records read.
struct SummaryTestValues {
    RecordValues values;
    ViewDataState* state;
    uint32_t ordinal;
    uint8_t figure[300];
};

int SummaryFieldValue(uint32_t fieldId, const void** value, int* empty, void* user) {
    auto* v = static_cast<SummaryTestValues*>(user);
    const uint16_t table = FieldIdTable(fieldId);
    if (table != kTableCalculated && table != kTablePlacedCalc) return FindFieldValue(fieldId, value, empty, &v->values);
    *empty = 1;
    uint16_t group = 0;
    const uint32_t summary = SumConditionTarget(v->state, fieldId, &group);
    if (SumValueAt(v->state, summary, group, v->ordinal, v->figure, sizeof v->figure) == 1 &&
        !(v->figure[0] & kValueBlankFlag)) {
        *empty = 0;
        *value = v->figure + 1;
    }
    return 0;
}

// Whether an engine find has a condition on a summary field.
bool TestsSummaries(DocumentRecord* doc, EngineFind* find) {
    struct Walk {
        DocumentRecord* doc;
        bool found = false;
    } walk{doc};
    if (!find) return false;
    FndFindField(
        find,
        [](uint8_t* operands, void* user) -> int {
            auto* w = static_cast<Walk*>(user);
            uint32_t fieldId = 0;
            std::memcpy(&fieldId, operands + 1, 4);
            if (SumIsSummaryField(w->doc, fieldId)) w->found = true;
            return 0;
        },
        &walk);
    return walk.found;
}

}  // namespace

int FindRecordCallback(const void* recordId, const void** entry, void* context) {
    auto* cb = static_cast<OpenResult*>(context);
    if (cb->run && Stopped(cb->run)) return cb->status = kStopped;
    TableRecord* t = cb->table;
    // The engine usually holds the record it found; else it is read by id.
    if (const RecordBuffer* held = FndFoundRecord(recordId)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(held);
        if (const int status = ImageFromRecord(t, bytes, LoadU32(bytes), &cb->image)) return cb->status = status;
        ++cb->counter;
        *entry = cb->image.data();
        return 0;
    }
    // The engine's id, whole (a key may be wider than a record number).
    uint32_t count = 1;
    std::vector<uint8_t>& record = cb->record;
    record.resize(std::max(t->recordBufferSize, t->engineTable->recordSize) + 16u);
    int status = XReadRecord(t->engineTable, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(recordId),
                             static_cast<SlotWord>(record.size()), reinterpret_cast<SlotWord>(record.data()), 0);
    // Another program deleted the record after the find chose it.
    if (status == kRecordGone) return kFindLeaveOut;
    if (status == 0) status = ImageFromRecord(t, record.data(), LoadU32(record.data()), &cb->image);
    if (status != 0) return cb->status = status;
    ++cb->counter;
    *entry = cb->image.data();
    return 0;
}

namespace {

// The record source: the base records (the found set's or the table's),
// tested and keyed one by one.
struct Source {
    Run* run = nullptr;
    FindRunEntry* entry = nullptr;
    const std::unordered_set<std::string>* keep = nullptr;   // ids another engine run found
    std::vector<uint8_t> image;
    uint32_t next = 1;                                    // base ordinal
    rows::BatchResult batch;
    size_t inBatch = 0;
    std::string lastKey;
    bool tableEnd = false;
    uint32_t delivered = 0;
    SummaryTestValues summary{};
};

// The next base record into src->image; 1 at the end, else 0 or a status.
int NextBase(Source* src) {
    Run* run = src->run;
    if (src->run->fromCurrent && run->base) {
        // Records the engine has still to deliver come first.
        if (src->next == 1)
            if (const int status = FoundSetComplete(run->base, run->main)) return status;
        FoundSetEntry* e = FoundSetEntryOf(run->base, run->main);
        if (!e || src->next > e->count) return 1;
        return ReadSort(e->sortFile, src->next++, src->image.data());
    }
    TableRecord* t = run->table;
    while (src->inBatch >= src->batch.records.size()) {
        if (src->tableEnd) return 1;
        rows::BatchRequest request;
        request.type = src->lastKey.empty() ? 0 : 1;
        request.referenceKey = &src->lastKey;
        if (const int status = rows::ReadTableBatch(t, request, &src->batch)) return status;
        src->inBatch = 0;
        src->tableEnd = src->batch.atEnd;
        if (src->batch.records.empty()) return 1;
    }
    const rows::BatchRecord& r = src->batch.records[src->inBatch++];
    src->lastKey = rows::RecordKey(t, r.bytes, r.size);
    return ImageFromRecord(t, r.bytes, r.size, &src->image);
}

int SourceFetch(void* context, const void** key, const void** data) {
    auto* src = static_cast<Source*>(context);
    Run* run = src->run;
    FindRunEntry* e = src->entry;
    for (;;) {
        const int r = NextBase(src);
        if (r != 0) {
            e->status = r > 0 ? 0 : r;
            return r > 0 ? 1 : r;
        }
        if (Stopped(run)) return e->status = kStopped;
        RecordValues values{run->doc, run->main, rows::ImageRecordOf(src->image.data()), run->keyFigures};
        if (src->keep && !src->keep->count(ImageId(run, src->image.data()))) continue;
        if (e->engineFind && !(e->flags & kRunNoTest)) {
            int matched = 0;
            int s = 0;
            if (e->summaryConditions) {
                // The figures are those of the records read (the base), at
                // this record's place among them.
                src->summary.values = values;
                src->summary.state = run->state;
                src->summary.ordinal = src->next - 1;
                s = FndEvalAll(e->engineFind, &SummaryFieldValue, &src->summary, &matched, kTableUnused, run->doc);
            } else {
                s = FndEvalAll(e->engineFind, &FindFieldValue, &values, &matched, kTableUnused, run->doc);
            }
            if (s) return e->status = s;
            if (!matched) continue;
        }
        // Links of the tables hanging from the main table start afresh; a
        // summary stage keeps each record's number in the old order in its
        // own slot (the summary caches follow the records by it).
        std::memset(src->image.data() + run->table->recordImageSize, 0, 4u * run->doc->tableCount);
        if ((e->flags & kRunSummaryStage) && run->fromCurrent && run->base)
            FoundSetSetLink(run->doc, src->image.data(), run->main, run->main, src->next - 1);
        if (e->sortKeys) {
            uint8_t* k = nullptr;
            if (const int s = exprEvalS(e->sortKeys, &KeyFieldValue, &values, &k); s != 0 || !k)
                return e->status = s ? s : -1;
            *key = k;
        }
        *data = src->image.data();
        ++src->delivered;
        return 0;
    }
}

// Runs the entry through the record source into a new sort file.
int RunSource(Run* run, FindRunEntry* e, const std::unordered_set<std::string>* keep, uint32_t* sortFile,
              uint32_t* count) {
    Source src;
    src.run = run;
    src.entry = e;
    src.keep = keep;
    src.image.assign(run->imageSize, 0);
    *sortFile = 0;
    const int status = e->sortKeys ? Sort(&SourceFetch, &src, 0, exprSizeS(e->sortKeys), run->imageSize, sortFile,
                                          e->sortKeys)
                                   : NoSort(&SourceFetch, &src, 0, 0, run->imageSize, sortFile);
    const int result = e->status ? e->status : status;
    if (result != 0) {
        if (*sortFile) CloseSort(*sortFile, 0);
        *sortFile = 0;
        return result;
    }
    *count = src.delivered;
    return 0;
}

// Runs the entry's engine find in the engine; the images of the found
// records go into a new sort file in the order of the sort keys. A result
// the engine delivers a batch at a time may stay open (mayStayOpen): the
// first window is read now and the rest when the view reads on.
int RunEngine(Run* run, FindRunEntry* e, FoundSetEntry* work, bool mayStayOpen, uint32_t* sortFile,
              uint32_t* count) {
    auto* open = new OpenResult;
    open->doc = run->doc;
    open->table = run->table;
    open->run = run;
    open->image.assign(run->imageSize, 0);
    open->find = FndCopyList(e->engineFind);
    if (!open->find) {
        OpenResultFree(open);
        return kOutOfMemory;
    }
    FindResult* result = nullptr;
    int strategy = -1;
    *sortFile = 0;
    int status = FndExecStart(&open->find, &result, &FindRecordCallback, open, run->imageSize, sortFile,
                              e->sortKeys, nullptr, nullptr, &strategy, run->main, run->doc);
    bool done = false;
    // The first window (a finished result ends at once), then the rest
    // unless it may come later; a window whose records were all left out
    // is followed by the next.
    if (status == 0) {
        do {
            status = FndExecMore(result, &FindRecordCallback, open, nullptr, 0, nullptr, run->doc);
            if (status == kFindMoreDone) {
                status = 0;
                done = true;
            }
        } while (status == 0 && !done && (!mayStayOpen || open->counter == 0));
    }
    if (open->status != 0) status = open->status;
    int32_t found = -1;
    if (status == 0) status = FndExecCount(nullptr, result, &found);
    // A result that never counted itself has delivered what it found.
    if (status == 0 && done && found < 0) found = static_cast<int32_t>(open->counter);
    if (status != 0) {
        if (result) FndResultFree(result);
        if (*sortFile) CloseSort(*sortFile, 0);
        *sortFile = 0;
        OpenResultFree(open);
        return status ? status : -1;
    }
    work->result = result;
    work->access = static_cast<uint32_t>(strategy) & 0x7FFF;
    if (done) {
        *count = static_cast<uint32_t>(found);
        OpenResultFree(open);
        return 0;
    }
    // Open: the entry holds what was read; the count may be -1 until the end.
    open->run = nullptr;
    work->open = open;
    work->flags |= kEntryCountOpen | kEntryReadAhead;
    *count = open->counter;
    e->found = found;
    return 0;
}

}  // namespace

int EngineIds(Run* run, EngineFind* engineFind, std::unordered_set<std::string>* ids) {
    EngineFind* find = FndCopyList(engineFind);
    if (!find) return kOutOfMemory;
    FindResult* result = nullptr;
    uint32_t sortFile = 0;
    int strategy = -1;
    const uint32_t idSize = rows::RecordIdSize(run->table);
    int status = FndExecStart(&find, &result, nullptr, nullptr, idSize, &sortFile, nullptr, nullptr, nullptr,
                              &strategy, run->main, run->doc);
    while (status == 0) {
        if (Stopped(run)) status = kStopped;
        else if ((status = FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, run->doc)) == kFindMoreDone) {
            status = 0;
            break;
        }
    }
    int32_t found = 0;
    if (status == 0) status = FndExecCount(nullptr, result, &found);
    std::string id(idSize, '\0');
    const uint32_t identity = IdentitySize(run->table);
    for (int32_t n = 1; status == 0 && n <= found; ++n) {
        status = ReadSort(sortFile, static_cast<uint32_t>(n), id.data());
        ids->insert(id.substr(0, identity));
    }
    if (sortFile) dsortFree(sortFile);
    if (result) FndResultFree(result);
    FndFree(find);
    return status;
}

namespace {

// An entry whose conditions test summary fields: the figures are computed
// over the records the entry reads, in the groups they form. Those are the
// view's found set as it is shown when the run builds on it; else the
// records found so far, or every record of the table, read into a set of
// their own in the order the run will leave them in (its sort), which is
// shown to the summaries as the view's found set for the time of the
// computation. Then the records are tested one by one with their figures.
int RunSummaryConditions(Run* run, FindRunEntry* e, uint32_t* sortFile, uint32_t* count) {
    ViewDataState* state = run->state;
    FoundSet* base = run->fromCurrent && run->base == state->foundSet ? run->base : nullptr;
    FoundSet* own = nullptr;
    int status = 0;
    if (!base) {
        FindRunEntry all;
        for (FindRunEntry* later = e; later; later = later->next)
            if (later->sortKeys) all.sortKeys = later->sortKeys;
        uint32_t file = 0, records = 0;
        status = RunSource(run, &all, nullptr, &file, &records);
        all.sortKeys = nullptr;
        if (status != 0) return status;
        own = FoundSetAlloc(run->doc, 0);
        if (!own) {
            CloseSort(file, 0);
            return kOutOfMemory;
        }
        own->mainTable = run->main;
        FoundSetEntry* m = FoundSetEntryOf(own, run->main);
        m->flags = kEntryInSet;
        m->sortFile = file;
        m->count = m->shown = records;
        m->access = kAccessBySource;
        own->recordCount = static_cast<int32_t>(records);
        base = own;
    }
    // Every summary field the conditions name gets a map.
    struct Fields {
        ViewDataState* state;
        bool failed = false;
    } fields{state};
    FndFindField(
        e->engineFind,
        [](uint8_t* operands, void* user) -> int {
            auto* f = static_cast<Fields*>(user);
            uint32_t fieldId = 0;
            std::memcpy(&fieldId, operands + 1, 4);
            uint16_t group = 0;
            if (SumIsSummaryField(f->state->doc, fieldId) &&
                !SumEnsureField(f->state, SumConditionTarget(f->state, fieldId, &group)))
                f->failed = true;
            return 0;
        },
        &fields);
    FoundSet* shown = state->foundSet;
    const uint16_t flags = state->flags;
    if (fields.failed) status = kOutOfMemory;
    if (status == 0) {
        if (base != shown) ViewDataStateSetFoundSet(state, base);
        // The walk reads the records as the view would.
        state->flags = static_cast<uint16_t>(state->flags & ~kStateFilling);
        status = SumComputeAll(state);
        state->flags = flags;
    }
    if (status == 0) {
        FoundSet* keptBase = run->base;
        const bool keptFrom = run->fromCurrent;
        run->base = base;
        run->fromCurrent = true;
        status = RunSource(run, e, nullptr, sortFile, count);
        run->base = keptBase;
        run->fromCurrent = keptFrom;
    }
    // The figures were those of the records read: the view's own come again.
    if (base != shown) ViewDataStateSetFoundSet(state, shown);
    else SumInvalidate(state);
    if (own) FoundSetFree(run->doc, own);
    return status;
}

// The summary fields a key list names (each once).
std::vector<uint32_t> SummaryKeyFields(DocumentRecord* doc, ExpressionList* keys) {
    struct Walk {
        DocumentRecord* doc;
        std::vector<uint32_t> fields;
    } walk{doc, {}};
    if (!keys) return {};
    exprFindFldS(
        keys,
        [](uint8_t* operands, void* user) -> int {
            auto* w = static_cast<Walk*>(user);
            uint32_t fieldId = 0;
            std::memcpy(&fieldId, operands + 1, 4);
            if (SumIsSummaryField(w->doc, fieldId) &&
                std::find(w->fields.begin(), w->fields.end(), fieldId) == w->fields.end())
                w->fields.push_back(fieldId);
            return 0;
        },
        &walk);
    return walk.fields;
}

// A stage whose keys name summary fields: their figures are computed over
// the records found so far, in the order they were found in (a group of
// breaks counts the runs of that order), and taken for each record before
// the records are sorted by them. Those records are shown to the summaries
// as the view's found set for the time of the computation.
int TakeKeyFigures(Run* run, ExpressionList* keys, KeyFigures* figures) {
    ViewDataState* state = run->state;
    const FoundSetEntry* main = run->base ? FoundSetEntryOf(run->base, run->main) : nullptr;
    if (!main) return kRunFailed;
    const std::vector<uint32_t> fields = SummaryKeyFields(run->doc, keys);
    for (uint32_t field : fields) {
        uint16_t group = 0;
        if (!SumEnsureField(state, SumConditionTarget(state, field, &group))) return kOutOfMemory;
    }
    FoundSet* shown = state->foundSet;
    const uint16_t flags = state->flags;
    ViewDataStateSetFoundSet(state, run->base);
    // The walk reads the records as the view would.
    state->flags = static_cast<uint16_t>(state->flags & ~kStateFilling);
    int status = SumComputeAll(state);
    std::vector<uint8_t> image(run->imageSize, 0);
    for (uint32_t n = 1; status == 0 && n <= main->count; ++n) {
        if (Stopped(run)) status = kStopped;
        else status = ReadSort(main->sortFile, n, image.data());
        if (status != 0) break;
        const std::string id = ImageId(run, image.data());
        for (uint32_t field : fields) {
            uint16_t group = 0;
            const uint32_t target = SumConditionTarget(state, field, &group);
            std::vector<uint8_t> figure(1 + schema::kValueCapacity, 0);
            if (SumValueAt(state, target, group, n, figure.data(), static_cast<int>(figure.size())) != 1)
                figure[0] = kValueBlankFlag;
            const FieldRecord* f = SummarisedField(run->doc, field);
            const bool text = f && (f->dataType & 0xFFFF) == schema::kTypeText;
            figure.resize(text ? 2 + strnlen(reinterpret_cast<const char*>(figure.data() + 1), figure.size() - 2)
                               : 1 + 8);
            (*figures)[FigureKey(id, field)] = std::move(figure);
        }
    }
    state->flags = flags;
    ViewDataStateSetFoundSet(state, shown);
    return status;
}

// Runs one entry into the work copy of its table.
int ExecEntry(Run* run, FindRunEntry* e, FoundSet* set) {
    FoundSetEntry* work = &e->work[run->main - 1];
    const bool engine = e->engineFind && !(e->flags & kRunReadRecords) && !run->fromCurrent;
    const int32_t expected = run->fromCurrent && run->base ? run->base->recordCount : run->table->recordCount;
    run->dialogs->DlgProgressSetPhase(expected < 0 ? 0 : expected + 1, engine ? kPhaseFind : kPhaseSort);
    uint32_t sortFile = 0, count = 0;
    int status = 0;
    if (e->summaryConditions && e->engineFind) {
        status = RunSummaryConditions(run, e, &sortFile, &count);
        work->access |= kAccessBySource;
    } else if (engine) {
        // Only the last entry, without special filters, leaves its records
        // with the engine: the others' records are read again at once.
        status = RunEngine(run, e, work, !e->next && !e->filterKeys, &sortFile, &count);
        if (status == kEngineCannotRun) {
            // The engine cannot run this find itself: the records are read here.
            status = RunSource(run, e, nullptr, &sortFile, &count);
            work->access |= kAccessBySource;
        }
    } else if (e->engineFind && run->fromCurrent && !(e->flags & kRunReadRecords) &&
               rows::RecordIdSize(run->table) > 0) {
        // A later stage: the records already found that the engine also finds
        // (records without ids are tested one by one below).
        std::unordered_set<std::string> ids;
        status = EngineIds(run, e->engineFind, &ids);
        if (status == 0) {
            FindRunEntry stage = FindRunEntry{};
            stage.sortKeys = e->sortKeys;
            stage.flags = kRunNoTest;
            status = RunSource(run, &stage, &ids, &sortFile, &count);
            stage.sortKeys = nullptr;
        }
        work->access |= kAccessBySource;
    } else {
        status = RunSource(run, e, nullptr, &sortFile, &count);
        work->access |= kAccessBySource;
    }
    if (status != 0) return status;
    if (work->sortFile) CloseSort(work->sortFile, 0);
    work->sortFile = sortFile;
    work->count = count;
    work->flags |= kEntryInSet;
    if (!work->open) e->found = static_cast<int32_t>(count);
    // The keys and the engine find now belong to the found set.
    work->sortKeys = e->sortKeys;
    e->sortKeys = nullptr;
    work->engineFind = e->engineFind;
    e->engineFind = nullptr;
    (void)set;
    // A summary stage over the records found: the summary maps' record
    // caches follow the records into their new order.
    if ((e->flags & kRunSummaryStage) && count && run->fromCurrent && run->base && run->state->summaryMaps)
        return FoundSetBuildSummaryCaches(run->doc, sortFile, count, run->main, run->base->entries, e->work.data(),
                                          run->state->summaryMaps, run->state->detailTable);
    return 0;
}

// Runs every entry; each later entry builds on the records found so far.
int Fill(Run* run, FindRunEntry* list, FoundSet* set) {
    int steps = 0;
    for (FindRunEntry* e = list; e; e = e->next)
        steps += (e->sortKeys ? 2 : 0) + (e->engineFind ? 1 : 0) + (e->filterKeys ? 2 : 0);
    run->dialogs->DlgProgressOpen(std::max(steps, 1));
    const uint16_t oldFlags = run->state->flags;
    run->state->flags = static_cast<uint16_t>((oldFlags & kStateSummaryOrder) | kStateFilling);
    int status = 0;
    // Later entries build on the set; the run itself keeps its own base.
    FoundSet* base = run->base;
    const bool fromCurrent = run->fromCurrent;
    KeyFigures figures;
    for (FindRunEntry* e = list; e && status == 0; e = e->next) {
        if (e->summaryKeys) {
            status = TakeKeyFigures(run, e->sortKeys, &figures);
            if (status != 0) break;
            run->keyFigures = &figures;
        }
        status = ExecEntry(run, e, set);
        if (status != 0) break;
        // The special kinds filter the records found, sorted by their key.
        if (e->found != 0 && e->filterKeys) {
            status = e->topType != finds::kTopNone ? FoundSetFindTopLowest(run, e, e->filterKeys)
                                                   : FoundSetFindDuplicates(run, e, e->filterKeys);
            if (status != 0) break;
        }
        if (e->found == 0) status = kNothingFound;
        // The work copies move into the set.
        for (uint16_t t = 1; t <= set->tableCount; ++t) {
            FoundSetEntry& w = e->work[t - 1];
            if (!(w.flags & kEntryInSet)) continue;
            FoundSetEntryClear(&set->entries[t - 1]);
            set->entries[t - 1] = w;
            set->entries[t - 1].shown = w.count;
            w = FoundSetEntry{};
        }
        set->recordCount = e->found;
        if (!FoundSetIsOpen(set, run->main)) FoundSetNoteCounted(set, run->main);
        run->base = set;
        run->fromCurrent = true;
        run->keyFigures = nullptr;
    }
    run->keyFigures = nullptr;
    run->base = base;
    run->fromCurrent = fromCurrent;
    run->dialogs->DlgProgressClose();
    run->state->flags = oldFlags;
    return status;
}

void Report(const Run& run, int status, uint16_t table) {
    app::ErrorReportRecord record{};
    record.status = status == kKeysOutsideMain || status == kOutOfMemory ? status : kRunFailed;
    record.messageId = record.status;
    record.document = run.doc;
    record.tableId = status == kKeysOutsideMain ? table : run.main;
    app::ReportError(&record);
}

// The table of every key field of a list; 0xFFFF when they span tables. A
// calculation of the record's own fields counts with the table its formula
// reads; a summary of records counts with the main table (a stage of its
// own computes it over the records found).
uint16_t KeysTable(DocumentRecord* doc, ExpressionList* keys, uint16_t main) {
    if (!keys) return main;
    struct Walk {
        DocumentRecord* doc;
        uint16_t main;
        uint16_t table = 0;
        bool mixed = false;
    } walk{doc, main};
    exprFindFldS(
        keys,
        [](uint8_t* operands, void* user) -> int {
            auto* w = static_cast<Walk*>(user);
            uint32_t fieldId = 0;
            std::memcpy(&fieldId, operands + 1, 4);
            uint16_t t = FieldIdTable(fieldId);
            if (const FieldRecord* f = PerRecordCalculation(w->doc, fieldId)) {
                const uint16_t based = FormulaBaseTable(f->formula);
                t = based ? based : w->main;
            } else if (SumIsSummaryField(w->doc, fieldId)) {
                t = w->main;  // its figures over the records found rank them
            }
            if (w->table && w->table != t) w->mixed = true;
            w->table = t;
            return 0;
        },
        &walk);
    return walk.mixed ? 0xFFFF : walk.table ? walk.table : main;
}

struct MarkWalk {
    DocumentRecord* doc;
    FoundSet* set;
    bool calculated = false;
};

void MarkTable(MarkWalk* w, uint16_t table) {
    const uint16_t main = w->set->mainTable;
    for (int guard = 0; table >= 1 && table <= w->set->tableCount && guard < 256; ++guard) {
        w->set->entries[table - 1].flags |= kEntryInSet;
        if (table == main) return;
        table = joins::DocGetJoinEntry(w->doc, main, table);
    }
}

int MarkField(uint8_t* operands, void* user) {
    auto* w = static_cast<MarkWalk*>(user);
    uint32_t fieldId = 0;
    std::memcpy(&fieldId, operands + 1, 4);
    const uint16_t table = FieldIdTable(fieldId);
    if (table == kTableCalculated || table == 0x7FFD) w->calculated = true;
    else if (table != rows::kVariableTable) MarkTable(w, table);
    return 0;
}

// The entry of a special find: its kind, and its key both as the filters'
// key and as the first sort keys (a top find's key descending, a lowest
// find's ascending); 0 or a status.
int SetSpecialKeys(DocumentRecord* doc, const finds::FindRecord* record, FindRunEntry* e) {
    const bool top = record->topType != finds::kTopNone && record->topKey;
    const ExpressionList* keys = top ? record->topKey : record->specialKeys;
    ExpressionList* filter = nullptr;
    for (uint32_t n = 0; n < viewbind::ListPartCount(keys); ++n) {
        viewbind::ListPart part = viewbind::ListPartAt(keys, n);
        if (top) part.ascending = record->topType == finds::kLowestCount || record->topType == finds::kLowestPercent;
        if (const int s = viewbind::ListAppendPart(&filter, part)) {
            if (filter) exprDelS(filter);
            return s;
        }
    }
    if (!filter) return kRunFailed;
    // Top or lowest within groups: the records sort on the group's break
    // field first, so that each run comes whole and in key order.
    ExpressionList* group = nullptr;
    if (top && record->topGroupField) {
        const uint32_t ascending = 1;
        group = sorts::SortListFromFields(doc, &record->topGroupField, 1, &ascending, 1);
        if (!group) {
            exprDelS(filter);
            return kRunFailed;
        }
    }
    ExpressionList* sortKeys = group ? CopyList(group) : CopyList(filter);
    if (!sortKeys || (group && viewbind::ListAppendAll(&sortKeys, filter) != 0)) {
        if (sortKeys) exprDelS(sortKeys);
        if (group) exprDelS(group);
        exprDelS(filter);
        return kOutOfMemory;
    }
    if (e->groupKeys) exprDelS(e->groupKeys);
    e->groupKeys = group;
    if (e->sortKeys) exprDelS(e->sortKeys);
    e->sortKeys = sortKeys;
    e->filterKeys = filter;
    e->specialKind = top ? finds::kSpecialNone : record->specialKind;
    e->topType = top ? record->topType : finds::kTopNone;
    e->topCount = top ? record->topCount : 0;
    return 0;
}

}  // namespace

void FoundSetMarkTables(DocumentRecord* doc, FoundSet* set, FindRunEntry* list, int* noCalculated,
                        const uint8_t* perTableFlags) {
    if (!doc || !set) return;
    MarkWalk walk{doc, set};
    MarkTable(&walk, set->mainTable);
    for (FindRunEntry* e = list; e; e = e->next) {
        if (e->flags & kRunSummaryStage) continue;
        if (e->engineFind) FndFindField(e->engineFind, &MarkField, &walk);
        if (e->sortKeys) exprFindFldS(e->sortKeys, &MarkField, &walk);
    }
    for (uint16_t t = 1; perTableFlags && doc->tableCount > 1 && t <= set->tableCount; ++t)
        if (perTableFlags[t - 1]) MarkTable(&walk, t);
    for (uint16_t t = 1; t <= set->tableCount; ++t) {
        FoundSetEntry& e = set->entries[t - 1];
        if (t == set->mainTable || !(e.flags & kEntryInSet) || e.sortFile) continue;
        e.sortFile = SortFileEmpty(FoundSetImageSize(doc, t));
        e.flags |= kEntryMadeEmpty | kEntryCountOpen;
    }
    if (noCalculated) *noCalculated = walk.calculated ? 0 : 1;
}

FindRunEntry* FindEntryNew(const DocumentRecord* doc, uint16_t table, uint16_t secondTable, EngineFind* engineFind,
                           ExpressionList* sortKeys, FindRunEntry** head, FindRunEntry** tail) {
    auto* e = new FindRunEntry;
    e->table = table;
    e->secondTable = secondTable ? secondTable : table;
    e->engineFind = engineFind;
    e->sortKeys = sortKeys;
    e->keySize = static_cast<uint16_t>(sortKeys ? exprSizeS(sortKeys) : 0);
    e->work.resize(doc ? doc->tableCount : 0);
    e->keyBuffer.assign(e->keySize + 1u, 0);
    e->recordBuffer.assign(std::max<uint32_t>(8, rows::RowSizeFor(doc, 0)), 0);
    if (*tail) (*tail)->next = e;
    else *head = e;
    *tail = e;
    return e;
}

void FindRunListFree(FindRunEntry* list) {
    while (list) {
        FindRunEntry* next = list->next;
        if (list->engineFind) FndFree(list->engineFind);
        if (list->sortKeys) exprDelS(list->sortKeys);
        if (list->filterKeys) exprDelS(list->filterKeys);
        if (list->groupKeys) exprDelS(list->groupKeys);
        for (FoundSetEntry& w : list->work) FoundSetEntryClear(&w);
        delete list;
        list = next;
    }
}

int32_t TblRecountMain() {
    ViewDataState* s = CurrentDataState();
    TableRecord* t = s ? schema::DocGetTable(s->doc, s->mainTable) : nullptr;
    if (!TableIsOpen(t)) return -1;
    int32_t records = -1;
    if (XRecordCount(t->engineTable, reinterpret_cast<SlotWord>(&records), 0) != 0) records = -1;
    t->recordCount = records;
    return records;
}

int FindRunForView(int find, const ExpressionList* sort, int flags, const uint8_t* perTableFlags) {
    Run run;
    run.state = CurrentDataState();
    run.doc = run.state ? run.state->doc : nullptr;
    run.main = run.state && run.state->mainTable != kNoTable ? run.state->mainTable : 0;
    run.table = schema::DocGetTable(run.doc, run.main);
    run.dialogs = app::Neighbour().dialogs;
    if (!run.state || !run.doc || !TableIsOpen(run.table)) return kRunFailed;
    // 3. The state kept for the previous layout made again.
    if ((flags & kRunRestore) && PreviousLayoutRestores(run.state->previous))
        return FoundSetRestorePrevious(run.state, sort, flags, perTableFlags);
    run.imageSize = FoundSetImageSize(run.doc, run.main);
    FoundSet* current = run.state->foundSet;
    // A set marked to be made again was read through other tables (a
    // private copy swapped in or out, tables compacted): its images do not
    // fit the tables in place, so it is never read as the base; its find
    // runs again over the table instead.
    const bool stale = current && (run.state->flags & kStateRefresh);
    run.base = current && current->mainTable == run.main && !stale ? current : nullptr;
    run.state->stopRequested = 0;

    // 1. The base: the records already found, or the table.
    const finds::FindRecord* record =
        find != 0 && find != finds::kCurrentFind ? finds::FindAt(run.doc, static_cast<uint16_t>(find)) : nullptr;
    if (find != 0 && find != finds::kCurrentFind && !record) return kRunFailed;
    bool fromCurrent = false;
    if (find == 0 || find == finds::kCurrentFind || (flags & kRunRestore)) fromCurrent = flags & kRunFromCurrent;
    else fromCurrent = (flags & kRunFromCurrent) || !record->engineFind;
    if (!(flags & kRunRestore) && sort && (find == 0 || find == finds::kCurrentFind)) fromCurrent = true;
    // 4. The current find: its conditions stay, the records already found
    // are the base.
    if (find == finds::kCurrentFind) {
        fromCurrent = sort != nullptr;
        find = current ? current->findIndex : 0;
        record = find ? finds::FindAt(run.doc, static_cast<uint16_t>(find)) : nullptr;
        if (!sort && current && current->sort) sort = current->sort;
    }
    if (fromCurrent && stale && (find == 0 || find == finds::kCurrentFind) && current->mainTable == run.main) {
        find = current->findIndex;
        record = find ? finds::FindAt(run.doc, static_cast<uint16_t>(find)) : nullptr;
    }
    if (fromCurrent && !run.base) fromCurrent = false;
    run.fromCurrent = fromCurrent;

    // 5. The sort: the find's own when none is given; special keys must
    // lie in the main table.
    if (record && !sort) sort = record->sort;
    if (record && !record->engineFind && !record->specialKeys && !record->topKey && current) {
        find = current->findIndex;
        record = find ? finds::FindAt(run.doc, static_cast<uint16_t>(find)) : nullptr;
        run.fromCurrent = !(stale && current->mainTable == run.main);
    }
    for (ExpressionList* keys : {record ? record->specialKeys : nullptr, record ? record->topKey : nullptr}) {
        const uint16_t t = KeysTable(run.doc, keys, run.main);
        if (t != run.main) {
            if (!(flags & kRunQuiet)) Report(run, kKeysOutsideMain, t);
            return kKeysOutsideMain;
        }
    }

    // 6. The run list: the engine find list of the find, then the sort.
    FindRunEntry* head = nullptr;
    FindRunEntry* tail = nullptr;
    viewbind::FindListEntry* chain = nullptr;
    if (record && record->engineFind && !run.fromCurrent) {
        int reuse = 0, resultFlag = 0;
        chain = viewbind::FindBuildEngineList(find, nullptr, &reuse, &resultFlag, 0);
        if (!chain) {
            if (!(flags & kRunQuiet)) Report(run, kRunFailed, 0);
            return kRunFailed;
        }
    }
    bool unsupported = false;
    for (viewbind::FindListEntry* c = chain; c; c = c->next) {
        if (!c->engineFind || c->expression) unsupported = true;   // filters of parts: not run here yet
        FindEntryNew(run.doc, run.main, run.main, c->engineFind, nullptr, &head, &tail);
        tail->summaryConditions = TestsSummaries(run.doc, c->engineFind);
        c->engineFind = nullptr;
    }
    if (chain) viewbind::FindListFree(chain);
    if (unsupported) {
        FindRunListFree(head);
        if (!(flags & kRunQuiet)) Report(run, kRunFailed, 0);
        return kRunFailed;
    }
    if (run.fromCurrent && record && record->engineFind && !head)
        FindEntryNew(run.doc, run.main, run.main, nullptr, nullptr, &head, &tail);
    const bool special = record && ((record->specialKind != finds::kSpecialNone && record->specialKeys) ||
                                    (record->topType != finds::kTopNone && record->topKey));
    if (!head && !sort && !special && !(flags & kRunWholeTable)) {
        // All records without a sort: the view shows the table itself.
        TblRecountMain();
        return 0;
    }
    if (!head) FindEntryNew(run.doc, run.main, run.main, nullptr, nullptr, &head, &tail);
    // A special key naming summary fields: the records are found first, in
    // the order of the sort, and a stage of their own ranks them by the
    // figures computed over them.
    const bool topKey = record && record->topType != finds::kTopNone && record->topKey;
    if (special && !SummaryKeyFields(run.doc, topKey ? record->topKey : record->specialKeys).empty()) {
        // The figures follow the records by their ids: a table whose
        // records have none cannot be ranked by them.
        if (rows::RecordIdSize(run.table) == 0) {
            FindRunListFree(head);
            if (!(flags & kRunQuiet)) Report(run, kKeysOutsideMain, kTableCalculated);
            return kKeysOutsideMain;
        }
        if (sort && viewbind::ListAppendAll(&tail->sortKeys, sort) != 0) {
            FindRunListFree(head);
            return kOutOfMemory;
        }
        if (tail->sortKeys) tail->keySize = static_cast<uint16_t>(exprSizeS(tail->sortKeys));
        FindEntryNew(run.doc, run.main, run.main, nullptr, nullptr, &head, &tail);
        tail->summaryKeys = true;
    }
    // A special find sorts on its key first, then on the sort.
    if (special && SetSpecialKeys(run.doc, record, tail) != 0) {
        FindRunListFree(head);
        return kOutOfMemory;
    }
    if (sort && viewbind::ListAppendAll(&tail->sortKeys, sort) != 0) {
        FindRunListFree(head);
        return kOutOfMemory;
    }
    if (tail->sortKeys) tail->keySize = static_cast<uint16_t>(exprSizeS(tail->sortKeys));
    // A sort of the records found in a view with summary maps re-reads them
    // as a summary stage (figures over the whole set do not depend on the
    // order).
    if (run.fromCurrent && run.base && SumHasRunGroups(run.state->summaryMaps) && tail->sortKeys && !special &&
        !tail->engineFind)
        tail->flags |= kRunSummaryStage | kRunReadRecords;

    // 7. The new set.
    uint32_t keySize = 0;
    for (FindRunEntry* e = head; e; e = e->next) keySize = std::max<uint32_t>(keySize, e->keySize + 1u);
    FoundSet* set = FoundSetAlloc(run.doc, keySize);
    if (!set) {
        FindRunListFree(head);
        if (!(flags & kRunQuiet)) Report(run, kOutOfMemory, 0);
        return kOutOfMemory;
    }
    set->mainTable = run.main;
    set->findIndex = static_cast<uint16_t>(find);
    if (find) finds::FindAddRef(run.doc, static_cast<uint16_t>(find));
    set->sort = CopyList(sort);
    set->layout = app::CurrentView().layoutHandle;

    // 8. The tables the set needs.
    RecordTree setAside = run.state->tree;
    run.state->tree = RecordTree{};
    FoundSetMarkTables(run.doc, set, head, nullptr, perTableFlags);

    // 9. The fill.
    app::BeginWaitCursor();
    int status = Fill(&run, head, set);
    FindRunListFree(head);
    app::EndWaitCursor();
    run.state->tree = setAside;

    if (status == 0) {
        if (!(flags & kRunKeepCurrent)) FoundSetFree(run.doc, current);
        if (!(flags & kRunKeepCurrent)) {
            FoundSetFree(run.doc, run.state->secondary);
            run.state->secondary = nullptr;
        }
        RecordTreeClear(&run.state->tree);
        if (!run.fromCurrent) {
            // Made again from the tables in place: the set is no longer stale.
            run.state->flags &= static_cast<uint16_t>(~(kStateEditOutside | kStateRefresh));
            PreviousLayoutFree(run.state);
        }
        run.state->flags |= kStateRunMade;
        run.state->appliedFind = static_cast<uint16_t>(find);
        ViewDataStateSetFoundSet(run.state, set);
        finds::Services().RefillFindCombo();
    } else {
        FoundSetFree(run.doc, set);
        ViewResetRowCaches(run.state);
        if (status != kNothingFound && status != kStopped && !(flags & kRunQuiet)) Report(run, status, 0);
    }
    // A close that arrived while the fill ran takes effect now.
    if (run.state->closeDeferred) ViewDataStateRelease(run.state->view);
    return status;
}

int FindPerformCurrent(int find) {
    finds::FindServices& s = finds::Services();
    finds::FindView v;
    const bool haveView = s.CurrentView(&v);
    const bool wasFindMode = haveView && v.findMode;
    DocumentRecord* doc = haveView ? v.doc : nullptr;
    if (!doc) return 1;
    if (find == 0) {
        find = v.findModeFind ? *v.findModeFind : 0;
        if (!find || !finds::FindHasContent(finds::FindAt(doc, static_cast<uint16_t>(find)))) {
            s.SetFindMode(false);
            if (v.findModeFind) *v.findModeFind = 0;
            return 1;
        }
    }
    s.SetFindMode(false);
    finds::FindAddRef(doc, static_cast<uint16_t>(find));
    const int status = s.FindRunForView(find, 0, 0);
    bool done = false;
    if (status == 0 || status == kStopped) {
        finds::FindRelease(doc, static_cast<uint16_t>(find));
        if (v.findModeFind) *v.findModeFind = 0;
        done = true;
    } else if (status == kNothingFound) {
        if (wasFindMode) s.SetFindMode(true);
        const int answer = s.ShowMessage(kNothingFound, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr);
        if (answer == IDNO) {
            s.SetFindMode(false);
            finds::FindRelease(doc, static_cast<uint16_t>(find));
            if (v.findModeFind) *v.findModeFind = 0;
            done = true;
        }
    }
    if (!done) {
        // The reference taken above goes without clearing the find.
        if (finds::FindRecord* r = finds::FindAt(doc, static_cast<uint16_t>(find)); r && r->refCount) --r->refCount;
        if (wasFindMode) s.SetFindMode(true);
    }
    s.QueueMenuRefresh();
    return done ? 1 : 0;
}

int ViewOpenFoundSet() {
    ViewDataState* s = CurrentDataState();
    if (!s) return 0;
    // The summary groups of the layout shown: made before its find runs, so
    // that a run re-sorting the found records carries their runs along.
    SumFollowViewLayout(s);
    int status = 0;
    // A view shown in summary order runs its find in that order when its
    // found set has no order of its own.
    ExpressionList* keys = nullptr;
    if (!s->foundSet || !s->foundSet->sort) {
        sorts::SortView view;
        if (sorts::Services().CurrentView(&view) && !view.findMode && view.summaryOrderKeys)
            keys = CopyList(view.summaryOrderKeys);
    }
    if (keys) {
        if (s->previous && s->previous->findIndex) status = FoundSetRerunSaved(keys);
        else if (!(s->flags & kStateOpenInFill))
            status = FindRunForView(s->foundSet ? s->foundSet->findIndex : 0, keys,
                                    (s->flags & kStateRefresh) ? kRunRestore : 0, nullptr);
        exprDelS(keys);
    } else if (s->previous && s->previous->findIndex) {
        status = FoundSetRerunSaved(nullptr);
    } else if ((s->flags & (kStateRunOnOpen | kStateRefresh)) && !(s->flags & kStateOpenInFill) && s->foundSet) {
        status = FindRunForView(s->foundSet->findIndex, s->foundSet->sort, kRunRestore, nullptr);
    }
    s->flags &= static_cast<uint16_t>(~(kStateRunOnOpen | kStateRefresh));
    // Summaries count the records of a found set: a view showing the whole
    // table gets one holding every record (an empty table keeps none).
    if (!s->foundSet && s->summaryMaps && !s->summaryMaps->maps.empty() && !(s->flags & kStateOpenInFill)) {
        const int made = FindRunForView(0, nullptr, kRunWholeTable | kRunQuiet, nullptr);
        if (made != 0 && made != kNothingFound && status == 0) status = made;
    }
    // The tables the summary maps count keep their record caches.
    if (s->summaryMaps && s->foundSet) {
        const uint16_t detail = s->detailTable ? s->detailTable : s->mainTable;
        if (const int prepared = FoundSetPrepareSummaryCaches(s->foundSet, s->summaryMaps, detail); prepared && !status)
            status = prepared;
    }
    s->summaryCount = 1;
    for (auto& p : s->summaryPositions) p[0] = p[1] = -1;
    ViewResetRowCaches(s);
    return status;
}

int FoundSetRerunSaved(const ExpressionList* sort) {
    ViewDataState* s = CurrentDataState();
    if (!s) return kRunFailed;
    // The state takes the current found set and applied find; it stays out
    // of the data state while its find runs (a run of the view's own drops
    // the state it finds there).
    PreviousLayoutState* p = s->previous;
    if (!p) {
        p = new PreviousLayoutState;
        p->kind = kPreviousRerunSort;
    }
    s->previous = nullptr;
    if (!p->foundSet) {
        p->foundSet = s->foundSet;
        p->appliedFind = s->appliedFind;
    }
    // Records the engine read ahead, or those of a table the engine serves
    // through a cache of its source, may have changed since.
    if (FoundSetMayBeStale(s->doc, p->foundSet, s->mainTable)) p->flags |= kPreviousTablesChanged;
    const uint16_t find = p->findIndex ? p->findIndex : (p->foundSet ? p->foundSet->findIndex : 0);
    const int flags = p->kind == kPreviousRerun ? kRunKeepCurrent : (kRunKeepCurrent | kRunFromCurrent);
    const int status = FindRunForView(find, sort, flags | kRunQuiet, nullptr);
    if (p->findIndex && s->doc) finds::FindRelease(s->doc, p->findIndex);
    p->findIndex = 0;
    p->layout = app::CurrentView().layoutHandle;
    if (status == 0) {
        s->previous = p;
        s->appliedFind = finds::kCurrentFind;
        finds::Services().RefillFindCombo();
        return 0;
    }
    // The view is left without found set.
    if (s->foundSet == p->foundSet) ViewDataStateSetFoundSet(s, nullptr);
    s->previous = p;
    PreviousLayoutFree(s);
    finds::FindServices& fs = finds::Services();
    if (status == kNothingFound) fs.ShowMessage(33021, MB_ICONHAND, nullptr);
    else if (status != kStopped) fs.ShowMessage(55686, MB_ICONHAND, nullptr);
    fs.PostEscape();
    return status;
}

}  // namespace foundsets
