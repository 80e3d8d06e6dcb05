// Expression indexes of a document's tables.
#include "expr_index.h"

#include "formulas.h"
#include "neighbours.h"
#include "qengine.h"
#include "schema.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace docopen {

// Has the engine build an index over one table from an expression. When the record holds no
// expression, one is compiled from the field for the engine and kept there, so a later call with
// the same record does not look at fieldId. The wait cursor and any progress dialog are opened
// before XIndex and closed after it, whether it succeeds or not.
int TblBuildExprIndex(DocumentRecord* doc, uint16_t tableId, ExprIndexRecord* index, uint32_t fieldId,
                      SlotWord option1, SlotWord option2) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t || !index || !TableIsOpen(t)) return kIndexNoExpression;
    if (!index->expression) {
        index->expression = schema::FormulaMakeExpression(doc, fieldId, schema::kFormulaForEngine);
        if (!index->expression) return kIndexNoExpression;
        index->size = exprSizeS(index->expression);
    }
    app::DialogKitServices* dialogs = app::Neighbour().dialogs;
    const bool counted = t->recordCount >= 0;
    app::BeginWaitCursor();
    if (counted) {
        dialogs->DlgProgressOpen(1);
        // Above ten records the range is a tenth of the count, rounded down: 25 records give 2,
        // while 10 give 10.
        const int32_t steps = t->recordCount > 10 ? t->recordCount / 10 : t->recordCount;
        dialogs->DlgProgressSetPhase(1, kPhaseIndex);
        dialogs->DlgProgressSetRange(steps);
    } else if (HWND view = app::CurrentView().window) {
        app::Neighbour().views->ViewSetProgressStop(view, true);
    }
    int32_t number = 0;
    const int status = XIndex(t->engineTable, reinterpret_cast<SlotWord>(index->expression),
                              reinterpret_cast<SlotWord>(&number), option1, option2);
    // After a failure the expression and its size stay in the record; only the index number is
    // cleared.
    index->engineIndex = status == 0 ? number : 0;
    if (counted) dialogs->DlgProgressClose();
    app::EndWaitCursor();
    return status;
}

}  // namespace docopen
