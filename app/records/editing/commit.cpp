// Commit, cancel and delete of the current view's edit: every changed table
// of the join tree checked (another user's change detected), then written
// table by table (no transaction: a failing later table leaves the earlier
// ones written and the user's values in the row to commit again).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "alias_places.h"
#include "auto_enter.h"
#include "commit_checks.h"
#include "detail_walk.h"
#include "display_format.h"
#include "editing.h"
#include "editing_internal.h"
#include "error_report.h"
#include "view_data_state.h"
#include "joins.h"
#include "message_box.h"
#include "app_state.h"
#include "neighbours.h"
#include "qengine.h"
#include "recalc.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "field_values.h"
#include "find_record.h"
#include "find_services.h"
#include "find_shared.h"
#include "found_set_edits.h"
#include "found_set_remove.h"
#include "summary_values.h"
#include "neighbours.h"
#include "schema.h"
#include "shown_memos.h"
#include "validation.h"
#include "view_context.h"

namespace editing {

// A memo field's reference as the driver takes it: a flag byte (0x80 no
// value) and the stored value's bytes (its block).
std::vector<uint8_t> MemoReference(const FieldDescriptor* d, RecordBuffer* record) {
    std::vector<uint8_t> reference(1u + std::max<uint32_t>(XFieldSize(d), 4u) + 16u, 0);
    const void* stored = DataBuffGetValuePtr(d, record);
    reference[0] = stored ? 0 : 0x80;
    if (stored)
        std::memcpy(reference.data() + 1, stored, std::min<size_t>(DataBuffValueSz(d, stored), reference.size() - 1));
    return reference;
}

void StoreMemoReference(const FieldDescriptor* d, RecordBuffer* record, uint32_t capacity,
                        const std::vector<uint8_t>& reference) {
    DataBuffSetValue(d, record, capacity, reference[0] & 0x80 ? nullptr : reference.data() + 1);
}

namespace {

constexpr int kEventRecordInserted = 55505;
constexpr UINT kCommandRecordInserted = 2023;
constexpr size_t kKeyTextLimit = 99;
// The status of a record the view added, in its record tree.
constexpr uint8_t kAddedRecord = 1;

WriteFault g_fault = nullptr;
RecordWrittenHandler g_written = nullptr;

template <typename T>
SlotWord W(T* p) {
    return reinterpret_cast<SlotWord>(p);
}

int Fault(const char* step, uint16_t table) { return g_fault ? g_fault(step, table) : 0; }

struct CommitReport {
    uint16_t table = 0;
    int message = 0;
    int status = 0;
    uint32_t fieldId = 0;
    bool escape = false;  // the lock was refused: Escape goes to the view, no message
};

// A record the walk wrote, told to the other windows once the walk is over.
struct WrittenRecord {
    uint16_t table;
    std::vector<uint8_t> image;
    RecordWrite what;
};

struct CommitWalk {
    EditSnapshot* s;
    Row* row;
    CommitReport report;
    std::vector<WrittenRecord> written;
};

void TellWritten(DocumentRecord* doc, const std::vector<WrittenRecord>& written) {
    if (!g_written || !doc) return;
    for (const WrittenRecord& w : written) g_written(doc, w.table, w.image.data(), w.what);
}

void CopyImageInto(const DocumentRecord* doc, Row* row, uint16_t table, const TableEdit& e) {
    if (uint8_t* image = rows::RowImageAt(doc, row, table)) std::memcpy(image, e.image.data(), e.image.size());
}

// The edit image of a table shown in the snapshot row and the view's row.
void ShowInRows(EditSnapshot* s, Row* row, uint16_t table, const TableEdit& e) {
    CopyImageInto(s->doc, s->Rows(), table, e);
    if (row) CopyImageInto(s->doc, row, table, e);
}

}  // namespace

int ReadStoredMemo(TableRecord* t, uint16_t i, const FieldDescriptor* d, RecordBuffer* record,
                   std::vector<uint8_t>* value, uint8_t* stamp) {
    std::vector<uint8_t> ref = MemoReference(d, record);
    const SlotWord id = RecordIdAddress(record);
    const SlotWord field = static_cast<SlotWord>(t->fields[i].engineFieldNumber);
    uint32_t length = 0, needed = 0;
    int status = XReadMemo(t->engineTable, id, field, W(ref.data()), W(&length), 0, W(&needed), W(stamp));
    if (status == 0 && value && needed > 0) {
        value->assign(needed, 0);
        length = needed;
        status = XReadMemo(t->engineTable, id, field, W(ref.data()), W(&length), W(value->data()), W(&needed), W(stamp));
        value->resize(status == 0 ? length : 0);
    }
    if (status != 0) {
        std::memset(stamp, 0, 16);
        if (value) value->clear();
    }
    return status;
}

// Memo stamps: mode 1 compares the stored values' stamps with the entry's,
// mode 2 stores them, mode 3 also loads the stored values into the entry.
// True when all equal or stored.
bool RowMemoStamps(TableRecord* t, TableEdit* e, int mode) {
    if (!TableIsOpen(t)) return true;
    bool equal = true;
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        const uint32_t type = t->fields[i].dataType & 0xFFFF;
        if (type != 4 && type != 6) continue;
        FieldDescriptor scratch{};
        const FieldDescriptor* d = schema::FldDescriptor(t, &t->fields[i], &scratch);
        uint8_t stamp[16] = {};
        std::vector<uint8_t> value;
        if (d && DataBuffGetValuePtr(d, e->Record()))
            ReadStoredMemo(t, i, d, e->Record(), mode == 3 ? &value : nullptr, stamp);
        FieldEdit& f = e->fields[i];
        if (mode == 1 && std::memcmp(stamp, f.stamp, sizeof stamp) != 0) {
            f.changed = 1;
            equal = false;
        } else if (mode >= 2) {
            std::memcpy(f.stamp, stamp, sizeof stamp);
        }
        if (mode == 3) {
            f.hasValue = !value.empty();
            f.value = std::move(value);
            f.changed = 0;
        }
    }
    return equal;
}

namespace {

// Writes the changed memo values of a table; 0 or the engine's status.
int RowWriteMemos(TableRecord* t, uint16_t table, TableEdit* e, CommitReport* report) {
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        FieldEdit& f = e->fields[i];
        const uint32_t type = t->fields[i].dataType & 0xFFFF;
        if ((type != 4 && type != 6) || !f.changed) continue;
        FieldDescriptor scratch{};
        const FieldDescriptor* d = schema::FldDescriptor(t, &t->fields[i], &scratch);
        if (!d) continue;
        std::vector<uint8_t> reference = MemoReference(d, e->Record());
        // A memo text goes to the file without its terminating zero.
        uint32_t length = f.hasValue ? static_cast<uint32_t>(f.value.size()) : 0;
        if (type == 4 && length && f.value.back() == 0) --length;
        int status = Fault("memo", table);
        if (status == 0)
            status = XWriteMemo(t->engineTable, RecordIdAddress(e->Record()), t->fields[i].engineFieldNumber, W(reference.data()), length,
                                W(f.hasValue ? f.value.data() : nullptr));
        if (status != 0) {
            report->status = status;
            report->fieldId = MakeFieldId(table, static_cast<uint16_t>(i + 1));
            report->table = table;
            return status;
        }
        f.changed = 0;
        StoreMemoReference(d, e->Record(), e->Capacity(), reference);
    }
    return 0;
}

// The stored value of a memo field an edit changed, kept while the record is
// written (the driver names a new memo in the stored record at once).
struct KeptMemo {
    uint16_t field;
    std::vector<uint8_t> value;
};

std::vector<KeptMemo> KeepStoredMemos(TableRecord* t, TableEdit* e) {
    std::vector<KeptMemo> kept;
    auto* stored = reinterpret_cast<RecordBuffer*>(e->baseline.data());
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        const uint32_t type = t->fields[i].dataType & 0xFFFF;
        if ((type != 4 && type != 6) || !e->fields[i].changed) continue;
        FieldDescriptor scratch{};
        const FieldDescriptor* d = schema::FldDescriptor(t, &t->fields[i], &scratch);
        KeptMemo m{i, {}};
        uint8_t stamp[16];
        if (d && DataBuffGetValuePtr(d, stored)) ReadStoredMemo(t, i, d, stored, &m.value, stamp);
        if (type == 4 && !m.value.empty() && m.value.back() == 0) m.value.pop_back();
        kept.push_back(std::move(m));
    }
    return kept;
}

// A record that could not be written takes back the memo values already
// written for it, so that no one reads the new memo beside the old fields;
// the next commit writes them again.
void RestoreStoredMemos(TableRecord* t, TableEdit* e, const std::vector<KeptMemo>& kept) {
    for (const KeptMemo& m : kept) {
        FieldEdit& f = e->fields[m.field];
        if (f.changed) continue;  // not written
        FieldDescriptor scratch{};
        const FieldDescriptor* d = schema::FldDescriptor(t, &t->fields[m.field], &scratch);
        if (!d) continue;
        std::vector<uint8_t> reference = MemoReference(d, e->Record());
        if (XWriteMemo(t->engineTable, RecordIdAddress(e->Record()), t->fields[m.field].engineFieldNumber,
                       W(reference.data()), static_cast<uint32_t>(m.value.size()),
                       W(m.value.empty() ? nullptr : m.value.data())) == 0)
            StoreMemoReference(d, e->Record(), e->Capacity(), reference);
        f.changed = 1;
    }
}

// The check step: validation and the empty join key of a changed table, the
// locked re-read of an existing record with another user's change detected.
int RowCommitCheckTable(uint16_t table, uint16_t parent, void* user) {
    auto* w = static_cast<CommitWalk*>(user);
    EditSnapshot* s = w->s;
    DocumentRecord* doc = s->doc;
    TableEdit& e = s->tables[table - 1];
    if ((e.state & (kEntryFilled | kEntryChanged)) != (kEntryFilled | kEntryChanged)) return 1;
    TableRecord* t = doc->tables[table - 1];
    if (parent && joins::JoinKeyIsEmpty(doc, s->Rows(), table, parent)) {
        w->report = {table, fields::kMsgEmptyJoinKey, fields::kMsgEmptyJoinKey, joins::JoinFirstKey(doc, table, parent)};
        return 0;
    }
    // Modification auto-enter values (dates, times, formulas of kind 7 to 9).
    for (uint16_t i = 1; i <= t->fieldCount; ++i) {
        FieldRecord* f = &t->fields[i - 1];
        if (!schema::AutoEnterGet(f) || (parent && joins::JoinUsesField(doc, MakeFieldId(table, i), table, parent)))
            continue;
        const uint32_t id = MakeFieldId(table, i);
        const std::vector<uint8_t> before = e.image;
        if (schema::AutoEnterApplyOnModify(doc, id, e.Record(), e.Capacity(),
                                           e.image[0] == rows::kStateNew ? schema::kRecordNew : 1, nullptr, nullptr)) {
            if (KeyedChildrenOf(doc, id).empty()) {
                f->optionFlags |= 0xC000;
                FormulaRecalcChanged(w->row);
                continue;
            }
            // A key the modification value changed: a related record with
            // changes of its own would no longer be related. Asked first;
            // Cancel keeps the edit as it was and ends the commit.
            if (KeyChangeFindRelated(w->row, id) && !AskKeyChange()) {
                e.image = before;
                ShowInRows(s, w->row, table, e);
                w->report = {table, 0, 0, 0, true};
                return 0;
            }
            f->optionFlags |= 0xC000;
            ShowInRows(s, w->row, table, e);
            KeyChangeApply(w->row, id);
        }
    }
    schema::ValidationError invalid{};
    const OwnRecordRow own(t, e.Record(), e.image[0] == rows::kStateLoaded);
    if (!schema::TblValidateRecord(doc, e.Record(), table, own.get(), &invalid)) {
        w->report = {table, invalid.messageId, invalid.messageId, invalid.fieldId};
        return 0;
    }
    if (e.image[0] != rows::kStateLoaded) return 1;  // a new record is not re-read
    std::vector<uint8_t> stored;
    int status = 0;
    const bool memoChanged = !RowMemoStamps(t, &e, 1);
    const fields::LockOutcome outcome = fields::RowLockAndCompare(
        t, RecordIdOf(t, e.Record()), reinterpret_cast<RecordBuffer*>(e.baseline.data()), true, memoChanged, &stored,
        &status);
    switch (outcome) {
        case fields::LockOutcome::kLocked: e.state |= kEntryLocked; return 1;
        case fields::LockOutcome::kReload: {
            // The other user's values are shown; this table's edit is dropped.
            ShownMemoForget(doc, table, RecordIdOf(t, e.Record()));
            std::memset(e.image.data() + 1, 0, e.Capacity());
            std::memcpy(e.image.data() + 1, stored.data(), std::min<size_t>(e.Capacity(), stored.size()));
            CopyImageInto(doc, s->Rows(), table, e);
            if (w->row) CopyImageInto(doc, w->row, table, e);
            ShowInAliasPlaces(s, w->row, table, e);
            if (app::CurrentView().window) InvalidateRect(app::CurrentView().window, nullptr, TRUE);
            EditSnapshotClearTable(table);
            return 1;
        }
        case fields::LockOutcome::kCancelled: w->report = {table, 0, 0, 0}; return 0;
        case fields::LockOutcome::kGone: w->report = {table, fields::kMsgRecordGone, status, 0}; return 0;
        case fields::LockOutcome::kRefused:
            w->report = {table, 0, status, 0};
            w->report.escape = true;
            return 0;
        case fields::LockOutcome::kFailed: w->report = {table, fields::kMsgRecordNotRead, status, 0}; return 0;
    }
    return 0;
}

void InsertUpkeep(CommitWalk* w, uint16_t table, TableRecord* t) {
    DocumentRecord* doc = w->s->doc;
    if (t->recordCount >= 0) ++t->recordCount;
    const uint8_t group = static_cast<uint8_t>(t->tableFlags >> 8);
    for (uint16_t o = 1; group && o <= doc->tableCount; ++o)
        if (o != table && static_cast<uint8_t>(doc->tables[o - 1]->tableFlags >> 8) == group &&
            doc->tables[o - 1]->recordCount >= 0)
            ++doc->tables[o - 1]->recordCount;
    app::Neighbour().script->ScrRaiseViewEvent(app::CurrentView().window, kEventRecordInserted, table);
    if (app::App().mainWindow) PostMessageA(app::App().mainWindow, WM_COMMAND, kCommandRecordInserted, 0);
    if (w->row) rows::RowCacheRecordInserted(w->row, table);
    // The view's found set keeps the new record: a main record last, a related
    // one beside its parent's other records.
    const foundsets::ViewDataState* state = foundsets::CurrentDataState();
    if (w->row && state && state->doc == doc && state->foundSet) {
        if (table != state->foundSet->mainTable) foundsets::FoundSetInsertJoined(w->row, table, state->foundSet);
        else if (foundsets::FoundSetAppendMain(w->row, state->foundSet) == 0)
            foundsets::RowTreeAdd(w->row, table, kAddedRecord);  // shown after the found set
    }
}

int RowCommitWriteTable(uint16_t table, uint16_t, void* user) {
    auto* w = static_cast<CommitWalk*>(user);
    if (w->report.table) return 0;
    EditSnapshot* s = w->s;
    DocumentRecord* doc = s->doc;
    TableEdit& e = s->tables[table - 1];
    if (!(e.state & kEntryFilled)) return 1;
    TableRecord* t = doc->tables[table - 1];
    if (e.image[0] == rows::kStateNew) {
        if (!(e.state & kEntryChanged)) return 1;
        *RecordStateOf(e.Record()) = kBufferNew;
        int status = Fault("insert", table);
        if (status == 0) status = XInsertRecord(t->engineTable, reinterpret_cast<SlotWord>(e.Record()), 0);
        if (status != 0) {
            w->report = {table, fields::kMsgRecordNotInserted, status, 0};
            return 0;
        }
        *RecordStateOf(e.Record()) = kBufferStored;
        CommitReport memo;
        if (RowWriteMemos(t, table, &e, &memo) != 0) {
            // The record without its memo is taken out again: nothing half-written stays.
            const RecordId id = RecordIdOf(t, e.Record());
            std::vector<uint8_t> back;
            ReadRecordInto(t, id, &back);
            XDeleteRecord(t->engineTable, 1, IdAddress(id));
            *RecordStateOf(e.Record()) = kBufferNew;
            std::memset(RecordStateOf(e.Record()) + 1, 0, t->engineTable->recordIdSize);
            for (FieldEdit& f : e.fields)
                if (f.hasValue) f.changed = 1;
            w->report = {table, fields::kMsgRecordNotInserted, memo.status, memo.fieldId};
            return 0;
        }
        e.image[0] = rows::kStateLoaded;
        CopyImageInto(doc, s->Rows(), table, e);
        if (w->row) {
            CopyImageInto(doc, w->row, table, e);
            InsertUpkeep(w, table, t);
        }
        w->written.push_back({table, e.image, RecordWrite::kAdded});
    } else {
        if (!(e.state & kEntryChanged)) {
            if (e.state & kEntryLocked) XUnlockRecord(t->engineTable);
            e.state &= ~kEntryLocked;
            return 1;
        }
        std::vector<uint8_t> changedMap(t->fieldCount, 1);
        CommitReport memo;
        const std::vector<KeptMemo> kept = KeepStoredMemos(t, &e);
        int status = RowWriteMemos(t, table, &e, &memo);
        if (status == 0) status = Fault("modify", table);
        if (status == 0)
            status = XModifyRecord(t->engineTable, reinterpret_cast<SlotWord>(e.Record()),
                                   reinterpret_cast<SlotWord>(changedMap.data()));
        if (status != 0) {
            RestoreStoredMemos(t, &e, kept);
            // The memos written and taken back changed the stored record's
            // references: what is stored now is this user's own, not another's.
            std::vector<uint8_t> stored;
            if (ReadRecordInto(t, RecordIdOf(t, e.Record()), &stored) == 0)
                std::memcpy(e.baseline.data(), stored.data(), std::min(e.baseline.size(), stored.size()));
            RowMemoStamps(t, &e, 2);
            if (e.state & kEntryLocked) XUnlockRecord(t->engineTable);
            e.state &= ~kEntryLocked;
            w->report = {table, fields::kMsgRecordNotRead, status, memo.fieldId};
            return 0;
        }
        e.state &= ~kEntryLocked;
        ShownMemoForget(doc, table, RecordIdOf(t, e.Record()));
        std::vector<uint8_t> old;
        if (w->row)
            if (const uint8_t* image = rows::RowImageAt(doc, w->row, table)) old.assign(image, image + e.image.size());
        CopyImageInto(doc, s->Rows(), table, e);
        if (w->row) {
            CopyImageInto(doc, w->row, table, e);
            if (!old.empty()) rows::RowCacheRecordChanged(old.data(), w->row, table);
        }
        if (t->currentRecord) *RecordStateOf(t->currentRecord) = kBufferEmpty;
        w->written.push_back({table, e.image, RecordWrite::kChanged});
    }
    std::memcpy(e.baseline.data(), e.Record(), std::min(e.baseline.size(), static_cast<size_t>(e.Capacity())));
    RowMemoStamps(t, &e, 2);
    s->changedFlag = 1;
    e.state &= ~kEntryChanged;
    // The other places of the record in its alias group show what was written.
    ShowInAliasPlaces(s, w->row, table, e);
    return 1;
}

// The display texts (mode 3) or names (mode 0) of the table's index key
// fields, at most 99 characters (a longer list gives an empty text).
std::string RowKeyValuesText(DocumentRecord* doc, uint16_t table, TableEdit& e, int mode) {
    TableRecord* t = doc->tables[table - 1];
    std::string out;
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        if (!(t->fields[i].flags & 0x10)) continue;  // the field has an index
        std::string item;
        if (mode == 0) {
            item = t->fields[i].name;
        } else {
            FieldDescriptor scratch{};
            const FieldDescriptor* d = schema::FldDescriptor(t, &t->fields[i], &scratch);
            const void* value = d ? DataBuffGetValuePtr(d, e.Record()) : nullptr;
            char text[256] = "";
            if (value) records::FmtFormatValue(text, sizeof text, value, &t->fields[i], records::kFormatNone);
            item = text;
        }
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out.size() > kKeyTextLimit ? std::string() : out;
}

// Ends the change of the current row: Escape to the view window cancels its edit.
void ViewClearTableMarks() {
    if (app::CurrentView().window) PostMessageA(app::CurrentView().window, WM_CHAR, VK_ESCAPE, 0);
}

int ShowReport(CommitWalk* w, uint16_t* outFlags) {
    EditSnapshot* s = w->s;
    DocumentRecord* doc = s->doc;
    const CommitReport& r = w->report;
    TableRecord* t = doc->tables[r.table - 1];
    if (r.escape) {
        ViewClearTableMarks();
        return 0;
    }
    if (r.message == 0) return 0;  // cancelled by the user
    if ((r.message == fields::kMsgRecordNotRead || r.message == fields::kMsgRecordNotInserted) &&
        r.status == fields::kStatusDuplicateKey) {
        const std::string values = RowKeyValuesText(doc, r.table, s->tables[r.table - 1], 3);
        const std::string names = RowKeyValuesText(doc, r.table, s->tables[r.table - 1], 0);
        app::ShowMessageId(fields::kMsgDuplicateKey, MB_ICONHAND, {values.c_str(), t->displayName, names.c_str()});
        return 0;
    }
    if (r.message == fields::kMsgRecordGone) {
        app::ShowMessageId(fields::kMsgRecordGone, MB_ICONHAND, {t->displayName});
        if (r.table == app::CurrentMainTable()) {
            *outFlags |= kCommitMainRecordGone;
            if (w->row) foundsets::RowTreeRemove(w->row, r.table);
        }
        if (w->row) rows::RowCacheRecordDeleted(w->row, r.table);
        return 1;  // the commit counts as done; the edit of the deleted record is dropped
    }
    app::ErrorReportRecord report;
    report.status = r.message == fields::kMsgRecordNotRead || r.message == fields::kMsgRecordNotInserted ? r.status
                                                                                                         : r.message;
    report.messageId = r.message;
    report.document = doc;
    report.fieldId = r.fieldId;
    report.tableId = r.table;
    report.msgArg1 = t->displayName;
    report.msgArg2 = r.status;
    schema::ValidationAddReportArgs(&report);
    const int answer = app::ReportError(&report);
    // Cancel on a failed write gives up the row's edit: the view is sent Escape.
    if (answer == IDCANCEL && (r.message == fields::kMsgRecordNotRead || r.message == fields::kMsgRecordNotInserted))
        ViewClearTableMarks();
    return 0;
}

// Sets the view's out-of-find mark when the edited record no longer
// satisfies the view's current find; once set, the record is not asked again.
void MarkOutOfFind(EditSnapshot* s) {
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    if (!state || state->doc != s->doc || (state->flags & foundsets::kStateEditOutside)) return;
    // A new record is judged by the values it is about to be stored with.
    std::vector<uint8_t> copy(s->row);
    Row* judged = reinterpret_cast<Row*>(copy.data());
    for (uint16_t t = 1; t <= s->doc->tableCount; ++t) {
        uint8_t* image = rows::RowImageAt(s->doc, judged, t);
        if (image && (image[0] == rows::kStateNew || image[0] == rows::kStateCopied)) image[0] = rows::kStateLoaded;
    }
    if (!foundsets::FindRecordMatchesCurrent(judged)) state->flags |= foundsets::kStateEditOutside;
}

}  // namespace

void SetWriteFault(WriteFault fault) { g_fault = fault; }

void SetRecordWrittenHandler(RecordWrittenHandler handler) { g_written = handler; }

int RowCommit(Row* row, uint16_t* outFlags) {
    uint16_t ignored = 0;
    if (!outFlags) outFlags = &ignored;
    *outFlags = 0;
    EditSnapshot* s = EditSnapshotOf();
    if (!s || !AnyFilled(s)) return 1;
    if (!row) row = s->viewRow;
    const uint16_t main = app::CurrentMainTable();
    CommitWalk walk{s, row, {}, {}};
    MarkOutOfFind(s);
    // The view's summaries are computed again with the values written.
    foundsets::SumInvalidate(foundsets::CurrentDataState());
    app::BeginWaitCursor();
    joins::JoinWalkTree(s->doc, main, main, 0, &RowCommitCheckTable, &walk);
    if (!walk.report.table) joins::JoinWalkTree(s->doc, main, main, 0, &RowCommitWriteTable, &walk);
    XExecEnd();
    app::EndWaitCursor();
    DocumentRecord* doc = s->doc;
    if (walk.report.table && !ShowReport(&walk, outFlags)) {
        // Locks taken by the check step are let go; the edit stays to commit again.
        for (uint16_t t = 1; t <= s->doc->tableCount; ++t) {
            TableEdit& e = s->tables[t - 1];
            if (e.state & kEntryLocked) XUnlockRecord(s->doc->tables[t - 1]->engineTable);
            e.state &= ~kEntryLocked;
        }
        // The tables written before the failing one are written all the same.
        TellWritten(doc, walk.written);
        return 0;
    }
    VariableCommitValues(s);
    EditSnapshotFree();
    ClearCalculatedMarks(app::CurrentView().document);
    ValueCacheFlush(row);
    TellWritten(doc, walk.written);
    return 1;
}

namespace {

// Cancel in find mode leaves it: the find typed there goes unless something
// else holds it.
void LeaveFindMode() {
    finds::FindServices& services = finds::Services();
    finds::FindView v;
    if (!services.CurrentView(&v) || !v.doc) return;
    const uint16_t find = v.findModeFind ? *v.findModeFind : finds::kNoFind;
    if (find != finds::kNoFind && finds::FindAt(v.doc, find)) {
        finds::FindAddRef(v.doc, find);
        finds::FindRelease(v.doc, find);
    }
    services.SetFindMode(false);
    if (v.findModeFind) *v.findModeFind = finds::kNoFind;
    services.QueueMenuRefresh();
}

}  // namespace

void RowCancelEdit(Row* row, uint16_t* outFlags) {
    if (outFlags) *outFlags = 0;
    EditSnapshot* s = EditSnapshotOf();
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc) return;
    if (app::CurrentInFindMode()) {
        LeaveFindMode();
        return;
    }
    if (s && !row) row = s->viewRow;
    if (s) {
        for (uint16_t t = 1; t <= doc->tableCount; ++t) {
            TableEdit& e = s->tables[t - 1];
            if (e.state & kEntryLocked) XUnlockRecord(doc->tables[t - 1]->engineTable);
            for (uint16_t i = 0; i < doc->tables[t - 1]->fieldCount; ++i)
                doc->tables[t - 1]->fields[i].optionFlags &= ~0xC000u;
        }
        EditSnapshotFree();
    }
    ClearCalculatedMarks(doc);
    ValueCacheFlush(row);
    if (!row) return;
    const uint16_t main = app::CurrentMainTable();
    app::Neighbour().records->RecPosMarkDependents(row, main);
    uint8_t* image = rows::RowImageAt(doc, row, main);
    if (image && (image[0] == rows::kStateNew || image[0] == rows::kStateCopied)) {
        std::memset(row, 0, rows::RowSizeFor(doc, 0));
        app::Neighbour().records->RecPosInit(row, 0);
        app::Neighbour().records->RowMoveTableRecord(row, main, rows::kMoveFirst);
    } else {
        // Tables the edit changed show their stored records again.
        for (uint16_t t = 1; t <= doc->tableCount; ++t) {
            uint8_t* timage = rows::RowImageAt(doc, row, t);
            if (t != main && timage && timage[0] == rows::kStateNew) timage[0] = rows::kStateUnread;
        }
    }
}

namespace {

// One fewer record in the table and in every table of its alias group whose
// count is known.
void LowerRecordCounts(DocumentRecord* doc, uint16_t table) {
    const uint8_t group = static_cast<uint8_t>(doc->tables[table - 1]->tableFlags >> 8);
    for (uint16_t o = 1; o <= doc->tableCount; ++o) {
        TableRecord* other = doc->tables[o - 1];
        const bool counted = o == table || (group && static_cast<uint8_t>(other->tableFlags >> 8) == group);
        if (counted && other->recordCount > 0) --other->recordCount;
    }
}

// The walk's action: the related record goes (its own related records went first).
int DeleteDetail(Row* row, Row*, uint16_t table, void*) { return RowDeleteTableRecord(row, table); }

}  // namespace

int RowDeleteTableRecord(Row* row, uint16_t table) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || !row || table == 0 || table > doc->tableCount) return 0;
    TableRecord* t = doc->tables[table - 1];
    uint8_t* image = rows::RowImageAt(doc, row, table);
    if (!image || image[0] != rows::kStateLoaded) return 1;
    const RecordId id = RecordIdOf(t, reinterpret_cast<RecordBuffer*>(image + 1));
    const std::vector<uint8_t> deleted(image, image + t->recordImageSize);
    int status = Fault("delete", table);
    if (status == 0) status = XDeleteRecord(t->engineTable, 1, IdAddress(id));
    // Another program deleted it first: what was asked for is done.
    if (status == fields::kStatusRecordGone) status = 0;
    if (status != 0) {
        XUnlockRecord(t->engineTable);
        app::ErrorReportRecord r;
        r.status = status;
        r.messageId = fields::kMsgRecordNotDeleted;
        r.document = doc;
        r.tableId = table;
        r.msgArg1 = t->displayName;
        r.msgArg2 = status;
        app::ReportError(&r);
        return 0;
    }
    LowerRecordCounts(doc, table);
    rows::RowCacheRecordDeleted(row, table);
    // The view's found set no longer lists a deleted main record.
    const foundsets::ViewDataState* state = foundsets::CurrentDataState();
    if (state && state->doc == doc && state->foundSet && state->foundSet->mainTable == table &&
        !foundsets::FoundSetKeepDeleted::Active())
        foundsets::FoundSetRemoveMain(row, state->foundSet);
    TellWritten(doc, {{table, deleted, RecordWrite::kDeleted}});
    return 1;
}

int RowDeleteRecord(Row* row, uint16_t table, bool report) {
    DocumentRecord* doc = app::CurrentView().document;
    TableRecord* t = schema::DocGetTable(doc, table);
    if (!doc || !row || !t || table > doc->tableCount) return 0;
    int refusal = 0;
    if ((doc->flags & 0x0200) && !(doc->flags & 0x1000)) refusal = fields::kMsgDocumentReadOnly;
    else if ((t->tableFlags & 0x01) || (t->accessMarks & 0x8000)) refusal = fields::kMsgTableReadOnly;
    if (refusal) {
        if (report) {
            app::ErrorReportRecord r;
            r.status = refusal;
            r.messageId = refusal;
            r.document = doc;
            r.tableId = table;
            r.msgArg1 = t->displayName;
            app::ReportError(&r);
        }
        return 0;
    }
    if (app::CurrentInFindMode()) return 0;
    if (EditSnapshot* s = EditSnapshotOf(); s && RowLinkedTableData(table, row)) {
        uint16_t flags = 0;
        RowCancelEdit(nullptr, &flags);
    }
    // The related records of joins that ask for it go first, depth first.
    if (!RowForEachDetailRecord(row, table, &RowCascadeFilter, &DeleteDetail, nullptr)) return 0;
    // The row as it showed the record: a record the view added leaves that set too.
    std::vector<uint8_t> shown(rows::RowSizeFor(doc, 0));
    std::memcpy(shown.data(), row, shown.size());
    if (!RowDeleteTableRecord(row, table)) return 0;
    if (table == app::CurrentMainTable()) foundsets::RowTreeRemove(reinterpret_cast<Row*>(shown.data()), table);
    return 1;
}

}  // namespace editing
