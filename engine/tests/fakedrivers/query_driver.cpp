// A fake data source that runs queries itself: every table holds the same
// generated rows (NAME "Q001".., AMOUNT), answers table property 12 and
// evaluates the condition formula of an extended query with the expression
// library. Query results are read as ordered entries (record number, no key)
// or, with search kind 17, each followed by the value of the key list the
// query was made with. A grouped query keeps the first row of each value of
// its group list and is read with search kind 20.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "driver_interface.h"
#include "expr_types.h"
#include "platform/version_stamp.h"
#include "vlmrexpr.h"

VELLOMAR_VERSION_STAMP(9, 5, 0, 7);

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Rows are numbered from 1 to kRows, which leaves 0 free to mean the place before the first row in
// Deliver.
constexpr uint32_t kRows = 300;
constexpr SlotWord kPropertyExtendedQueries = 12;
constexpr int kOrderedEntries = 16;
constexpr int kKeyedEntries = 17;
constexpr int kGroupedEntries = 20;

// The state of one query. It has no destructor, so whoever drops it must free keys first, as
// DeleteIndex and CloseTable do; a copy would give the list two owners.
struct Query {
    std::vector<uint8_t> code;   // the condition formula (empty: every row)
    std::vector<uint32_t> rows;  // the rows found, in record order
    ExpressionList* keys = nullptr;  // own copy of the query's key list (null: none)
};

// head must stay first, because AsTable casts the engine's handle back to this type. Query ids are
// drawn from nextQuery and are not used again after a deletion.
struct QueryTable {
    TableHandle head;
    FieldDescriptor fields[2];
    std::map<int32_t, Query> queries;
    int32_t nextQuery = 1;
};

// FakeQueryCounters returns the address of created, so callers see the fields as an int array and
// depend on their order.
struct Counters {
    int created = 0;
    int deleted = 0;
    int conditions = 0;
    int groupings = 0;
    int summaries = 0;
} g_counters;

QueryTable* AsTable(TableHandle* h) { return reinterpret_cast<QueryTable*>(h); }

// Row 1 gives 37 - 20 = 17 and row 3 gives 11 - 20 = -9. The values range from -20 to 79 and
// repeat after 100 rows, so each amount occurs three times among the 300 rows.
double AmountOf(uint32_t row) { return static_cast<double>((row * 37) % 100) - 20; }

int InitDB() { return 0; }
int ExitDB(HMODULE) { return 0; }
int ExecEnd() { return 0; }

// Any name opens, since it is merely copied into the handle. The field array is part of the table
// object and is valid until CloseTable.
int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord*, HMODULE) {
    auto* t = new (std::nothrow) QueryTable{};
    if (!t) return -1000;
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", name ? name : "");
    t->head.fieldCount = 2;
    t->head.fields = t->fields;
    t->head.recordSize = 64;
    t->head.recordIdSize = 4;
    t->fields[0] = FieldDescriptor{1, 10, 0, "NAME", 0, 0, 0, 0, 0};
    t->fields[1] = FieldDescriptor{0, 8, 0, "AMOUNT", 1, 1, 0, 0, 0};
    *handleVar = &t->head;
    return 0;
}

int CloseTable(TableHandle* h) {
    // Queries that were not deleted still own their key lists, and deleting the table would not
    // free them.
    for (auto& [id, q] : AsTable(h)->queries)
        if (q.keys) exprDelS(q.keys);
    delete AsTable(h);
    return 0;
}

int RecordCount(TableHandle*, int32_t* count, SlotWord) {
    *count = kRows;
    return 0;
}

int GetTableProperty(TableHandle*, SlotWord property, SlotWord* value) {
    // Other properties are refused with -3001, and *value is left alone.
    if (property != kPropertyExtendedQueries) return -3001;
    *value = 1;
    return 0;
}

// Field values of one row for the condition formula: the field's number is
// the low word of its id less one.
int RowField(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    const uint32_t row = *static_cast<const uint32_t*>(user);
    // destination holds the address of the target buffer, so it is followed once more before
    // anything is written.
    void* target = *static_cast<void**>(destination);
    *blank = 0;
    // Field ids count from 1 in their low word: 1 is NAME, so row 7 gives Q007, and 2 is AMOUNT.
    // The 11 bytes for the name are its 10 characters and the NUL.
    switch ((fieldId & 0xFFFF) - 1) {
        case 0: std::snprintf(static_cast<char*>(target), 11, "Q%03u", row); return 0;
        case 1: {
            const double amount = AmountOf(row);
            std::memcpy(target, &amount, 8);
            return 0;
        }
        default: return 1;
    }
}

// A new query starts with all rows, and ExtAddExpr and ExtAddGroupBy then cut its row list down.
// The key list is extracted into the query's own copy, so later reads do not depend on the
// caller's list.
int ExtCreate(TableHandle* h, const ExpressionList* keys, int32_t* handle, SlotWord, SlotWord) {
    QueryTable* t = AsTable(h);
    const int32_t id = t->nextQuery++;
    Query& q = t->queries[id];
    if (keys && exprExtractS(keys, kAllTables, &q.keys, nullptr, nullptr) != 0) return -1000;
    for (uint32_t row = 1; row <= kRows; ++row) q.rows.push_back(row);
    *handle = id;
    ++g_counters.created;
    return 0;
}

// The list's first part: its code offset is the first word of the part.
int ExtAddExpr(TableHandle* h, SlotWord index, const ExpressionList* list) {
    // Tests the rows still in the query, so several conditions combine as a logical and, and
    // record order is kept. The row list is replaced after the loop, so a failed evaluation
    // returns with the old rows in place.
    QueryTable* t = AsTable(h);
    const auto q = t->queries.find(static_cast<int32_t>(index));
    if (q == t->queries.end() || !list) return -2008;
    // The offset counts from the start of the list, and the formula's length is 12 bytes into the
    // part. memcpy reads both without asking for alignment.
    const auto* bytes = reinterpret_cast<const uint8_t*>(list);
    uint32_t offset = 0, length = 0;
    std::memcpy(&offset, bytes + kListPartsOffset, 4);
    std::memcpy(&length, bytes + kListPartsOffset + 12, 4);
    q->second.code.assign(bytes + offset, bytes + offset + length);
    std::vector<uint32_t> kept;
    for (uint32_t row : q->second.rows) {
        ExprResult result{};
        uint32_t current = row;
        if (exprEval(q->second.code.data(), &result, RowField, nullptr, &current) != 0) return -1000;
        // The result is read as a 16-bit value. A blank or missing result leaves holds at 0, and
        // the row is dropped.
        int16_t holds = 0;
        if (!result.blank && result.value) std::memcpy(&holds, result.value, 2);
        if (holds) kept.push_back(row);
    }
    q->second.rows = kept;
    ++g_counters.conditions;
    return 0;
}

// Keeps the first row of each value of the group list.
int ExtAddGroupBy(TableHandle* h, SlotWord index, const ExpressionList* list, SlotWord, SlotWord) {
    // Compares whole key values byte by byte with those already seen. Grouped by AMOUNT alone, the
    // 300 rows shrink to rows 1 to 100, since row 101 repeats the 17 of row 1. As with conditions,
    // a failure leaves the old rows in place.
    QueryTable* t = AsTable(h);
    const auto q = t->queries.find(static_cast<int32_t>(index));
    if (q == t->queries.end() || !list) return -2008;
    const uint32_t keySize = exprSizeS(list);
    std::vector<std::vector<uint8_t>> seen;
    std::vector<uint32_t> kept;
    for (uint32_t row : q->second.rows) {
        uint32_t current = row;
        uint8_t* key = nullptr;
        if (exprEvalS(list, RowField, &current, &key) != 0 || !key) return -1000;
        std::vector<uint8_t> value(key, key + keySize);
        if (std::find(seen.begin(), seen.end(), value) != seen.end()) continue;
        seen.push_back(std::move(value));
        kept.push_back(row);
    }
    q->second.rows = kept;
    ++g_counters.groupings;
    return 0;
}

// Checks its arguments and counts the call; the rows of the query stay as they are.
int ExtAddSummary(TableHandle* h, SlotWord index, const ExpressionList* list, SlotWord, SlotWord) {
    QueryTable* t = AsTable(h);
    if (t->queries.find(static_cast<int32_t>(index)) == t->queries.end() || !list) return -2008;
    ++g_counters.summaries;
    return 0;
}

int SearchCount(TableHandle* h, SlotWord index, int32_t* count, SlotWord) {
    QueryTable* t = AsTable(h);
    const auto q = t->queries.find(static_cast<int32_t>(index));
    if (q == t->queries.end()) return -2008;
    *count = static_cast<int32_t>(q->second.rows.size());
    return 0;
}

// Entries of the rows after `after`: the record number, with keys also the key list's value.
int Deliver(const Query& q, uint32_t after, bool withKeys, int32_t* count, uint8_t* buffer) {
    // On entry *count is the room in buffer, in entries; on return it is the number delivered. An
    // entry takes 4 bytes, plus keySize with keys. With all rows, room for 2 and after at 0, this
    // delivers records 1 and 2, and a call with after at 2 goes on with 3.
    if (withKeys && !q.keys) return -2008;
    const uint32_t keySize = withKeys ? exprSizeS(q.keys) : 0;
    int32_t n = 0;
    for (uint32_t row : q.rows) {
        // Skipping by number works as a resume point because rows stay in ascending order.
        if (row <= after) continue;
        if (n == *count) break;
        uint8_t* entry = buffer + static_cast<size_t>(n++) * (4 + keySize);
        std::memcpy(entry, &row, 4);
        if (!withKeys) continue;
        uint32_t current = row;
        uint8_t* key = nullptr;
        // A failed evaluation returns before *count is updated, so it still holds the caller's
        // room.
        if (exprEvalS(q.keys, RowField, &current, &key) != 0 || !key) return -1000;
        std::memcpy(entry + 4, key, keySize);
    }
    *count = n;
    return 0;
}

// The search value is ignored and reading starts at the first row found. Grouped entries have the
// same form as ordered ones, the record number alone.
int SearchIdx(TableHandle* h, SlotWord index, const void*, SlotWord mode, int32_t* count, uint8_t* buffer) {
    QueryTable* t = AsTable(h);
    const auto q = t->queries.find(static_cast<int32_t>(index));
    if (q == t->queries.end() || (mode != kOrderedEntries && mode != kKeyedEntries && mode != kGroupedEntries))
        return -2008;
    return Deliver(q->second, 0, mode == kKeyedEntries, count, buffer);
}

int SearchNextIdx(TableHandle* h, SlotWord index, const void*, const void*, const uint32_t* lastRecord, SlotWord mode,
                  int32_t* count, uint8_t* buffer) {
    // The caller names the last record it received, so the query keeps no read position of its own
    // and the same stretch can be read again.
    QueryTable* t = AsTable(h);
    const auto q = t->queries.find(static_cast<int32_t>(index));
    if (q == t->queries.end() || (mode != kOrderedEntries && mode != kKeyedEntries && mode != kGroupedEntries) ||
        !lastRecord)
        return -2008;
    return Deliver(q->second, *lastRecord, mode == kKeyedEntries, count, buffer);
}

int DeleteIndex(TableHandle* h, SlotWord index) {
    QueryTable* t = AsTable(h);
    const auto q = t->queries.find(static_cast<int32_t>(index));
    if (q == t->queries.end()) return -2008;
    // Freed before the erase, which would lose the last pointer to the list.
    if (q->second.keys) exprDelS(q->second.keys);
    t->queries.erase(q);
    ++g_counters.deleted;
    return 0;
}

// Compares handles, not contents: two openings of the same name count as different tables.
int IsSameTable(TableHandle* a, TableHandle* b) { return a == b ? 1 : 0; }

// The slot type does not carry the function's signature, so a caller must use the one that belongs
// to the slot.
template <typename F>
DriverSlot S(F f) {
    return reinterpret_cast<DriverSlot>(f);
}

DriverFunctionVector MakeVector() {
    // Slots not set here stay null, among them those for ReadNext and CreateTable, so rows are
    // reached through queries.
    DriverFunctionVector v{};
    v.slots[kSlotInitDB] = S(&InitDB);
    v.slots[kSlotExitDB] = S(&ExitDB);
    v.slots[kSlotExecEnd] = S(&ExecEnd);
    v.slots[kSlotOpenTable] = S(&OpenTable);
    v.slots[kSlotCloseTable] = S(&CloseTable);
    v.slots[kSlotRecordCount] = S(&RecordCount);
    v.slots[kSlotGetTableProperty] = S(&GetTableProperty);
    v.slots[kSlotExtCreate] = S(&ExtCreate);
    v.slots[kSlotExtAddExpr] = S(&ExtAddExpr);
    v.slots[kSlotExtAddGroupBy] = S(&ExtAddGroupBy);
    v.slots[kSlotExtAddSummary] = S(&ExtAddSummary);
    v.slots[kSlotSearchCount] = S(&SearchCount);
    v.slots[kSlotSearchIdx] = S(&SearchIdx);
    v.slots[kSlotSearchNextIdx] = S(&SearchNextIdx);
    v.slots[kSlotDeleteIndex] = S(&DeleteIndex);
    v.slots[kSlotIsSameTable] = S(&IsSameTable);
    v.slots[kSlotTransaction + 1] = S(&ExecEnd);
    return v;
}
const DriverFunctionVector g_vector = MakeVector();

}  // namespace

// With one type there is nothing to choose, so *number is not read: it is set to 1 whether or not
// a record is given.
FAKE_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE, const HostCallbackTable*, int, uint32_t* number,
                       const char*) {
    if (record) {
        for (TypeCapability& c : record->capabilities) c = TypeCapability{0xffff, 0xffff, 0xffff, 32, 1, 1, 0};
        record->typeCode = 231;
        std::snprintf(record->displayName, sizeof record->displayName, "Fake queries");
        std::snprintf(record->inlineExtension, sizeof record->inlineExtension, "fq");
        record->extensions = record->inlineExtension;
        record->maxFields = 100;
    }
    *number = 1;
    return 0;
}

FAKE_EXPORT const DriverFunctionVector* GetFuncVec() { return &g_vector; }
// Points at the first counter; deleted, conditions, groupings and summaries follow it in that
// order.
FAKE_EXPORT int* FakeQueryCounters() { return &g_counters.created; }
