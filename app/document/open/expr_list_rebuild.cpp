// Rebuilding a compiled expression list from the fields its parts name.
#include "expr_list_rebuild.h"

#include "byte_order.h"
#include "formulas.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace docopen {
namespace {

// Compiles the field (kind 0 for display, kFormulaForEngine for the engine)
// and adds it to *list as one part; false when either step fails.
bool AddFieldPart(DocumentRecord* doc, uint32_t fieldId, uint16_t kind, uint32_t ascending, ExpressionList** list) {
    uint8_t* block = schema::FormulaForField(doc, fieldId, kind);
    if (!block) return false;
    // The list is created with its first part, so a rebuild in which no part qualifies leaves it
    // null.
    bool added = (*list || exprCreateS(list) == kExprOk) && *list;
    added = added && exprAddS(FormulaCode(block), bytes::Get16(block + kFormulaCodeLengthAt),
                              bytes::Get32(block + kFormulaResultTypeAt), bytes::Get32(block + kFormulaResultSizeAt),
                              ascending, list) == kExprOk;
    schema::FormulaFree(block);
    return added;
}

// Takes ownership of `with`: it goes into the slot once the old list there is deleted, or is
// deleted itself when the caller gave no slot. A null `with` empties the slot.
void Replace(ExpressionList** slot, ExpressionList* with) {
    if (!slot) {
        if (with) exprDelS(with);
        return;
    }
    if (*slot) exprDelS(*slot);
    *slot = with;
}

}  // namespace

int FormulaBuildExprList(DocumentRecord* doc, uint16_t tableId, ExpressionList** list, ExpressionList** second) {
    const ExpressionList* old = list ? *list : nullptr;
    ExpressionList* rebuilt = nullptr;
    ExpressionList* rebuiltSecond = nullptr;
    int result = 0;
    uint32_t built = 0;
    const uint32_t parts = exprCountS(old);
    for (uint32_t part = 0; part < parts; ++part) {
        uint32_t fieldId = 0, ascending = 1;
        if (GetSortField(old, &fieldId, &ascending, static_cast<int>(part)) != kExprOk) {
            result = kRebuildPartLeftOut;
            continue;
        }
        // With tableId 0 the first readable part sets the table for the rest: fields of tables 3,
        // 3 and 5 leave the third part out.
        if (!tableId) tableId = FieldIdTable(fieldId);
        if (FieldIdTable(fieldId) != tableId) {
            result = kRebuildPartLeftOut;
            continue;
        }
        // Both lists gain the part in the same round, so they stay parallel. If only the second
        // fails they differ in length, but both are then dropped below.
        if (!AddFieldPart(doc, fieldId, 0, ascending, &rebuilt) ||
            (second && !AddFieldPart(doc, fieldId, schema::kFormulaForEngine, ascending, &rebuiltSecond))) {
            result = kExprOutOfMemory;
            break;
        }
        ++built;
    }
    // Three parts with one left out still give a list of two. With all three left out, or one that
    // fails to compile, nothing is kept.
    const bool keep = result == 0 || (result == kRebuildPartLeftOut && built > 0);
    if (!keep) {
        if (rebuilt) exprDelS(rebuilt);
        if (rebuiltSecond) exprDelS(rebuiltSecond);
        rebuilt = rebuiltSecond = nullptr;
    }
    // `old` is the list deleted here, so the swap has to wait until the loop has read its last
    // part.
    Replace(list, rebuilt);
    Replace(second, rebuiltSecond);
    return result;
}

}  // namespace docopen
