/*
 * Answers small questions about the current view's rows and keeps the marks those answers rest on.
 * A redraw decision starts from a field's changed mark, then looks at the state byte of the row's
 * image for a table and at the join paths from the main table. The row test hands the stored
 * engine find a callback that takes values from the row itself. View state and record cache are
 * looked up again on each call, so results depend on which view is current.
 */
#include "find_shared.h"

#include <cstring>
#include <utility>

#include "joins.h"
#include "qengine_find.h"
#include "rec_cache.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "schema.h"
#include "view_data_state.h"
#include "view_rows.h"

namespace foundsets {

namespace {

constexpr uint16_t kTableMarks = 0x0030;
constexpr uint16_t kTableOnPath = 0x0010;
constexpr uint32_t kNoField = 0xAAAAAAAAu;

// The first byte of an image is its state. A missing image, or a state other than loaded or new,
// counts as no linked record.
bool Linked(const DocumentRecord* doc, const Row* row, uint16_t table) {
    const uint8_t* image = rows::RowImageAt(doc, row, table);
    return image && (image[0] == rows::kStateLoaded || image[0] == rows::kStateNew);
}

void ClearFieldMarks(TableRecord* t) {
    if (!t) return;
    t->tableFlags &= static_cast<uint16_t>(~kTableMarks);
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i)
        t->fields[i].optionFlags &= static_cast<uint16_t>(~kFieldChanged);
}

// Value callback for FndEvalAll, with the row as its user pointer. A null field value is reported
// as empty and leaves *value untouched; the return stays 0, so an empty field is no error.
int RowValue(uint32_t fieldId, const void** value, int* empty, void* user) {
    const void* v = rows::RowFieldValue(static_cast<Row*>(user), fieldId);
    *empty = v ? 0 : 1;
    if (v) *value = v;
    return 0;
}

}  // namespace

int FldNeedsRefresh(uint32_t fieldId, const Row* row, int table) {
    ViewDataState* s = CurrentDataState();
    DocumentRecord* doc = s ? s->doc : nullptr;
    const FieldRecord* f = doc ? schema::FldGetById(doc, fieldId) : nullptr;
    if (!f || !(f->optionFlags & kFieldChanged)) return 0;
    // In find mode, or with no edit snapshot, the changed mark alone decides and the row's links
    // are not consulted.
    if (app::CurrentInFindMode() || !s->editSnapshot) return 1;
    const uint16_t main = s->mainTable;
    const uint16_t given = table <= 0 ? main : static_cast<uint16_t>(table);
    uint16_t ft = FieldIdTable(fieldId);
    if (ft == kTableCalculated) {
        // Any table on the way from the main table with a linked record.
        for (uint16_t t = 1; t <= doc->tableCount; ++t)
            if (Linked(doc, row, t) && (t == main || joins::DocGetJoinEntry(doc, main, t) != 0)) return 1;
    } else if (ft >= 1 && ft <= doc->tableCount) {
        if (Linked(doc, row, ft)) return 1;
        // The row may lack a record in the field's own table and still need a redraw when that
        // table lies between main and the given one. With main 1, given 3 and a path through 2, a
        // marked field of table 2 counts if table 2 carries flag 0x10.
        if ((doc->tables[ft - 1]->tableFlags & kTableOnPath) && given != main &&
            rows::JoinPathContains(main, given, ft))
            return 1;
    }
    // A new record in the given table forces the redraw of a marked field, whichever table the
    // field belongs to.
    if (given != main && given >= 1 && given <= doc->tableCount) {
        const uint8_t* image = rows::RowImageAt(doc, row, given);
        if (image && image[0] == rows::kStateNew) return 1;
    }
    return 0;
}

int RowCacheHold(const Row* row, uint16_t table, int delta) {
    rows::RowsContext c = rows::CurrentRowsContext();
    rows::RecCache* cache = rows::ViewCache(c);
    if (!cache) return 0;
    const int located = rows::RecCacheLocate(cache, row, table);
    rows::CacheTable* ct = cache->Table(table);
    // The node is taken from the cache table's current pointer only after the locate returned 1;
    // other results go back unchanged and no count moves.
    if (located != 1 || !ct || !ct->current) return located;
    rows::CacheNode* node = ct->current;
    // A delta of 0 means hold at least once: a node with 0 references goes to 1, one with 2 stays
    // at 2.
    if (delta == 0) delta = node->references == 0 ? 1 : 0;
    node->references += delta;
    // More releases than holds are reported and the count restarts at 0, so a later hold counts
    // from a valid base.
    if (node->references < 0) {
        rows::ProgramError();
        node->references = 0;
    }
    return located;
}

void TblClearMarks(DocumentRecord* doc) {
    if (!doc) return;
    for (uint16_t t = 0; t < doc->tableCount; ++t) ClearFieldMarks(doc->tables[t]);
    ClearFieldMarks(doc->calcTable);
    ClearFieldMarks(doc->variableTable);
}

int FindRecordMatchesCurrent(const Row* row) {
    ViewDataState* s = CurrentDataState();
    const FoundSetEntry* e = s ? FoundSetEntryOf(s->foundSet, s->mainTable) : nullptr;
    // Without an engine find there is no condition to fail, so the row matches. A failed
    // evaluation below counts as no match.
    if (!e || !e->engineFind) return 1;
    int matched = 0;
    if (FndEvalAll(e->engineFind, &RowValue, const_cast<Row*>(row), &matched, kTableUnused, s->doc) != 0) return 0;
    return matched ? 1 : 0;
}

int ExprSingleTableCheck(uint8_t* operands, void* context) {
    auto* c = static_cast<SingleTableContext*>(context);
    uint32_t fieldId = 0;
    // The field id starts one byte into the operands, so it is copied bytewise rather than read
    // through a possibly misaligned pointer.
    std::memcpy(&fieldId, operands + 1, 4);
    uint16_t table = FieldIdTable(fieldId);
    if (table == kTableCalculated) {
        // A calculated field counts with the table its formula is based on.
        const FieldRecord* f = schema::FldGetById(c->doc, fieldId);
        const uint16_t based = f && f->formula ? FormulaBaseTable(f->formula) : 0;
        // With no base table the field takes the table chosen so far and is accepted. If none is
        // chosen yet, this stores 0 and the next reference can still choose.
        table = based ? based : c->table;
    }
    // For references to tables 2, 2 and 5, the first sets the context to 2, the second passes and
    // the third is overwritten. Both outcomes return 0, so a refusal shows only in the operand.
    if (table != rows::kVariableTable && (c->table == 0 || c->table == table)) {
        c->table = table;
        return 0;
    }
    std::memcpy(operands + 1, &kNoField, 4);
    return 0;
}

void TblSwapRecords(TableRecord* a, TableRecord* b) {
    if (!a || !b || a == b) return;
    // Found sets still reading from either engine table read to the end first.
    if (TableIsOpen(a)) FoundSetsSettleTable(a->engineTable);
    if (TableIsOpen(b)) FoundSetsSettleTable(b->engineTable);
    std::swap(*a, *b);
    // b now holds a's old record; with flag 0x10 the open tables stay put.
    if (b->tableFlags & kTableOnPath) {
        // Swapping these two members again undoes the whole swap for them: counts of 10 in a and
        // 20 in b become 20 and 10, then 10 and 20 again.
        std::swap(a->engineTable, b->engineTable);
        std::swap(a->recordCount, b->recordCount);
    }
}

bool ViewShowsWholeTable(bool withSort) {
    ViewDataState* s = CurrentDataState();
    if (!s || !s->foundSet) return true;
    const FoundSet* f = s->foundSet;
    // A set with no find but with a sort shows the whole table when withSort is false, and does
    // not when it is true.
    return !s->previous && f->findIndex == 0 && (!withSort || !f->sort) && s->tree.count == 0;
}

}  // namespace foundsets
