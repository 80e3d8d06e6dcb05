// Push-down of finds and the driver-side results they make.
#include "find/find_pushdown.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/engine_internal.h"
#include "core/record_buffer_layout.h"
#include "find/find_document.h"
#include "find/find_in_hand.h"
#include "find/find_index_cursor.h"
#include "find/find_token.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

// Hands a find, its sort order, grouping and summaries to a table driver that takes queries, and
// reads back what the driver finds. PushDown and QueryResult end in IndexEntriesResult, which
// hides a DriverResult in the state bytes of the FindResult; PushDownMore then draws batches from
// it until an empty one, and PushDownFree ends it. Batches come as whole record images, as grouped
// entries or as plain index entries, and each goes through the caller's callback and into the sort
// file if there is one. The driver's index is deleted with the result when the result owns it, and
// by the creating function when setting up fails.
constexpr uint32_t kBatchBytes = 65534;

// The state of a driver-side result, kept behind the result's state bytes.
struct DriverResult {
    TableHandle* table = nullptr;
    int32_t index = 0;
    bool ownsIndex = true;      // the query's index ends with the result
    uint32_t entrySize = 0;     // record id + sort key
    uint32_t idSize = 0;
    IndexCursor cursor;
    std::vector<bool> filter;   // by record number: the entries delivered (empty: all)
    // Borrowed from the caller: it has to outlive the result, and PushDownFree does not free it.
    const ExpressionList* keyList = nullptr;
    std::vector<uint8_t> batch;
    std::unique_ptr<RecordBatch> records;   // for a caller's callback (null: ids alone)
    std::vector<uint32_t> ids;              // of the entries a batch delivers
};

// Returns a reference to the pointer kept in the state bytes, so assigning to it is how a result
// gains or loses its state. The assertion makes sure the pointer fits.
DriverResult*& StateOf(FindResult* r) {
    static_assert(sizeof(DriverResult*) <= kResultStateSize);
    return *reinterpret_cast<DriverResult**>(r->state);
}


}  // namespace

std::vector<bool> IdBitmap(const std::vector<uint32_t>& ids) {
    std::vector<bool> bits;
    for (const uint32_t id : ids) {
        // Grows at least twofold, so rising ids do not resize each time: id 5 gives 6 bits, id 6
        // then gives 12. The size can thus exceed the highest id, and a reader has to check an id
        // against it first.
        if (id >= bits.size()) bits.resize(std::max<size_t>(id + 1, 2 * bits.size()), false);
        bits[id] = true;
    }
    return bits;
}

namespace {

// The driver's field-to-table question: the handle that owns a field and its number there.
int FieldToTable(uint32_t fieldId, TableHandle** table, uint32_t* field, void* user) {
    const auto* doc = static_cast<const DocumentRecord*>(user);
    *table = nullptr;
    const uint16_t t = FieldIdTable(fieldId);
    // These tables have no driver behind them: the answer is success with a null table, unlike a
    // closed table or unknown field, which is an error.
    if (t == kTableUnused || t == kTableVariable || t == kTableCalculated || t == kTablePlacedCalc) return 0;
    const TableRecord* record = TableById(doc, t);
    const FieldRecord* f = FieldById(doc, fieldId);
    if (!TableIsOpen(record) || !f) return kEngineNotFound;
    TableHandle* h = record->engineTable;
    // The handle may name another one to be used in queries; without such a name the table's own
    // handle is the answer.
    SlotWord named = 0;
    if (XGetTableProperty(h, 2, reinterpret_cast<SlotWord>(&named)) == 0 && named) h = reinterpret_cast<TableHandle*>(named);
    *table = h;
    *field = f->engineFieldNumber;
    return 0;
}

// A value of the table's record for a key list whose field ids are the
// table's engine field numbers.
struct ImageFields {
    TableHandle* table;
    RecordBuffer* record;
};

int ImageField(uint32_t field, void* destination, uint32_t* blank, void* user) {
    const auto* f = static_cast<const ImageFields*>(user);
    // Numbers here are the driver's own, counted from 0, so fieldCount itself is already out of
    // range.
    if (field >= f->table->fieldCount) return 1;
    const FieldDescriptor& d = f->table->fields[field];
    const void* value = DataBuffGetValuePtr(&d, f->record);
    void* target = *static_cast<void**>(destination);
    *blank = value ? 0 : 1;
    if (d.valueType == kValueText) {
        const char* text = value ? static_cast<const char*>(value) : "";
        // Text is cut to the declared length and then terminated, so the target needs one byte
        // more than that length. A missing value becomes an empty string.
        const size_t n = std::min(std::strlen(text), static_cast<size_t>(d.declaredLength));
        std::memcpy(target, text, n);
        // A missing value of another type leaves the target as it was; the blank mark alone tells
        // of it.
        static_cast<char*>(target)[n] = '\0';
    } else if (value) {
        std::memcpy(target, value, XFieldSize(&d));
    }
    return 0;
}

// Grouped entries into the caller's buffer, each also through the record
// callback into the sort file.
int GroupedEntries(FindResult* result, DriverResult& s, FindRecordFn recordFn, void* context, int32_t* wanted,
                   uint32_t bufferSize, void* buffer) {
    // Bounded by the buffer as well as by the request: 1000 bytes hold 41 entries of 24 bytes.
    // *wanted is then zeroed, so an early return reports no entries.
    int32_t count = std::min<int32_t>(*wanted, static_cast<int32_t>(bufferSize / s.entrySize));
    *wanted = 0;
    if (count <= 0) return 0;
    auto* entries = static_cast<uint8_t*>(buffer);
    if (const int r = s.cursor.Next(&count, entries); r != 0) return r;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + static_cast<size_t>(i) * s.entrySize;
        // The callback may point `entry` at other bytes; those go into the sort file, while the
        // caller's buffer keeps the driver's entry.
        const void* entry = e;
        if (recordFn)
            if (const int rc = recordFn(e, &entry, context); rc != 0) return rc;
        if (result->sortHandle) {
            uint32_t total = 0;
            if (const int rc = AppendSort(result->sortHandle, entry, &total); rc != 0) return rc;
        }
    }
    *wanted = count;
    return count == 0 ? kFindMoreDone : 0;
}

// Record images of the result into the caller's buffer; the last one's id
// and key are where the next batch, of images or of entries, goes on.
int RecordImages(FindResult* result, DriverResult& s, FindRecordFn recordFn, void* context, int32_t* wanted,
                 uint32_t bufferSize, uint8_t* buffer) {
    IndexCursor& c = s.cursor;
    int32_t count = *wanted;
    int r;
    // The first batch starts at the beginning of the index. Later ones go on behind the last
    // entry, which the driver finds again by its sort key and record id, so lastEntry must hold
    // both.
    if (c.first) {
        r = XSearch(s.table, static_cast<SlotWord>(s.index), 0, c.mode, reinterpret_cast<SlotWord>(&count), bufferSize,
                    reinterpret_cast<SlotWord>(buffer));
        c.first = false;
    } else {
        uint32_t lastRecord = 0;
        // The record number passed on has 32 bits; a shorter id fills its first bytes and leaves
        // the rest zero.
        std::memcpy(&lastRecord, c.lastEntry.data(), std::min<uint32_t>(4, s.idSize));
        r = XSearchNext(s.table, static_cast<SlotWord>(s.index), 0, reinterpret_cast<SlotWord>(c.lastEntry.data() + s.idSize),
                        reinterpret_cast<SlotWord>(&lastRecord), c.mode, reinterpret_cast<SlotWord>(&count), bufferSize,
                        reinterpret_cast<SlotWord>(buffer));
    }
    // Running past the last record is an empty batch here, not an error.
    if (r == kEngineNotFound) count = 0;
    else if (r != 0) return r;
    *wanted = count;
    uint8_t* image = buffer;
    for (int32_t i = 0; i < count; ++i) {
        // The record's id begins one byte behind the status offset of its image.
        const uint8_t* id = image + StatusOffset(s.table->fieldCount) + 1;
        const void* entry = id;
        if (recordFn) {
            // Stands for the time of the callback, pairing the id with the image that was just
            // read.
            RecordInHand inHand(id, reinterpret_cast<const RecordBuffer*>(image));
            if (const int rc = recordFn(id, &entry, context); rc != 0) return rc;
        }
        if (result->sortHandle) {
            uint32_t total = 0;
            if (const int rc = AppendSort(result->sortHandle, entry, &total); rc != 0) return rc;
        }
        // Images vary in length, so each one tells where the next begins. No step is taken after
        // the last, which leaves `image` on the record needed below.
        if (i + 1 < count) image += BufferUsed(image);
    }
    if (count == 0) return kFindMoreDone;
    // Rebuilds the entry an index read would have given: with 4-byte ids and 12-byte entries, the
    // id goes to bytes 0 to 3 and the key computed from the image to bytes 4 to 11. Without a key
    // list there is no key part, as PushDownMore checks before coming here.
    c.lastEntry.assign(s.entrySize, 0);
    std::memcpy(c.lastEntry.data(), image + StatusOffset(s.table->fieldCount) + 1, s.idSize);
    if (s.keyList) {
        ImageFields fields{s.table, reinterpret_cast<RecordBuffer*>(image)};
        uint8_t* key = nullptr;
        if (exprEvalS(s.keyList, ImageField, &fields, &key) != 0 || !key) return kEngineGeneralFailure;
        std::memcpy(c.lastEntry.data() + s.idSize, key, s.entrySize - s.idSize);
    }
    return 0;
}

}  // namespace

// Tells two refusals apart from driver errors: kNoPushDown when the table is not open, its driver
// takes no queries or the formula cannot be prepared, and kNotTranslated when the find cannot be
// put into condition text. In both cases no index has been created yet.
int PushDown(const PushDownRequest& request, FindResult* result, uint32_t entrySize, uint32_t* sortHandle) {
    const TableRecord* t = TableById(request.doc, request.table);
    if (!TableIsOpen(t)) return kNoPushDown;
    TableHandle* h = t->engineTable;
    SlotWord takes = 0;
    if (XGetTableProperty(h, kTablePropertyExtendedQueries, reinterpret_cast<SlotWord>(&takes)) != 0 || !takes)
        return kNoPushDown;
    ExpressionList* conditions = nullptr;
    // A compiled formula takes precedence over a find; with neither, the query has no conditions
    // and covers the table.
    if (request.formula) {
        uint32_t type = kValueBoolean, size = 2;
        if (exprType(request.formula, &type, &size) != 0 || exprCreateS(&conditions) != 0) return kNoPushDown;
        if (exprAddS(request.formula, request.formulaSize, type, size, 1, &conditions) != 0) {
            exprDelS(conditions);
            return kNoPushDown;
        }
    } else if (request.find) {
        std::string text;
        if (!request.first ||
            !ChainsAsText(request.find, PartNumber(request.find, request.first), request.table, true, request.doc,
                          &text))
            return kNotTranslated;
        conditions = CompileConditionText(text, request.doc, request.table);
        if (!conditions) return kNotTranslated;
    }
    int32_t index = 0;
    int r = XExtCreate(h, reinterpret_cast<SlotWord>(request.sortList), reinterpret_cast<SlotWord>(&index),
                       reinterpret_cast<SlotWord>(&FieldToTable), reinterpret_cast<SlotWord>(request.doc));
    if (r == 0 && conditions) r = XExtAddExpr(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(conditions));
    // The list was made here and is deleted whether or not the driver accepted it.
    if (conditions) exprDelS(conditions);
    // Grouping and summaries are the driver's alone.
    const SlotWord callback = reinterpret_cast<SlotWord>(&FieldToTable);
    const SlotWord user = reinterpret_cast<SlotWord>(request.doc);
    // From here on each step runs only if the ones before succeeded, so the first error is the one
    // returned.
    if (r == 0 && request.groupList)
        r = XExtAddGroupBy(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(request.groupList), callback, user);
    if (r == 0 && request.summaryList)
        r = XExtAddSummary(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(request.summaryList), callback,
                           user);
    const bool grouped = request.groupList || request.summaryList;
    // A count the driver cannot give is no reason to fail; -1 marks it as unknown. Grouped results
    // are not counted at all.
    int32_t count = -1;
    if (r == 0 && !grouped &&
        XSearchCount(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(&count), kSearchOrderedEntries) != 0)
        count = -1;
    if (r == 0) {
        const uint32_t keySize = request.sortList ? exprSizeS(request.sortList) : 0;
        const int mode = grouped ? kSearchGroupedEntries : kSearchOrderedEntries;
        // The `true` hands the index to the result, which deletes it in PushDownFree.
        IndexEntries entries{h, index, mode, true, keySize, count};
        entries.wholeRecords = request.wholeRecords;
        r = IndexEntriesResult(entries, result, entrySize, sortHandle);
    }
    if (r != 0) {
        // No result has taken the index over on this path, so it is deleted here; 0 means that
        // none was created.
        if (index) XDeleteIndex(h, static_cast<SlotWord>(index));
        return r;
    }
    return 0;
}

bool TakesQueries(TableHandle* h) {
    SlotWord takes = 0;
    return XGetTableProperty(h, kTablePropertyExtendedQueries, reinterpret_cast<SlotWord>(&takes)) == 0 && takes;
}

TableHandle* QueryName(TableHandle* h) {
    SlotWord named = 0;
    // The same question FieldToTable asks, so a query and its fields are put to the same handle.
    if (XGetTableProperty(h, 2, reinterpret_cast<SlotWord>(&named)) == 0 && named)
        return reinterpret_cast<TableHandle*>(named);
    return h;
}

int CreateQuery(TableHandle* h, const ExpressionList* sortList, const DocumentRecord* doc, int32_t* index) {
    *index = 0;
    // The new index belongs to the caller, who passes it to QueryResult or deletes it.
    return XExtCreate(h, reinterpret_cast<SlotWord>(sortList), reinterpret_cast<SlotWord>(index),
                      reinterpret_cast<SlotWord>(&FieldToTable), reinterpret_cast<SlotWord>(doc));
}

// Takes the index over in either case: on success the result deletes it when freed, on failure it
// is deleted before returning.
int QueryResult(TableHandle* h, int32_t index, const ExpressionList* sortList, bool wholeRecords, FindResult* result,
                uint32_t entrySize, uint32_t* sortHandle) {
    int32_t count = -1;
    if (XSearchCount(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(&count), kSearchOrderedEntries) != 0)
        count = -1;
    IndexEntries entries{h, index, kSearchOrderedEntries, true, sortList ? exprSizeS(sortList) : 0, count};
    entries.wholeRecords = wholeRecords;
    const int r = IndexEntriesResult(entries, result, entrySize, sortHandle);
    if (r != 0) XDeleteIndex(h, static_cast<SlotWord>(index));
    return r;
}

// Creates a query holding the find's conditions, ordered by the key list, and leaves the index to
// the caller. After a failure *index is 0, so there is nothing to delete.
int KeyQuery(const DocumentRecord* doc, uint16_t table, EngineFind* f, uint32_t first, const ExpressionList* keyList,
             int32_t* index) {
    *index = 0;
    const TableRecord* t = TableById(doc, table);
    if (!TableIsOpen(t)) return kNoPushDown;
    TableHandle* h = t->engineTable;
    SlotWord takes = 0;
    if (XGetTableProperty(h, kTablePropertyExtendedQueries, reinterpret_cast<SlotWord>(&takes)) != 0 || !takes)
        return kNoPushDown;
    std::string text;
    if (!ChainsAsText(f, first, table, false, doc, &text)) return kNotTranslated;
    ExpressionList* conditions = CompileConditionText(text, doc, table);
    if (!conditions) return kNotTranslated;
    int r = XExtCreate(h, reinterpret_cast<SlotWord>(keyList), reinterpret_cast<SlotWord>(index),
                       reinterpret_cast<SlotWord>(&FieldToTable), reinterpret_cast<SlotWord>(doc));
    if (r == 0) r = XExtAddExpr(h, static_cast<SlotWord>(*index), reinterpret_cast<SlotWord>(conditions));
    exprDelS(conditions);
    // The index may exist although adding the conditions failed, so both are checked.
    if (r != 0 && *index) {
        XDeleteIndex(h, static_cast<SlotWord>(*index));
        *index = 0;
    }
    return r;
}

// Makes the state behind a result from an index that already exists. `result` is written at the
// very end, so a failure leaves it untouched, and the index stays with the caller then.
int IndexEntriesResult(const IndexEntries& source, FindResult* result, uint32_t entrySize, uint32_t* sortHandle) {
    auto* state = new (std::nothrow) DriverResult;
    if (!state) return kEngineOutOfMemory;
    // Opens a sort without entries; PushDownMore appends them batch by batch as they are
    // delivered.
    if (sortHandle)
        if (const int r = NoSort(EmptySortSource, nullptr, 0, 0, entrySize, sortHandle); r != 0) {
            delete state;
            return r;
        }
    state->table = source.table;
    state->index = source.index;
    state->ownsIndex = source.ownsIndex;
    if (source.filter) state->filter = IdBitmap(*source.filter);
    state->keyList = source.keyList;
    state->idSize = source.table->recordIdSize;
    // An entry is the record id followed by the sort key: a 4-byte id and a 20-byte key make 24
    // bytes.
    state->entrySize = source.table->recordIdSize + source.keySize;
    state->cursor = IndexCursor(source.table, source.index, source.mode, state->idSize, state->entrySize);
    // Reading ahead works with 32-bit record numbers, and grouped entries do not stand for single
    // records, so both other cases go without it.
    if (source.wholeRecords && state->idSize == 4 && source.mode != kSearchGroupedEntries)
        state->records = std::make_unique<RecordBatch>(source.table);
    StateOf(result) = state;
    result->kind = kResultDriver;
    result->count = source.count;
    result->sortHandle = sortHandle ? *sortHandle : 0;
    return 0;
}

// Delivers one batch by one of three ways. A caller with a buffer gets grouped entries or whole
// record images; otherwise the index entries are read into the result's own batch and go to the
// callback and sort file. Returns 0 while there may be more and kFindMoreDone at the end, also for
// a result already freed.
int PushDownMore(FindResult* result, FindRecordFn recordFn, void* context, int32_t* wanted, uint32_t bufferSize,
                 void* buffer) {
    DriverResult* s = StateOf(result);
    if (!s) return kFindMoreDone;
    const uint32_t keySize = s->entrySize - s->idSize;
    const bool grouped = s->cursor.mode == kSearchGroupedEntries;
    if (grouped && wanted && buffer) return GroupedEntries(result, *s, recordFn, context, wanted, bufferSize, buffer);
    // Images bypass the filter and carry no sort key, so this way needs an empty filter and either
    // a key list to compute the key or no key at all.
    if (!grouped && wanted && *wanted > 0 && buffer && s->filter.empty() && (s->keyList || keySize == 0))
        return RecordImages(result, *s, recordFn, context, wanted, bufferSize, static_cast<uint8_t*>(buffer));
    // Allocated once, with room for at least one entry even if that is larger than a batch. With
    // 24-byte entries, 65534 bytes hold 2730.
    if (s->batch.empty()) s->batch.resize(std::max<uint32_t>(kBatchBytes, s->entrySize));
    const int32_t capacity = static_cast<int32_t>(s->batch.size() / s->entrySize);
    // The index entries, then their records read by the callback id by id
    // (the record of a key wider than a record number is not read ahead).
    std::optional<TableReadHold> hold;
    if (recordFn) hold.emplace(s->table);
    // A batch whose every entry the filter drops is followed by the next at once.
    for (;;) {
        int32_t count = capacity;
        if (const int r = s->cursor.Next(&count, s->batch.data()); r != 0) return r;
        int32_t delivered = 0;
        // The records of the entries delivered, read ahead for the callback.
        size_t readTo = 0;
        if (s->records) {
            s->ids.clear();
            for (int32_t i = 0; i < count; ++i) {
                uint32_t id = 0;
                std::memcpy(&id, s->batch.data() + static_cast<size_t>(i) * s->entrySize, 4);
                // The same test as in the loop below, so ids[n] is the record of the n-th entry
                // delivered.
                if (s->filter.empty() || (id < s->filter.size() && s->filter[id])) s->ids.push_back(id);
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* e = s->batch.data() + static_cast<size_t>(i) * s->entrySize;
            if (!s->filter.empty()) {
                uint32_t id = 0;
                std::memcpy(&id, e, std::min<uint32_t>(4, s->idSize));
                if (id >= s->filter.size() || !s->filter[id]) continue;
            }
            const RecordBuffer* held = nullptr;
            if (s->records) {
                const size_t n = static_cast<size_t>(delivered);
                // Read tells how many records it took in. If it takes 40 of 100, readTo is 40, and
                // the next read starts when the 41st entry comes up.
                if (n >= readTo) readTo = n + s->records->Read(&s->ids[n], s->ids.size() - n);
                uint32_t id = 0;
                std::memcpy(&id, e, 4);
                held = s->records->Take(id);
            }
            // Counted before the callback can leave the entry out; otherwise the position in ids
            // would fall behind the entries.
            ++delivered;
            const void* entry = e;
            if (recordFn) {
                RecordInHand inHand(e, held);
                if (const int rc = recordFn(e, &entry, context); rc != 0) {
                    // An entry left out is reported to the result and kept from the sort file, and
                    // the batch goes on. Any other nonzero code ends the call.
                    if (rc != kFindLeaveOut) return rc;
                    LeftOut(result);
                    continue;
                }
            }
            if (result->sortHandle) {
                uint32_t total = 0;
                if (const int rc = AppendSort(result->sortHandle, entry, &total); rc != 0) return rc;
            }
        }
        // A driver may hand over fewer entries than asked before its last
        // (a cache in front of a source fills a few records at a time): only
        // an empty batch ends the result.
        if (count == 0) return kFindMoreDone;
        // Entries came but the filter dropped them: returning 0 would hand the caller an empty
        // batch, so the next one is read.
        if (delivered > 0) return 0;
    }
}

int PushDownCount(FindResult* result) {
    DriverResult* s = StateOf(result);
    // Grouped and freed results keep the count they have and report success.
    if (!s || s->cursor.mode != kSearchOrderedEntries) return 0;
    int32_t count = -1;
    const int r = XSearchCount(s->table, static_cast<SlotWord>(s->index), reinterpret_cast<SlotWord>(&count),
                               kSearchOrderedEntries);
    if (r == 0) result->count = count;
    return r;
}

void PushDownFree(FindResult* result) {
    // A reference to the stored pointer, so clearing it below marks the result itself as ended: a
    // second call does nothing.
    DriverResult*& s = StateOf(result);
    if (!s) return;
    // Done before the state is deleted, as the table and index number are read from it.
    if (s->index && s->ownsIndex) XDeleteIndex(s->table, static_cast<SlotWord>(s->index));
    delete s;
    s = nullptr;
}

}  // namespace qengine::find
