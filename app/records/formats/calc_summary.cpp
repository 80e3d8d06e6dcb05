// The summary of a calculated field over the related records of a record.
#include "calc_eval.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "calc_internal.h"
#include "joins.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "value_sizes.h"
#include "view_context.h"

namespace records {

using namespace calc;

namespace {

// What one walk carries through its recursion. `state` points into the formula block itself, so
// the running summaries live in the field's formula and not in the walk; `row` is the duplicate
// that gets moved.
struct SummaryWalk {
    DocumentRecord* doc;
    uint16_t main;
    uint16_t summaryTable;
    uint8_t* formula;
    uint8_t* state;
    app::RecPosBuffer* row;
    // Zero lets the walk go on; -1 ends the loops at every level.
    int status;
};

// Prunes the walk to branches that lead to the summary table, so unrelated detail tables are not
// stepped through.
bool OnPathTo(const SummaryWalk& w, uint16_t table) {
    return table == w.summaryTable || joins::JoinPathPasses(w.doc, w.main, table, w.summaryTable);
}

bool HasRecord(const SummaryWalk& w, uint16_t table) {
    return app::RecPosStatus(w.doc, w.row, table) != app::kRowEmpty;
}

// Every record of the tables below `parent` on the path to the summary
// table; at the summary table each record is added to the summaries.
void WalkBelow(SummaryWalk& w, uint16_t parent) {
    // Visits the tables whose join entry is `parent`, skipping the main table. The status test
    // here and in the inner loop lets an error deep in the recursion unwind without touching
    // further records.
    for (uint16_t t = 1; t <= w.doc->tableCount && w.status == 0; ++t) {
        if (t == w.main || joins::DocGetJoinEntry(w.doc, w.main, t) != parent || !OnPathTo(w, t)) continue;
        if (!app::RecMoveFirst(w.row, t) || !HasRecord(w, t)) continue;
        do {
            // The walk does not go below the summary table. An intermediate table recurses once
            // for each of its records: two records with three summary records each give six calls
            // of exprSumInc.
            if (t == w.summaryTable) {
                CalcContext context;
                context.doc = w.doc;
                context.table = t;
                context.row = w.row;
                CalcPrefetchFields(w.formula, &context);
                if (exprSumInc(FormulaCode(w.formula), &CalcValueCallback, w.state, &context) != 0 || context.error)
                    w.status = -1;
                // Freed after each record, so that memo values do not pile up over a long walk.
                MemoListFree();
            } else {
                WalkBelow(w, t);
            }
        } while (w.status == 0 && app::RecMoveNext(w.row, t, 1) && HasRecord(w, t));
    }
}

}  // namespace

// Returns 0 when the summary could not be made and 1 once the formula was evaluated, even if its
// result is blank. The output is set to blank first, so the early returns leave a valid blank
// value.
int CalcSummaryOverDetails(uint32_t fieldId, void* row, uint16_t placementTable, uint16_t summaryTable,
                           void* output, int size) {
    auto* out = static_cast<uint8_t*>(output);
    if (!out || size <= 0) return 0;
    std::memset(out, 0, static_cast<size_t>(size));
    out[0] = kValueBlankFlag;
    DocumentRecord* doc = app::CurrentView().document;
    FieldRecord* field = doc ? CalculatedField(doc, fieldId) : nullptr;
    if (!field || !Evaluable(field->formula) || !row) return 0;
    uint8_t* state = SummaryState(field->formula);
    if (!state) return 0;
    // The walk moves a copy: the row keeps its records.
    app::RecPosBuffer* copy = app::RecPosDuplicateFor(doc, static_cast<app::RecPosBuffer*>(row));
    if (!copy) return 0;
    SummaryWalk w{doc, app::CurrentMainTable(), summaryTable, field->formula, state, copy, 0};
    // The state outlives the call inside the formula block, so it must be reset before the walk
    // adds the first record.
    exprSumInit(FormulaCode(field->formula), state);
    if (placementTable == summaryTable) {
        w.status = -1;  // a summary of the placement's own table is not over related records
    } else {
        WalkBelow(w, placementTable);
    }
    app::RecPosFree(copy);
    if (w.status != 0) {
        MemoListFree();
        return 0;
    }
    CalcContext context;
    context.doc = doc;
    context.table = placementTable;
    context.row = row;
    ExprResult result{};
    // The accumulated state supplies the summaries, while the context names the caller's own row
    // at the placement table and not the moved copy.
    const int status = exprEval(FormulaCode(field->formula), &result, &CalcValueCallback, state, &context);
    MemoListFree();
    if (status != 0 || context.error || result.blank || !result.value || result.type == kValueMemo) return 1;
    if (!CopyResult(result, out, size)) {
        // A result that found no place is shown as blank and does not leave a partly written
        // value.
        std::memset(out, 0, static_cast<size_t>(size));
        out[0] = kValueBlankFlag;
    }
    return 1;
}

}  // namespace records
