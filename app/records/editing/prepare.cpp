// Preparing a record for editing: the snapshot entry of its table, the
// record read again as the baseline, new records with their join keys.
#include <cstring>

#include "auto_enter.h"
#include "editability.h"
#include "editing.h"
#include "editing_internal.h"
#include "joins.h"
#include "message_box.h"
#include "qengine.h"
#include "recalc.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "field_values.h"
#include "neighbours.h"
#include "schema.h"
#include "shown_memos.h"
#include "validation.h"
#include "view_context.h"

namespace editing {

namespace {

constexpr int kEventNewRecord = 55504;  // script event: a new record was started

bool g_lockOnStart = false;

// The row's record of the table read again into the entry with its memo
// values (then locked when asked: the driver's memo read lets a lock of its
// own record go); false after the failure was reported.
bool ReadBaseline(DocumentRecord* doc, uint16_t table, const uint8_t* rowImage, TableEdit* e) {
    TableRecord* t = doc->tables[table - 1];
    auto* rowRecord = reinterpret_cast<const RecordBuffer*>(rowImage + 1);
    const RecordId id = RecordIdOf(t, rowRecord);
    std::vector<uint8_t> stored;
    int status = ReadRecordInto(t, id, &stored);
    bool locked = false;
    if (status == 0) {
        // The baseline is the record as the row showed it while the value was
        // typed: a change another user made since is asked about at the
        // commit instead of being written over. (A write through another
        // place of the table's alias group is shown in this place too.)
        const size_t size = std::min<size_t>({e->baseline.size(), e->Capacity(), stored.size()});
        std::memcpy(e->baseline.data(), rowRecord, size);
        std::memset(e->image.data(), 0, e->image.size());
        e->image[0] = rows::kStateLoaded;
        std::memcpy(e->image.data() + 1, stored.data(), std::min<size_t>(e->Capacity(), stored.size()));
        RowMemoStamps(t, e, 3);
        // Likewise a memo is compared with the value the view showed.
        ShownMemoStampsInto(doc, table, e);
        if (g_lockOnStart) {
            const fields::LockOutcome outcome = fields::RowLockAndCompare(
                t, id, reinterpret_cast<RecordBuffer*>(e->baseline.data()), false, false, &stored, &status);
            locked = outcome == fields::LockOutcome::kLocked;
        }
    }
    if (status == fields::kStatusCancelled) return false;  // the user declined the engine's retry question
    if (status != 0) {
        const int message = status == fields::kStatusRecordGone || status == fields::kStatusLockRefused
                                ? fields::kMsgRecordInUse
                                : fields::kMsgRecordNotRead;
        app::ShowMessageId(message, MB_ICONHAND, {t->displayName, status});
        return false;
    }
    e->state = kEntryFilled | (locked ? kEntryLocked : 0);
    return true;
}

// The fields of a table in calculation order (field order without one).
std::vector<uint16_t> AutoEnterOrder(const TableRecord* t) {
    std::vector<uint16_t> order;
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        const uint16_t index = t->calculationOrder ? t->calculationOrder[i] : static_cast<uint16_t>(i + 1);
        if (index >= 1 && index <= t->fieldCount) order.push_back(index);
    }
    return order;
}

// A new record's auto-enter values, in calculation order; a key copied from
// the parent is left alone. A failing field is reported and the next taken.
bool ApplyAutoEnter(DocumentRecord* doc, uint16_t table, TableEdit* e, uint16_t parent) {
    TableRecord* t = doc->tables[table - 1];
    bool any = false;
    for (uint16_t index : AutoEnterOrder(t)) {
        const uint32_t id = MakeFieldId(table, index);
        FieldRecord* f = &t->fields[index - 1];
        if (!schema::AutoEnterGet(f)) continue;
        if (parent && joins::JoinUsesField(doc, id, table, parent)) continue;
        const int status = schema::AutoEnterApply(doc, id, e->Record(), e->Capacity(), schema::kRecordNew);
        if (status != 0) {
            app::ShowMessageId(status, MB_ICONEXCLAMATION, {f->name});
            continue;
        }
        f->optionFlags |= 0xC000;
        any = true;
    }
    return any;
}

void StartNewImage(TableRecord* t, const uint8_t* rowImage, bool duplicate, TableEdit* e) {
    if (duplicate) {
        std::memcpy(e->image.data(), rowImage, e->image.size());
        // The copy takes the source's memo values as its own new values: it
        // must never share the source's memo blocks.
        RowMemoStamps(t, e, 3);
        for (uint16_t i = 0; i < t->fieldCount; ++i) {
            const uint32_t type = t->fields[i].dataType & 0xFFFF;
            if (type != 4 && type != 6) continue;
            FieldDescriptor scratch{};
            if (const FieldDescriptor* d = schema::FldDescriptor(t, &t->fields[i], &scratch))
                DataBuffSetValue(d, e->Record(), e->Capacity(), nullptr);
            e->fields[i].changed = e->fields[i].hasValue ? 1 : 0;
            std::memset(e->fields[i].stamp, 0, sizeof e->fields[i].stamp);
        }
        // The copy is a new record: no record id of its own.
        RecordBuffer* r = e->Record();
        std::memset(RecordStateOf(r) + 1, 0, TableIsOpen(t) ? t->engineTable->recordIdSize : 0);
    } else {
        const std::vector<uint8_t> blank = std::vector<uint8_t>(e->image.size(), 0);
        std::memcpy(e->image.data(), blank.data(), blank.size());
        DataBuffInit(t->fieldCount, TableIsOpen(t) ? t->engineTable->recordIdSize : 0, e->Record());
    }
    e->image[0] = rows::kStateNew;
    *RecordStateOf(e->Record()) = kBufferNew;
    e->state = kEntryFilled;
}

}  // namespace

void SetEditLocksOnStart(bool on) { g_lockOnStart = on; }

bool RowPrepareFieldChange(Row* row, uint32_t fieldId) {
    DocumentRecord* doc = app::CurrentView().document;
    const uint16_t table = FieldIdTable(fieldId);
    TableRecord* t = schema::DocGetTable(doc, table);
    if (!doc || !row || !t || table > doc->tableCount) return false;
    if (!fields::FldCheckEditable(fieldId, row, true, false)) return false;
    if (app::CurrentInFindMode()) return true;
    uint8_t* rowImage = rows::RowImageAt(doc, row, table);
    if (!rowImage) return false;
    if (rowImage[0] == rows::kStateUnread) app::Neighbour().records->RowMoveTableRecord(row, table, rows::kMoveFirst);
    EditSnapshot* s = EditSnapshotOf();
    // An edit of another record is committed first.
    if (s && s->viewRow && s->viewRow == row && AnyFilled(s) && !SameRecords(s, row)) {
        uint16_t flags = 0;
        if (!RowCommit(row, &flags)) return false;
        s = EditSnapshotOf();
    }
    if (!s) s = EditSnapshotCreate();
    if (!s) return false;
    TableEdit* e = EditSnapshotTable(table);
    if (!e) return false;
    if (e->state & kEntryFilled) return true;
    const bool firstEntry = !AnyFilled(s);
    if (firstEntry) std::memcpy(s->row.data(), row, s->row.size());
    const uint8_t state = rowImage[0];
    if (state == rows::kStateLoaded) {
        if (!ReadBaseline(doc, table, rowImage, e)) {
            if (firstEntry) EditSnapshotFree();
            return false;
        }
        // The record changed since the row showed it: the row shows it now.
        std::memcpy(rowImage, e->image.data(), e->image.size());
    } else {
        StartNewImage(t, rowImage, state == rows::kStateCopied, e);
        const uint16_t main = app::CurrentMainTable();
        const uint16_t parent = table == main ? 0 : joins::DocGetJoinEntry(doc, main, table);
        if (state == rows::kStateCopied) e->state |= kEntryChanged;  // a copy is written even unchanged
        else if (ApplyAutoEnter(doc, table, e, parent)) e->state |= kEntryChanged;
        if (parent) {
            uint8_t changed = 0;
            joins::JoinCopyKeys(doc, table, e->image.data(), &changed, parent, s->Rows(), true);
            if (changed & 1) e->state |= kEntryChanged;
        }
        std::memcpy(rowImage, e->image.data(), e->image.size());
        rows::RowSetSlot(row, table, 0);
        app::Neighbour().script->ScrRaiseViewEvent(app::CurrentView().window, kEventNewRecord, table);
    }
    s->viewRow = row;
    std::memcpy(rows::RowImageAt(doc, s->Rows(), table), e->image.data(), e->image.size());
    // Auto-enter values of a new record reach the calculated fields too.
    if (e->state & kEntryChanged) FormulaRecalcChanged(row);
    return true;
}

int RowStartNewRecord(Row* row, uint16_t table, bool duplicate) {
    DocumentRecord* doc = app::CurrentView().document;
    TableRecord* t = schema::DocGetTable(doc, table);
    if (!doc || !row || !t || table > doc->tableCount) return -1;
    if ((t->tableFlags & 0x01) || (t->accessMarks & 0x8000)) {
        app::ShowMessageId(fields::kMsgTableReadOnly, MB_ICONHAND, {t->displayName});
        return fields::kMsgTableReadOnly;
    }
    uint8_t* image = rows::RowImageAt(doc, row, table);
    if (!image) return -1;
    if (EditSnapshot* s = EditSnapshotOf(); s && AnyFilled(s)) {
        uint16_t flags = 0;
        if (!RowCommit(row, &flags)) return -1;
    }
    image[0] = duplicate && image[0] == rows::kStateLoaded ? rows::kStateCopied : rows::kStateNew;
    rows::RowSetSlot(row, table, 0);
    app::Neighbour().records->RecPosMarkDependents(row, table);
    // The new record lives in the snapshot from now on.
    uint32_t fieldId = 0;
    for (uint16_t i = 1; i <= t->fieldCount && !fieldId; ++i)
        if (fields::FldCheckEditable(MakeFieldId(table, i), row, false, false)) fieldId = MakeFieldId(table, i);
    if (!fieldId) return -1;
    return RowPrepareFieldChange(row, fieldId) ? 0 : -1;
}

}  // namespace editing
