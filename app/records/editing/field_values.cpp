// The value of one field of the current row: read from the pending edit or
// the row, written into the pending edit (never to a table).
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "calc_eval.h"
#include "commit_checks.h"
#include "editing.h"
#include "editing_internal.h"
#include "error_report.h"
#include "find_mode.h"
#include "formula_block.h"
#include "input_text.h"
#include "byte_order.h"
#include "joins.h"
#include "message_box.h"
#include "qengine.h"
#include "recalc.h"
#include "vlmrexpr.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "field_values.h"
#include "neighbours.h"
#include "schema.h"
#include "shown_memos.h"
#include "summary_values.h"
#include "validation.h"
#include "view_context.h"

namespace editing {

namespace {

constexpr uint16_t kChangeMarks = 0xC000;
constexpr uint32_t kLongValueLimit = 64u << 20;  // bytes of one long value

std::vector<uint8_t>& ValueArea() {
    static std::vector<uint8_t> area;
    return area;
}

const uint8_t* Answer(const void* value, uint32_t size) {
    std::vector<uint8_t>& a = ValueArea();
    a.assign(1 + size + 1, 0);
    if (!value) {
        a[0] = 0x80;
        return a.data();
    }
    std::memcpy(a.data() + 1, value, size);
    return a.data();
}

bool IsLongType(const FieldRecord* f) {
    const uint32_t type = f->dataType & 0xFFFF;
    return type == 4 || type == 6;
}

int Report(int code, DocumentRecord* doc, uint32_t fieldId) {
    app::ErrorReportRecord r;
    r.status = code;
    r.messageId = code;
    r.document = doc;
    r.fieldId = fieldId;
    r.tableId = FieldIdTable(fieldId);
    schema::ValidationAddReportArgs(&r);
    return app::ReportError(&r);
}

void MarkField(DocumentRecord* doc, uint16_t table, uint16_t index) {
    TableRecord* t = schema::DocGetTable(doc, table);
    if (t && index >= 1 && index <= t->fieldCount) t->fields[index - 1].optionFlags |= kChangeMarks;
}

// Keeps the snapshot row's image of the table in step with the edit record.
void ShowInSnapshotRow(EditSnapshot* s, uint16_t table, TableEdit* e) {
    if (uint8_t* image = rows::RowImageAt(s->doc, s->Rows(), table))
        std::memcpy(image, e->image.data(), e->image.size());
}

// A calculated value of the row. Values computed in a table other than the
// view's main table (calculated values of related records) are kept in the
// view's value cache until a field they depend on changes; a summary is
// taken over the related records of the main table's record.
const uint8_t* CalculatedValue(DocumentRecord* doc, FieldRecord* f, uint32_t fieldId, Row* row) {
    if (!f->formula) return nullptr;
    std::vector<uint8_t>& a = ValueArea();
    a.assign(1 + 256 + 8, 0);
    const int size = static_cast<int>(a.size());
    const uint16_t main = app::CurrentMainTable();
    const uint16_t at = records::CalcFieldTable(doc, FormulaCode(f->formula), main);
    if (schema::FormulaSummarisesRecords(f->formula)) {
        // A summary of the main table's records runs over the view's found set.
        if (at == main && row && foundsets::SumValueForView(fieldId, row, a.data(), size)) return a.data();
        if (!row || !records::CalcSummaryOverDetails(fieldId, row, main, at, a.data(), size)) a[0] = 0x80;
        return a.data();
    }
    const bool cacheable = row && at != main && at >= 1 && at <= doc->tableCount &&
                           !(f->optionFlags & joins::kFieldChangeMark) && (f->dataType & 0xFFFF) != kValueMemo &&
                           !RowLinkedTableData(at, row);
    // The record the value belongs to: none while the row has not read it.
    const auto recordOf = [&]() -> RecordId {
        const uint8_t* image = rows::RowImageAt(doc, row, at);
        if (!image || image[0] != rows::kStateLoaded) return RecordId();
        return RecordIdOf(doc->tables[at - 1], reinterpret_cast<const RecordBuffer*>(image + 1));
    };
    if (const RecordId recordId = cacheable ? recordOf() : RecordId(); IsStoredId(recordId))
        if (const std::vector<uint8_t>* hit = ValueCacheFind(at, recordId, fieldId)) {
            a = *hit;
            return a.data();
        }
    if (records::CalcEvalIntoBuffer(f->formula, row, a.data(), size) == 1 && cacheable)
        if (const RecordId recordId = recordOf(); IsStoredId(recordId))
            ValueCacheStore(at, recordId, fieldId, a.data(), static_cast<uint32_t>(a.size()));
    return a.data();
}

// A typed key of a table whose related records are being edited with changes
// of their own: asks whether to go on (the related edit is committed first).
// False when the user cancelled: nothing is stored and Escape goes to the view.
uint64_t g_storedValues = 0;

// Typed text parsed into a work buffer (the flag byte, then the value)
// that starts as the value the edit holds now; the parser's status.
int ParseIntoWork(const void* current, uint32_t currentSize, const char* text, TableRecord* t, FieldRecord* f,
                  std::vector<uint8_t>* work, int* changed) {
    work->assign(records::FldWorkBufferSize(f) + 8, 0);
    (*work)[0] = current ? 0 : 0x80;
    if (current) std::memcpy(work->data() + 1, current, std::min<size_t>(currentSize, work->size() - 1));
    return records::FldParseInputText(work->data(), text, t, f, changed);
}

bool ConfirmKeyChange(Row* row, uint32_t fieldId, bool* committed) {
    *committed = false;
    if (!KeyChangeFindRelated(row, fieldId)) return true;
    if (!AskKeyChange()) {
        if (app::CurrentView().window) PostMessageA(app::CurrentView().window, WM_CHAR, VK_ESCAPE, 0);
        return false;
    }
    uint16_t flags = 0;
    if (!RowCommit(row, &flags)) return false;
    *committed = true;
    return true;
}

}  // namespace

uint64_t StoredValueCount() { return g_storedValues; }

// --- variable fields ---
// Their values belong to the document, not to a record. While an edit is
// pending they live in the snapshot's variable entry; commit copies the
// entry over the document's current values, cancel drops it.

namespace {

// The variable entry of the pending edit; with create, the edit is begun and
// the entry filled from the document's current values on first use.
TableEdit* VariableEntry(Row* row, bool create) {
    DocumentRecord* doc = app::CurrentView().document;
    TableRecord* t = doc ? doc->variableTable : nullptr;
    if (!t || !t->currentRecord || t->recordBufferSize == 0) return nullptr;
    EditSnapshot* s = create ? EditSnapshotCreate() : EditSnapshotOf();
    if (!s || s->tables.size() <= doc->tableCount) return nullptr;
    TableEdit& e = s->tables[doc->tableCount];
    if ((e.state & kEntryFilled) || !create) return (e.state & kEntryFilled) ? &e : nullptr;
    if (!AnyFilled(s)) {
        // The first entry of the edit: the snapshot row is the row as shown.
        std::memcpy(s->row.data(), row, s->row.size());
        s->viewRow = row;
    }
    e.image.assign(1u + t->recordBufferSize, 0);
    e.image[0] = rows::kStateLoaded;
    std::memcpy(e.image.data() + 1, t->currentRecord, t->recordBufferSize);
    e.baseline.assign(e.image.begin() + 1, e.image.end());
    e.fields.assign(t->fieldCount, FieldEdit{});
    e.state = kEntryFilled;
    return &e;
}

const uint8_t* VariableValue(DocumentRecord* doc, FieldRecord* f, Row* row) {
    TableRecord* t = doc->variableTable;
    if (!t || !t->currentRecord) return nullptr;
    RecordBuffer* record = t->currentRecord;
    if (TableEdit* e = VariableEntry(row, false)) record = e->Record();
    FieldDescriptor scratch{};
    const FieldDescriptor* d = schema::FldDescriptor(t, f, &scratch);
    if (!d) return nullptr;
    const void* value = DataBuffGetValuePtr(d, record);
    return Answer(value, DataBuffValueSz(d, value));
}

// A typed value for a variable field: parsed by the field's rules, kept in
// the pending edit with its undo step. An edit begun only for a refused or
// unchanged value is dropped again.
int VariableSetText(DocumentRecord* doc, Row* row, uint32_t fieldId, const char* text) {
    TableRecord* t = doc->variableTable;
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    if (!t || !f || IsLongType(f)) return 0;
    EditSnapshot* before = EditSnapshotOf();
    const bool started = !before || !AnyFilled(before);
    TableEdit* e = VariableEntry(row, true);
    EditSnapshot* s = EditSnapshotOf();
    FieldDescriptor scratch{};
    const FieldDescriptor* d = e ? schema::FldDescriptor(t, f, &scratch) : nullptr;
    if (!s || !d) {
        if (started && s) EditSnapshotFree();
        return 0;
    }
    const void* current = DataBuffGetValuePtr(d, e->Record());
    const uint32_t currentSize = DataBuffValueSz(d, current);
    std::vector<uint8_t> work;
    int changed = 0;
    const int error = ParseIntoWork(current, currentSize, text, t, f, &work, &changed);
    if (error || !changed) {
        if (started) EditSnapshotFree();
        if (error) Report(error, doc, fieldId);
        return error ? 0 : 1;
    }
    auto undo = std::make_unique<UndoStep>();
    undo->table = kTableVariable;
    undo->fieldId = fieldId;
    undo->values.Record(fieldId, current, currentSize);
    if (DataBuffSetValue(d, e->Record(), e->Capacity(), work[0] == 0x80 ? nullptr : work.data() + 1) > e->Capacity()) {
        if (started) EditSnapshotFree();
        Report(fields::kMsgRecordNotRead, doc, fieldId);
        return 0;
    }
    e->state |= kEntryChanged;
    f->optionFlags |= kChangeMarks;
    s->undo = std::move(undo);
    ++g_storedValues;
    FormulaRecalcChanged(row);
    return 1;
}

}  // namespace

void VariableCommitValues(EditSnapshot* s) {
    TableRecord* t = s && s->doc ? s->doc->variableTable : nullptr;
    if (!t || !t->currentRecord || s->tables.size() <= s->doc->tableCount) return;
    TableEdit& e = s->tables[s->doc->tableCount];
    // A variable table rebuilt while the edit was pending no longer matches the entry.
    if ((e.state & (kEntryFilled | kEntryChanged)) != (kEntryFilled | kEntryChanged) ||
        e.Capacity() != t->recordBufferSize)
        return;
    std::memcpy(t->currentRecord, e.Record(), t->recordBufferSize);
}

int ReadRecordInto(TableRecord* t, const RecordId& id, std::vector<uint8_t>* out) {
    if (!TableIsOpen(t) || id.size() < t->engineTable->recordIdSize) return -1;
    uint32_t size = std::max(t->recordBufferSize, t->engineTable->recordSize) + 16u;
    out->assign(size, 0);
    uint32_t count = 1;
    return XReadRecord(t->engineTable, reinterpret_cast<SlotWord>(&count), IdAddress(id),
                       static_cast<SlotWord>(out->size()), reinterpret_cast<SlotWord>(out->data()), 0);
}

bool AnyFilled(const EditSnapshot* s) {
    for (const TableEdit& e : s->tables)
        if (e.state & kEntryFilled) return true;
    return false;
}

bool SameRecords(EditSnapshot* s, Row* row) {
    for (uint16_t t = 1; t <= s->doc->tableCount; ++t) {
        const TableEdit& e = s->tables[t - 1];
        if (!(e.state & kEntryFilled)) continue;
        if (RowLinkedTableData(t, row) != &s->tables[t - 1]) return false;
    }
    return true;
}

const FieldDescriptor* DescriptorOf(DocumentRecord* doc, uint32_t fieldId, FieldDescriptor* scratch) {
    TableRecord* t = schema::DocGetTable(doc, FieldIdTable(fieldId));
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    return t && f ? schema::FldDescriptor(t, f, scratch) : nullptr;
}

TableEdit* RowLinkedTableData(uint16_t table, Row* row) {
    EditSnapshot* s = EditSnapshotOf();
    DocumentRecord* doc = app::CurrentView().document;
    if (!s || !row || !doc || table == 0 || table > doc->tableCount) return nullptr;
    const uint8_t* image = rows::RowImageAt(doc, row, table);
    if (!image) return nullptr;
    TableRecord* t = doc->tables[table - 1];
    const auto shows = [&](uint16_t other) -> TableEdit* {
        TableEdit& e = s->tables[other - 1];
        if (!(e.state & kEntryFilled)) return nullptr;
        const bool rowNew = image[0] == rows::kStateNew || image[0] == rows::kStateNone;
        const bool editNew = e.image[0] == rows::kStateNew;
        if (rowNew || editNew) return rowNew && editNew && other == table ? &e : nullptr;
        const TableRecord* o = doc->tables[other - 1];
        return RecordIdOf(o, e.Record()) == RecordIdOf(t, reinterpret_cast<const RecordBuffer*>(image + 1)) ? &e
                                                                                                          : nullptr;
    };
    if (TableEdit* own = shows(table)) return own;
    const uint8_t group = AliasGroup(t);
    if (!group) return nullptr;
    for (uint16_t other = 1; other <= doc->tableCount; ++other)
        if (other != table && AliasGroup(doc->tables[other - 1]) == group)
            if (TableEdit* e = shows(other)) return e;
    return nullptr;
}

const uint8_t* RowGetFieldValue(uint32_t fieldId, Row* row) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || fieldId == kNoFieldId) return nullptr;
    const uint16_t table = FieldIdTable(fieldId);
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    if (!f) return nullptr;
    if (table == kTableCalculated || table == kTablePlacedCalc) return CalculatedValue(doc, f, fieldId, row);
    if (table == kTableVariable) return row ? VariableValue(doc, f, row) : nullptr;
    if (table == 0 || table > doc->tableCount || !row) return nullptr;
    FieldDescriptor scratch{};
    const FieldDescriptor* d = DescriptorOf(doc, fieldId, &scratch);
    if (!d) return nullptr;
    if (TableEdit* e = RowLinkedTableData(table, row)) {
        const void* value = DataBuffGetValuePtr(d, e->Record());
        return Answer(value, DataBuffValueSz(d, value));
    }
    const uint8_t* image = rows::RowImageAt(doc, row, table);
    if (!image || image[0] != rows::kStateLoaded) {
        if (!image || image[0] != rows::kStateUnread) return image ? Answer(nullptr, 0) : nullptr;
        app::Neighbour().records->RowMoveTableRecord(row, table, rows::kMoveFirst);
        image = rows::RowImageAt(doc, row, table);
        if (image[0] != rows::kStateLoaded) return nullptr;
    }
    const void* value = rows::RowFieldValue(row, fieldId);
    return Answer(value, DataBuffValueSz(d, value));
}

bool RowGetLongValue(Row* row, uint32_t fieldId, std::vector<uint8_t>* out) {
    out->clear();
    DocumentRecord* doc = app::CurrentView().document;
    const uint16_t table = FieldIdTable(fieldId), index = FieldIdIndex(fieldId);
    if (!doc || !row || table == 0 || table > doc->tableCount || index == 0) return false;
    TableRecord* t = doc->tables[table - 1];
    if (index > t->fieldCount) return false;
    std::vector<uint8_t>& value = *out;
    if (TableEdit* e = RowLinkedTableData(table, row); e && index <= e->fields.size() && e->fields[index - 1].hasValue) {
        value = e->fields[index - 1].value;
    } else {
        if (!RowGetFieldValue(fieldId, row)) return false;   // locates an unread record first
        FieldDescriptor scratch{};
        const FieldDescriptor* d = DescriptorOf(doc, fieldId, &scratch);
        uint8_t* image = rows::RowImageAt(doc, row, table);
        if (!d || !image) return false;
        if (image[0] != rows::kStateLoaded) return true;   // no record: no text
        RecordBuffer* record = reinterpret_cast<RecordBuffer*>(image + 1);
        uint8_t stamp[16] = {};
        if (DataBuffGetValuePtr(d, record) && ReadStoredMemo(t, static_cast<uint16_t>(index - 1), d, record, &value, stamp) != 0)
            return false;
        // What the user now sees of the memo: an edit of the record compares with it.
        ShownMemoRemember(doc, table, RecordIdOf(t, record), static_cast<uint16_t>(index - 1), stamp);
    }
    return true;
}

bool RowGetLongText(Row* row, uint32_t fieldId, std::string* out) {
    out->clear();
    std::vector<uint8_t> value;
    if (!RowGetLongValue(row, fieldId, &value)) return false;
    if (value.empty()) return true;   // a blank memo: nothing read
    out->assign(reinterpret_cast<const char*>(value.data()), strnlen(reinterpret_cast<const char*>(value.data()), value.size()));
    return true;
}

void RowSyncAliasTables(uint32_t fieldId, const uint8_t* image, const void* value, bool longValue) {
    EditSnapshot* s = EditSnapshotOf();
    DocumentRecord* doc = app::CurrentView().document;
    const uint16_t table = FieldIdTable(fieldId);
    if (!s || !doc || !image || image[0] == rows::kStateNone || image[0] == rows::kStateNew) return;
    TableRecord* t = schema::DocGetTable(doc, table);
    if (!t || table > doc->tableCount || !AliasGroup(t)) return;
    const RecordId id = RecordIdOf(t, reinterpret_cast<const RecordBuffer*>(image + 1));
    for (uint16_t other = AliasGroup(t); other <= doc->tableCount; ++other) {
        if (other == table || AliasGroup(doc->tables[other - 1]) != AliasGroup(t)) continue;
        TableEdit& e = s->tables[other - 1];
        const uint32_t aliasField = MakeFieldId(other, FieldIdIndex(fieldId));
        if ((e.state & kEntryFilled) && RecordIdOf(doc->tables[other - 1], e.Record()) == id) {
            if (longValue) {
                const FieldEdit& from = s->tables[table - 1].fields[FieldIdIndex(fieldId) - 1];
                e.fields[FieldIdIndex(fieldId) - 1] = from;
            } else {
                // AliasCopyFieldValue: the same field of the alias table's edit record.
                FieldDescriptor scratch{};
                if (const FieldDescriptor* d = DescriptorOf(doc, aliasField, &scratch))
                    DataBuffSetValue(d, e.Record(), e.Capacity(), value);
            }
            e.state |= kEntryChanged;
            ShowInSnapshotRow(s, other, &e);
        }
        MarkField(doc, other, FieldIdIndex(fieldId));
    }
}

int FldSetText(Row* row, uint32_t fieldId, const char* text, int* outFlags) {
    int ignored = 0;
    if (!outFlags) outFlags = &ignored;
    *outFlags = 0;
    DocumentRecord* doc = app::CurrentView().document;
    const uint16_t table = FieldIdTable(fieldId);
    if (!doc || !row || !text || fieldId == kNoFieldId) return 0;
    if (app::CurrentInFindMode()) {
        // In find mode the text is the field's condition in the current request.
        const int stored = finds::FindSetFieldCondition(row, fieldId, text);
        if (stored)
            if (FieldRecord* f = schema::FldGetById(doc, fieldId)) f->optionFlags |= 0x8000;
        return stored;
    }
    if (table == kTableVariable) return VariableSetText(doc, row, fieldId, text);
    if (table == 0 || table > doc->tableCount) return 0;
    TableRecord* t = doc->tables[table - 1];
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    if (!f) return 0;
    if (IsLongType(f)) return FldSetTextHandle(fieldId, row, text, static_cast<int32_t>(std::strlen(text) + 1));
    if (!RowLinkedTableData(table, row) && !RowPrepareFieldChange(row, fieldId)) return 0;
    EditSnapshot* s = EditSnapshotOf();
    TableEdit* e = RowLinkedTableData(table, row);
    if (!s || !e) return 0;
    FieldDescriptor scratch{};
    const FieldDescriptor* d = DescriptorOf(doc, fieldId, &scratch);
    if (!d) return 0;
    const void* current = DataBuffGetValuePtr(d, e->Record());
    const uint32_t currentSize = DataBuffValueSz(d, current);
    std::vector<uint8_t> work;
    int changed = 0;
    const int error = ParseIntoWork(current, currentSize, text, t, f, &work, &changed);
    if (error) {
        Report(error, doc, fieldId);
        return 0;
    }
    if (!changed) return 1;
    bool committed = false;
    if (!ConfirmKeyChange(row, fieldId, &committed)) return 0;
    // The related edit was committed with this one's other values: the
    // typed text starts a fresh edit.
    if (committed) return FldSetText(row, fieldId, text, outFlags);
    auto undo = std::make_unique<UndoStep>();
    undo->table = table;
    undo->fieldId = fieldId;
    undo->values.Record(fieldId, current, currentSize);
    const void* value = work[0] == 0x80 ? nullptr : work.data() + 1;
    if (DataBuffSetValue(d, e->Record(), e->Capacity(), value) > e->Capacity()) {
        Report(fields::kMsgRecordNotRead, doc, fieldId);
        return 0;
    }
    schema::ValidationError invalid{};
    const OwnRecordRow own(schema::DocGetTable(doc, table), e->Record(), e->image[0] == rows::kStateLoaded);
    if (!schema::TblValidateRecord(doc, e->Record(), table, own.get(), &invalid) && invalid.fieldId == fieldId) {
        // Validation refused it: the previous value goes back.
        fields::RowSwapFieldValues(doc, &undo->values, [&](uint16_t, uint32_t* capacity) {
            *capacity = e->Capacity();
            return e->Record();
        });
        Report(invalid.messageId, doc, fieldId);
        return 0;
    }
    e->state |= kEntryChanged;
    f->optionFlags |= kChangeMarks;
    ShowInSnapshotRow(s, table, e);
    RowSyncAliasTables(fieldId, e->image.data(), value, false);
    s->undo = std::move(undo);
    ++g_storedValues;
    if (!KeyedChildrenOf(doc, fieldId).empty()) KeyChangeApply(row, fieldId);
    else FormulaRecalcChanged(row);
    return 1;
}

int FldSetTextHandle(uint32_t fieldId, Row* row, const char* text, int32_t length) {
    DocumentRecord* doc = app::CurrentView().document;
    const uint16_t table = FieldIdTable(fieldId);
    if (!doc || !row || fieldId == kNoFieldId) return 0;
    if (app::CurrentInFindMode()) {
        // A picture takes no condition; other fields take the text as theirs.
        FieldRecord* f = schema::FldGetById(doc, fieldId);
        if (!f || (f->dataType & 0xFFFF) == 6 || !text) return 0;
        const std::string condition(text, strnlen(text, static_cast<size_t>(length < 0 ? -(int64_t)length : length)));
        int flags = 0;
        return FldSetText(row, fieldId, condition.c_str(), &flags);
    }
    if (table == 0 || table > doc->tableCount) return 0;
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    if (!f) return 0;
    const bool forced = length < 0;
    // The sign only says "count as changed"; the length is its magnitude.
    uint32_t size = forced ? (length == INT32_MIN ? 0x7FFFFFFFu : static_cast<uint32_t>(-length))
                           : static_cast<uint32_t>(length);
    if (!text) size = 0;
    if (size > kLongValueLimit) return 0;
    if (!IsLongType(f)) {
        // A long text for a short field goes through the typed-text path.
        std::string copy(text ? text : "", text ? strnlen(text, size) : 0);
        int flags = 0;
        return FldSetText(row, fieldId, copy.c_str(), &flags);
    }
    if (!RowLinkedTableData(table, row) && !RowPrepareFieldChange(row, fieldId)) return 0;
    EditSnapshot* s = EditSnapshotOf();
    TableEdit* e = RowLinkedTableData(table, row);
    if (!s || !e) return 0;
    FieldEdit& entry = e->fields[FieldIdIndex(fieldId) - 1];
    // A one-byte value (an empty text) is no value.
    const bool hasValue = size > 1 || (size == 1 && text[0] != 0);
    std::vector<uint8_t> value;
    if (hasValue) {
        value.assign(text, text + size);
        // Texts keep a terminating zero (dropped again when written); a
        // picture's bytes are stored exactly as given.
        if (value.back() != 0 && (f->dataType & 0xFFFF) != kValuePicture) value.push_back(0);
    }
    const bool changed = forced || hasValue != entry.hasValue || value != entry.value;
    if (!changed) return 1;
    auto undo = std::make_unique<UndoStep>();
    undo->table = table;
    undo->fieldId = fieldId;
    undo->longValue = true;
    undo->previousLong = entry;
    entry.value = std::move(value);
    entry.hasValue = hasValue;
    entry.changed = 1;
    e->state |= kEntryChanged;
    f->optionFlags |= kChangeMarks;
    RowSyncAliasTables(fieldId, e->image.data(), nullptr, true);
    s->undo = std::move(undo);
    ++g_storedValues;
    FormulaRecalcChanged(row);
    return 1;
}

int FldReleaseValueBlock(void* block, uint32_t fieldId, Row* row) {
    if (!block) return 0;
    const uint16_t table = FieldIdTable(fieldId);
    if (!app::CurrentInFindMode()) {
        if (table == kTableCalculated || table == kTablePlacedCalc) return 0;
        if (RowLinkedTableData(table, row)) return 0;  // the block belongs to the pending edit
    }
    GlobalFree(static_cast<HGLOBAL>(block));
    return 1;
}

namespace {

// Calculated fields naming each other in a circle stop at this depth.
constexpr int kRequestDepthLimit = 64;

void RequestFields(DocumentRecord* doc, uint32_t fieldId, int depth);

int OnRequestReference(uint8_t* operands, void* user) {
    auto* walk = static_cast<std::pair<DocumentRecord*, int>*>(user);
    RequestFields(walk->first, bytes::Get32(operands + 1), walk->second + 1);
    return 0;
}

void RequestFields(DocumentRecord* doc, uint32_t fieldId, int depth) {
    const uint16_t table = FieldIdTable(fieldId);
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    if (!f || depth > kRequestDepthLimit) return;
    if (table == kTableCalculated || table == kTablePlacedCalc) {
        // Every field the formula reaches, through other calculated fields too.
        if (!f->formula || (FormulaFlags(f->formula) & records::kFormulaInvalid)) return;
        std::pair<DocumentRecord*, int> walk{doc, depth};
        exprFindFld(const_cast<uint8_t*>(FormulaCode(f->formula)), &OnRequestReference, &walk);
        return;
    }
    if (table == 0 || table > 255 || table > doc->tableCount) return;
    TableRecord* t = doc->tables[table - 1];
    if (!(f->optionFlags & 0x01) && TableIsOpen(t)) XSetTableProperty(t->engineTable, 10, 1);
}

}  // namespace

void FldRequestFields(uint32_t fieldId) {
    if (DocumentRecord* doc = app::CurrentView().document) RequestFields(doc, fieldId, 0);
}

int RowUndoLastChange(Row* row) {
    EditSnapshot* s = EditSnapshotOf();
    if (!s || !s->undo) return 0;
    UndoStep& u = *s->undo;
    TableEdit* e = EditSnapshotTable(u.table);
    if (!e || !(e->state & kEntryFilled)) return 0;
    if (u.longValue) {
        FieldEdit& entry = e->fields[FieldIdIndex(u.fieldId) - 1];
        std::swap(entry.value, u.previousLong.value);
        std::swap(entry.hasValue, u.previousLong.hasValue);
        entry.changed = 1;
    } else {
        // The swap keeps only the values it exchanged (the variable table has
        // no bit among the tables it reports).
        fields::RowSwapFieldValues(s->doc, &u.values, [&](uint16_t table, uint32_t* capacity) {
            TableEdit* te = EditSnapshotTable(table);
            *capacity = te->Capacity();
            return te->Record();
        });
        if (u.values.Empty()) return 0;
    }
    e->state |= kEntryChanged;
    if (u.table == kTableVariable) {
        FormulaRecalcChanged(row);
        return 1;
    }
    ShowInSnapshotRow(s, u.table, e);
    // The other tables of an alias group take the restored value too.
    FieldDescriptor scratch{};
    if (u.longValue) RowSyncAliasTables(u.fieldId, e->image.data(), nullptr, true);
    else if (const FieldDescriptor* d = DescriptorOf(s->doc, u.fieldId, &scratch))
        RowSyncAliasTables(u.fieldId, e->image.data(), DataBuffGetValuePtr(d, e->Record()), false);
    if (!KeyedChildrenOf(s->doc, u.fieldId).empty()) KeyChangeApply(row, u.fieldId);
    else FormulaRecalcChanged(row);
    return 1;
}

}  // namespace editing
