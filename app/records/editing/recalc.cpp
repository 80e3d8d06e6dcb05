// What a changed value ripples into before commit: dependent calculated
// fields get the change mark (the views repaint and the value cache drops
// them), and related records whose join key changed are fetched again.
#include "formula_block.h"
#include "recalc.h"

#include <cstring>

#include "byte_order.h"
#include "calc_eval.h"
#include "editing.h"
#include "joins.h"
#include "qengine.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "schema.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace editing {

namespace {

constexpr uint16_t kChangeMark = joins::kFieldChangeMark;

// Passed through the void pointer of exprFindFld to OnReference. found belongs to one formula and
// starts false for each, while tables is shared and gathers flags over all formulas of a run.
struct ChangedReferences {
    DocumentRecord* doc;
    std::vector<uint8_t>* tables;
    bool found;
};

// A field reference of a formula: a changed stored field flags its table, a
// changed calculated field only counts.
int OnReference(uint8_t* operands, void* user) {
    auto* search = static_cast<ChangedReferences*>(user);
    // The field id starts one byte into the operands and is read through Get32.
    const uint32_t id = bytes::Get32(operands + 1);
    const FieldRecord* field = schema::FldGetById(search->doc, id);
    if (!field || !(field->optionFlags & kChangeMark)) return 0;
    // Table n uses slot n - 1 and the variable table the extra last slot: with five tables, table
    // 3 sets slot 2 and a variable sets slot 5. An id of neither kind sets no slot but still
    // counts as found.
    const uint16_t table = FieldIdTable(id);
    if (table >= 1 && table <= search->doc->tableCount) (*search->tables)[table - 1] = 1;
    else if (table == kTableVariable) (*search->tables)[search->doc->tableCount] = 1;
    search->found = true;
    return 0;
}

// The calculated fields in calculation order, then any the order lacks.
std::vector<uint16_t> CalculationOrder(const TableRecord* calc) {
    std::vector<uint16_t> order;
    // Indexes are 1-based, hence the extra element. Out-of-range and repeated entries are dropped:
    // four fields with the order 3, 1, 3, 9 give 3, 1, 2, 4.
    std::vector<bool> seen(calc->fieldCount + 1u, false);
    for (uint16_t i = 0; calc->calculationOrder && i < calc->fieldCount; ++i) {
        const uint16_t index = calc->calculationOrder[i];
        if (index >= 1 && index <= calc->fieldCount && !seen[index]) {
            seen[index] = true;
            order.push_back(index);
        }
    }
    for (uint16_t index = 1; index <= calc->fieldCount; ++index)
        if (!seen[index]) order.push_back(index);
    return order;
}

// Whether table x lies below table c in the join tree rooted at main.
bool IsBelow(const DocumentRecord* doc, uint16_t main, uint16_t x, uint16_t c) {
    // Climbs from x one join at a time towards main. x itself is not compared, so a table is not
    // below itself and callers test equality separately. With tables 1-2-3 joined in a line and
    // main 1, table 3 is below 2. The step limit ends the walk if the entries never reach main.
    uint16_t current = x;
    for (uint16_t steps = 0; steps <= doc->tableCount && current != main; ++steps) {
        current = joins::DocGetJoinEntry(doc, main, current);
        if (current == 0) return false;
        if (current == c) return true;
    }
    return false;
}

// Whether the field is one of the table's keys of its join with child.
bool IsKeyTowards(DocumentRecord* doc, uint32_t fieldId, uint16_t table, uint16_t child) {
    const JoinRecord* join = joins::JoinBetween(doc, table, child);
    if (!join) return false;
    // Either side of the join may hold this table, so the side is chosen by table id before its
    // key list is searched.
    const JoinSide& own = join->sideA.tableId == table ? join->sideA : join->sideB;
    for (uint16_t i = 0; own.fieldIds && i < join->pairCount; ++i)
        if (own.fieldIds[i] == fieldId) return true;
    return joins::JoinUsesField(doc, fieldId, table, child);
}

}  // namespace

std::vector<uint16_t> KeyedChildrenOf(DocumentRecord* doc, uint32_t fieldId) {
    std::vector<uint16_t> children;
    const uint16_t table = FieldIdTable(fieldId);
    const uint16_t main = app::CurrentMainTable();
    if (!doc->joinMatrix || table == 0 || table > doc->tableCount || main == 0 || main > doc->tableCount)
        return children;
    // A child is a table whose next step towards main is this field's table. The join leading up
    // to main therefore never counts, even when the field is a key of it.
    for (uint16_t c = 1; c <= doc->tableCount; ++c)
        if (c != table && c != main && joins::DocGetJoinEntry(doc, main, c) == table &&
            IsKeyTowards(doc, fieldId, table, c))
            children.push_back(c);
    return children;
}

namespace {

// An image in the new state is kept, because it has no stored record to fetch in its place. The
// tables below the child are marked in either case.
void MarkUnread(DocumentRecord* doc, Row* row, uint16_t main, uint16_t child) {
    if (!row) return;
    if (uint8_t* image = rows::RowImageAt(doc, row, child))
        if (image[0] != rows::kStateNew) image[0] = rows::kStateUnread;
    joins::JoinMarkRowBelow(row, doc, main, child);
}

}  // namespace

// Spreads marks but computes no values: callers must have set the change mark on the changed
// fields first. The result flags tables whose marked fields are referenced by formulas newly
// marked in this run, plus parents of summarised tables.
std::vector<uint8_t> FormulaRecalcChanged(Row* row) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc) return {};
    std::vector<uint8_t> tables(doc->tableCount + 1u, 0);
    TableRecord* calc = doc->calcTable;
    const uint16_t main = app::CurrentMainTable();
    if (calc && calc->fields) {
        const std::vector<uint16_t> order = CalculationOrder(calc);
        // Calculation order puts what a field depends on first; passes repeat
        // only for fields the order could not place (formulas in a cycle).
        for (bool grew = true; grew;) {
            // If field 1 uses field 2, field 2 uses a changed stored field and the order is 1, 2,
            // the first pass marks 2, the second marks 1 and the third finds nothing. Marked
            // fields are skipped, so the passes must end.
            grew = false;
            for (uint16_t index : order) {
                FieldRecord& f = calc->fields[index - 1];
                if ((f.optionFlags & kChangeMark) || !f.formula) continue;
                ChangedReferences search{doc, &tables, false};
                exprFindFld(const_cast<uint8_t*>(FormulaCode(f.formula)), &OnReference, &search);
                if (!search.found) continue;
                f.optionFlags |= kChangeMark;
                grew = true;
                if (schema::FormulaSummarisesRecords(f.formula) && f.summaryDefinition) {
                    const uint16_t over = records::CalcFieldTable(doc, FormulaCode(f.formula), main);
                    // A summary changes what the table one step nearer main shows, so that table
                    // is flagged too. Zero from either lookup flags nothing.
                    const uint16_t parent = over ? joins::DocGetJoinEntry(doc, main, over) : 0;
                    if (parent >= 1 && parent <= doc->tableCount) tables[parent - 1] = 1;
                }
            }
        }
    }
    ValueCacheInvalidate(doc);
    (void)row;
    return tables;
}

// Only asks and alters nothing. It is true when a stored record of a keyed child, or of a table
// below one, has pending changes in the snapshot. New records do not count, since KeyChangeApply
// can give them the new key.
bool KeyChangeFindRelated(Row* row, uint32_t fieldId) {
    DocumentRecord* doc = app::CurrentView().document;
    EditSnapshot* s = EditSnapshotOf();
    if (!doc || !s || !row) return false;
    const uint16_t main = app::CurrentMainTable();
    for (uint16_t child : KeyedChildrenOf(doc, fieldId)) {
        for (uint16_t t = 1; t <= doc->tableCount; ++t) {
            if (t != child && !IsBelow(doc, main, t, child)) continue;
            const TableEdit& e = s->tables[t - 1];
            const bool existing = !e.image.empty() && e.image[0] == rows::kStateLoaded;
            if ((e.state & kEntryFilled) && (e.state & kEntryChanged) && existing) return true;
        }
    }
    return false;
}

// The new key must already be in the snapshot's rows, from which JoinCopyKeys takes it.
void KeyChangeApply(Row* row, uint32_t fieldId) {
    DocumentRecord* doc = app::CurrentView().document;
    EditSnapshot* s = EditSnapshotOf();
    if (!doc || !s) return;
    const uint16_t main = app::CurrentMainTable();
    const uint16_t table = FieldIdTable(fieldId);
    for (uint16_t child : KeyedChildrenOf(doc, fieldId)) {
        TableEdit& e = s->tables[child - 1];
        if ((e.state & kEntryFilled) && !e.image.empty() && e.image[0] == rows::kStateNew) {
            // A new related record takes the new key (the field carries the change mark).
            uint8_t changed = 0;
            joins::JoinCopyKeys(doc, child, e.image.data(), &changed, table, s->Rows(), false);
            if (changed & 1) e.state |= kEntryChanged;
            // The snapshot's row holds a second copy of the entry's image, and both must stay
            // equal after the key is copied.
            if (uint8_t* image = rows::RowImageAt(doc, s->Rows(), child))
                std::memcpy(image, e.image.data(), e.image.size());
        } else if ((e.state & kEntryFilled) && !(e.state & kEntryChanged)) {
            // An unchanged related record in the edit is no longer the related one.
            if (e.state & kEntryLocked) XUnlockRecord(doc->tables[child - 1]->engineTable);
            // Clearing comes after the unlock, because the entry's state is what tells that a lock
            // is held.
            EditSnapshotClearTable(child);
        }
        // The related records follow the new key: fetched again when next shown.
        MarkUnread(doc, row, main, child);
        // The displayed row and the snapshot's row are separate buffers, so both are marked.
        MarkUnread(doc, s->Rows(), main, child);
        // Marking every field of the child and the tables below it lets the recalculation after
        // the loop reach formulas that use any of them.
        for (uint16_t t = 1; t <= doc->tableCount; ++t)
            if (IsBelow(doc, main, t, child) || t == child)
                for (uint16_t i = 0; i < doc->tables[t - 1]->fieldCount; ++i)
                    doc->tables[t - 1]->fields[i].optionFlags |= kChangeMark;
    }
    FormulaRecalcChanged(row);
}

// Clears both top bits and keeps the rest, so 0xC005 becomes 0x0005.
void ClearCalculatedMarks(DocumentRecord* doc) {
    if (!doc || !doc->calcTable || !doc->calcTable->fields) return;
    for (uint16_t i = 0; i < doc->calcTable->fieldCount; ++i) doc->calcTable->fields[i].optionFlags &= ~0xC000u;
}

namespace {

// The order is fixed and null tables keep their place, because saving and restoring match tables
// by position.
std::vector<TableRecord*> MarkedTables(DocumentRecord* doc) {
    std::vector<TableRecord*> tables(doc->tables, doc->tables + doc->tableCount);
    tables.push_back(doc->variableTable);
    tables.push_back(doc->calcTable);
    return tables;
}

constexpr uint16_t kFieldMarks = 0xC000;
constexpr uint16_t kTableMarks = 0x30;
constexpr uint16_t kTableAffected = 0x20;
constexpr uint16_t kTableAffectedBelow = 0x10;

}  // namespace

SavedMarks TblSaveMarks(DocumentRecord* doc) {
    SavedMarks saved;
    if (!doc) return saved;
    for (TableRecord* t : MarkedTables(doc)) {
        // A null table still adds an entry here and an empty field list below, keeping the two
        // lists parallel.
        saved.tableMarks.push_back(t ? t->tableFlags & kTableMarks : 0);
        std::vector<uint16_t> fields;
        for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i)
            fields.push_back(t->fields[i].optionFlags & kFieldMarks);
        saved.fieldMarks.push_back(std::move(fields));
    }
    return saved;
}

// Marks are added, not replaced: a saved 0x8000 over a current 0x4000 gives 0xC000. A caller
// wanting exactly the saved state has to clear the marks first. The size checks cover a document
// whose tables or fields grew or shrank in between.
void TblRestoreMarks(DocumentRecord* doc, const SavedMarks& marks) {
    if (!doc) return;
    const std::vector<TableRecord*> tables = MarkedTables(doc);
    for (size_t n = 0; n < tables.size() && n < marks.tableMarks.size(); ++n) {
        TableRecord* t = tables[n];
        if (!t) continue;
        t->tableFlags |= marks.tableMarks[n];
        for (size_t i = 0; t->fields && i < t->fieldCount && i < marks.fieldMarks[n].size(); ++i)
            t->fields[i].optionFlags |= marks.fieldMarks[n][i];
    }
}

void TblMarkJoinedAffected(DocumentRecord* doc, uint16_t table, bool includeSelf) {
    if (!doc || table == 0 || table > doc->tableCount) return;
    const uint16_t main = app::CurrentMainTable();
    const auto markAll = [&](uint16_t t) {
        TableRecord* r = doc->tables[t - 1];
        r->tableFlags |= kTableAffected;
        for (uint16_t i = 0; i < r->fieldCount; ++i) r->fields[i].optionFlags |= kChangeMark;
    };
    // The path from the table up to the main table.
    uint16_t current = table;
    // The test against main comes before the step, so main itself is still marked. With tables
    // 1-2-3 in a line and main 1, starting at 3 marks 2 and then 1. Starting at main marks nothing
    // here.
    for (uint16_t steps = 0; doc->joinMatrix && steps <= doc->tableCount && current != main; ++steps) {
        current = joins::DocGetJoinEntry(doc, main, current);
        if (current == 0) break;
        markAll(current);
    }
    // Without includeSelf the table gets only its own flag, and its fields stay unmarked.
    if (includeSelf) markAll(table);
    else doc->tables[table - 1]->tableFlags |= kTableAffectedBelow;
    // These calculated fields are chosen by their formula flag alone, without looking at which
    // tables they refer to.
    TableRecord* calc = doc->calcTable;
    for (uint16_t i = 0; calc && calc->fields && i < calc->fieldCount; ++i)
        if (calc->fields[i].formula && (FormulaFlags(calc->fields[i].formula) & 0x02))
            calc->fields[i].optionFlags |= kChangeMark;
}

// Stored and variable fields lose only the change mark, calculated fields both top bits. Table
// flags set by TblMarkJoinedAffected stay.
void ClearChangeMarks(DocumentRecord* doc) {
    if (!doc) return;
    for (uint16_t t = 1; t <= doc->tableCount; ++t)
        for (uint16_t i = 0; i < doc->tables[t - 1]->fieldCount; ++i)
            doc->tables[t - 1]->fields[i].optionFlags &= ~kChangeMark;
    if (TableRecord* v = doc->variableTable)
        for (uint16_t i = 0; v->fields && i < v->fieldCount; ++i) v->fields[i].optionFlags &= ~kChangeMark;
    ClearCalculatedMarks(doc);
}

}  // namespace editing
