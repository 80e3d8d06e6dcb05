// Formula blocks: copies, their text and tree, equality, and whether a
// field lies below a table of the join tree.
#include "calc_eval.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "calc_internal.h"
#include "app_state.h"
#include "message_box.h"
#include "formula_block.h"
#include "formulas.h"
#include "joins.h"
#include "qengine.h"

namespace records {

using namespace calc;

namespace {
// The program's preloaded out-of-memory message.
constexpr int kLowMemoryMessage = 3;
}  // namespace

// The copy is made in the segment the block itself lies in.
uint8_t* ExprBlockCopy(const uint8_t* block) {
    return block ? schema::FormulaBlockCopy(block, SubSeg(block)) : nullptr;
}

// Returns the address of a new string as an integer, or -1 on failure, so callers must compare
// with -1 before casting. The caller releases the string with app::MemFree.
intptr_t ExprBlockText(const uint8_t* block, DocumentRecord* doc, int flags, uint16_t table) {
    if (!block || !doc) return -1;
    constexpr uint32_t kStep = 256;
    // The needed size is not known beforehand, so the text is tried in rooms of 256, 512 and so on
    // up to 65536. A text too long for 256 but not for 512 succeeds on the second pass.
    for (uint32_t room = kStep; room <= 0x10000; room += kStep) {
        std::vector<char> text(room + 1, '\0');
        uint32_t left = room;
        const int status = schema::FldFormulaText(FormulaCode(block), doc, table, static_cast<uint16_t>(flags), &left,
                                                  text.data());
        if (status == kExprBufferFull) continue;
        if (status != 0) return -1;
        auto* copy = static_cast<char*>(app::MemAllocZeroed(std::strlen(text.data()) + 1));
        if (!copy) {
            app::FatalMessageBox(kLowMemoryMessage);
            return -1;
        }
        std::strcpy(copy, text.data());
        return reinterpret_cast<intptr_t>(copy);
    }
    return -1;
}

int ExprBlockTree(const uint8_t* block, DocumentRecord* doc, uint16_t table, uint16_t kind, ExpressionTree** tree) {
    // Cleared before the other checks, so an early failure does not leave an old pointer with the
    // caller.
    if (tree) *tree = nullptr;
    if (!block || !doc || !tree) return -1;
    schema::FormulaContext context{doc, table, kind, 0, {}, 0};
    return exprCreateTree(FormulaCode(block), &schema::FormulaFieldText, &context, tree);
}

int FormulaBlockEqual(const uint8_t* a, const uint8_t* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    // A block compiled from the same text has no dependency flags until the
    // calculation order runs: those say nothing about the definition.
    const auto ownFlags = [](const uint8_t* block) { return FlagsOf(block) & ~kFormulaDerivedFlags; };
    if (ownFlags(a) != ownFlags(b) || ResultSize(a) != ResultSize(b) || ResultType(a) != ResultType(b)) return 0;
    if (exprGetSummaryFunction(FormulaCode(a)) != exprGetSummaryFunction(FormulaCode(b))) return 0;
    const uint16_t length = CodeLength(a);
    // The lengths are compared first, so memcmp does not run past the shorter code.
    return length == CodeLength(b) && std::memcmp(FormulaCode(a), FormulaCode(b), length) == 0 ? 1 : 0;
}

namespace {

struct DependsWalk {
    DocumentRecord* doc;
    uint16_t main;
    DependsResult* result;
    int depth;
};

void Depends(DependsWalk& w, uint32_t fieldId);

// Called for a field named in a formula's code; the field id lies one byte into the operands.
// Returns 1 once the flag is set.
int DependsReference(uint8_t* operands, void* user) {
    auto* w = static_cast<DependsWalk*>(user);
    Depends(*w, bytes::Get32(operands + 1));
    return w->result->flag ? 1 : 0;
}

void Depends(DependsWalk& w, uint32_t fieldId) {
    const uint16_t table = FieldIdTable(fieldId);
    if (Computed(table)) {
        const FieldRecord* field = CalculatedField(w.doc, fieldId);
        // The depth limit ends the walk when calculated fields name each other in a circle.
        if (!field || !field->formula || w.depth >= kMaxNesting) return;
        const uint16_t base = FormulaBaseTable(field->formula);
        // A known base table settles the answer without walking the formula's code.
        if (base && base <= w.doc->tableCount) {
            if (joins::JoinPathPasses(w.doc, w.main, w.result->table, base)) w.result->flag = 1;
            return;
        }
        // Raised only around the walk, so depth measures nesting and not the number of fields
        // visited.
        ++w.depth;
        exprFindFld(const_cast<uint8_t*>(FormulaCode(field->formula)), &DependsReference, &w);
        --w.depth;
        return;
    }
    if (table && table <= w.doc->tableCount && joins::JoinPathPasses(w.doc, w.main, w.result->table, table))
        w.result->flag = 1;
}

}  // namespace

// result->table is input and result->flag is output. The flag is only ever set to 1, so the caller
// must pass it in cleared.
void FldDependsOnTable(DocumentRecord* doc, uint32_t fieldId, uint16_t mainTable, DependsResult* result) {
    if (!doc || !result) return;
    DependsWalk w{doc, mainTable, result, 0};
    Depends(w, fieldId);
}

}  // namespace records
