/*
 * Keeps one pending-edit snapshot per view in a process-wide map keyed by the view's address.
 * Lookups go through the current view, so the right view must be current before calling in.
 * Creation builds a zeroed row plus one entry per table; other code fills them, and the clear and
 * free functions reset or drop them. The record helpers find the state byte and record id by
 * computing offsets inside an engine record buffer.
 */
#include "edit_snapshot.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "qengine.h"
#include "recalc.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "schema.h"
#include "shown_memos.h"
#include "view_context.h"

namespace editing {

namespace {

std::map<const void*, std::unique_ptr<EditSnapshot>>& Snapshots() {
    static std::map<const void*, std::unique_ptr<EditSnapshot>> snapshots;
    return snapshots;
}

const void* CurrentViewKey() { return app::CurrentView().view; }

// An open table reports its own id width; a closed one falls back on the stored width plus one, so
// 5 gives 4, and both 0 and 1 give 0.
uint32_t IdSize(const TableRecord* t) {
    if (TableIsOpen(t)) return t->engineTable->recordIdSize;
    return t->recordIdSizePlusOne > 1 ? t->recordIdSizePlusOne - 1u : 0;
}

void InitEntry(const TableRecord* t, TableEdit* e) {
    e->image.assign(t->recordImageSize ? t->recordImageSize : 1u, 0);
    e->baseline.assign(e->image.size() > 1 ? e->image.size() - 1 : 1u, 0);
    // Only an image with room for the state byte, the 8-byte header and 4 bytes per field is
    // formatted: with 3 fields it must exceed 21 bytes. A smaller one stays zeroed.
    if (e->image.size() > 1 + 8u + 4u * t->fieldCount) {
        DataBuffInit(t->fieldCount, IdSize(t), e->Record());
        DataBuffInit(t->fieldCount, IdSize(t), reinterpret_cast<RecordBuffer*>(e->baseline.data()));
    }
    e->state = 0;
    e->fields.assign(t->fieldCount, FieldEdit{});
}

// Table numbers start at 1, so table 1 is entry 0 and the variable table takes the slot after the
// last table. The number is not checked here; callers do that first.
uint16_t EntryIndex(const DocumentRecord* doc, uint16_t table) {
    if (table == rows::kVariableTable) return doc->tableCount;
    return static_cast<uint16_t>(table - 1);
}

}  // namespace

bool IsStoredId(const RecordId& id) {
    return std::any_of(id.begin(), id.end(), [](char c) { return c != 0; });
}

RecordId RecordIdOf(const TableRecord* table, const RecordBuffer* record) {
    if (!table || !record) return RecordId();
    const auto* b = reinterpret_cast<const uint8_t*>(record);
    // The field count is the little-endian word at bytes 6 and 7. With 3 fields the state byte is
    // at 8 + 12 = 20 and the id starts at 21.
    const uint16_t fieldCount = static_cast<uint16_t>(b[6] | (b[7] << 8));
    const auto* id = reinterpret_cast<const char*>(b + 8 + 4u * fieldCount + 1);
    return RecordId(id, IdSize(table));
}

SlotWord RecordIdAddress(RecordBuffer* record) { return reinterpret_cast<SlotWord>(RecordStateOf(record) + 1); }

uint8_t* RecordStateOf(RecordBuffer* record) {
    auto* b = reinterpret_cast<uint8_t*>(record);
    const uint16_t fieldCount = static_cast<uint16_t>(b[6] | (b[7] << 8));
    return b + 8 + 4u * fieldCount;
}

EditSnapshot* EditSnapshotOf() {
    auto it = Snapshots().find(CurrentViewKey());
    if (it == Snapshots().end()) return nullptr;
    // A snapshot made for another document counts as none, and the next creation replaces it.
    if (it->second->doc != app::CurrentView().document) return nullptr;
    return it->second.get();
}

EditSnapshot* EditSnapshotCreate() {
    if (EditSnapshot* s = EditSnapshotOf()) return s;
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc) return nullptr;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        TableRecord* table = doc->tables[t - 1];
        for (uint16_t i = 0; i < table->fieldCount; ++i) table->fields[i].optionFlags &= ~0x4000u;
    }
    // Change marks left from an earlier edit (for the views to repaint) go.
    ClearChangeMarks(doc);
    auto s = std::make_unique<EditSnapshot>();
    s->doc = doc;
    s->row.assign(rows::RowSizeFor(doc, 0), 0);
    // The extra slot exists even without a variable table, so the index tableCount is always
    // valid.
    s->tables.resize(doc->tableCount + 1u);
    for (uint16_t t = 1; t <= doc->tableCount; ++t) InitEntry(doc->tables[t - 1], &s->tables[t - 1]);
    if (doc->variableTable) InitEntry(doc->variableTable, &s->tables[doc->tableCount]);
    EditSnapshot* raw = s.get();
    Snapshots()[CurrentViewKey()] = std::move(s);
    return raw;
}

TableEdit* EditSnapshotTable(uint16_t table) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || !rows::RowImageTable(doc, table)) return nullptr;
    EditSnapshot* s = EditSnapshotCreate();
    return s ? &s->tables[EntryIndex(doc, table)] : nullptr;
}

Row* EditSnapshotRow() {
    EditSnapshot* s = EditSnapshotOf();
    return s ? s->Rows() : nullptr;
}

int EditSnapshotFlag() {
    EditSnapshot* s = EditSnapshotOf();
    return s ? s->changedFlag : 0;
}

void EditSetSnapshotFlag() {
    if (EditSnapshot* s = EditSnapshotOf()) s->changedFlag = 1;
}

void EditRevertRow(Row* row) {
    EditSnapshot* s = EditSnapshotOf();
    // Copies the snapshot row's full size, so the target must be a row of the same document
    // layout.
    if (s && row) std::memcpy(row, s->row.data(), s->row.size());
}

void EditSnapshotClearTable(uint16_t table) {
    EditSnapshot* s = EditSnapshotOf();
    if (!s || !rows::RowImageTable(s->doc, table)) return;
    TableEdit& e = s->tables[EntryIndex(s->doc, table)];
    // The variable table's current record holds the document's own values, so only the edit entry
    // is reset.
    if (table == rows::kVariableTable) {
        InitEntry(s->doc->variableTable, &e);
        return;
    }
    InitEntry(s->doc->tables[table - 1], &e);
    TableRecord* t = s->doc->tables[table - 1];
    // Only the state byte changes; the old field bytes stay in the buffer.
    if (t->currentRecord) *RecordStateOf(t->currentRecord) = kBufferEmpty;
}

// The snapshot itself survives, along with its row and undo step.
void EditSnapshotClearAll() {
    EditSnapshot* s = EditSnapshotOf();
    if (!s) return;
    for (uint16_t t = 1; t <= s->doc->tableCount; ++t) EditSnapshotClearTable(t);
    if (s->doc->variableTable) EditSnapshotClearTable(rows::kVariableTable);
    s->changedFlag = 0;
}

void EditSnapshotFree() { Snapshots().erase(CurrentViewKey()); }

// Takes the view as a key instead of using the current one, so it also works while another view is
// current.
void EditSnapshotFreeFor(const void* view) {
    Snapshots().erase(view);
    ValueCacheFreeFor(view);
    ShownMemoFreeFor(view);
}

}  // namespace editing
