/*
 * Decides which fields can be keys, where summary fields are evaluated and how keys relate to the
 * view's join tree. Fields are classified by the table part of their id and the flag word of their
 * formula; a summary field is then resolved to a layout part, which can recurse through the
 * summary fields its formula refers to. The overloads without a document take their context from
 * the current view and give 0 when there is none. The group counter is the only state kept here
 * between calls.
 */
#include "sort_keys.h"

#include <cstring>
#include <vector>

#include "expression_parts.h"
#include "find_compile.h"
#include "joins.h"
#include "formulas.h"
#include "schema.h"
#include "sort_services.h"
#include "vlmrexpr.h"

namespace sorts {
namespace {

// One counter for the whole program, not one per view or document, so a new count has to start
// with SortGroupReset.
uint32_t groupCounter = 0;

uint16_t FormulaFlagWord(const uint8_t* formula) {
    uint16_t flags = 0;
    std::memcpy(&flags, formula + kFormulaFlagsWordAt, 2);
    return flags;
}

// Serves as the test for a summary field: null for a field outside the two calculated tables,
// without a formula or without the summary flag.
const uint8_t* SummaryFormula(DocumentRecord* doc, uint32_t fieldId) {
    const uint16_t table = FieldIdTable(fieldId);
    if (table != kTableCalculated && table != kTablePlacedCalc) return nullptr;
    const uint8_t* formula = schema::FldGetFormula(doc, fieldId);
    return formula && (FormulaFlagWord(formula) & kFormulaSummary) ? formula : nullptr;
}

struct ReferredParts {
    DocumentRecord* doc = nullptr;
    HGLOBAL layout = nullptr;
    uint32_t options = 0;
    uint16_t defaultPart = 0;
    uint16_t part = 0;
    bool differ = false;
    int depth = 0;
};

// Runs on the field operands of a formula and passes over those that are not summary fields. Once
// set, differ stays set: parts 3 and 3 give 3, while 3 and 5 make ReferredSummaryPart return 0.
int NoteReferredPart(uint8_t* operands, void* user) {
    auto* r = static_cast<ReferredParts*>(user);
    uint32_t id = 0;
    std::memcpy(&id, operands + 1, 4);  // after the operation byte
    if (!SummaryFormula(r->doc, id) || r->depth > 8) return 0;
    ++r->depth;
    const uint16_t part = CalcSummaryScope(r->doc, id, r->defaultPart, r->layout, r->options);
    --r->depth;
    if (r->part != 0 && part != r->part) r->differ = true;
    r->part = part;
    return r->differ ? 1 : 0;
}

// The part that every summary field the formula refers to agrees on; 0
// when they differ or there is none.
uint16_t ReferredSummaryPart(DocumentRecord* doc, const uint8_t* formula, uint16_t defaultPart, HGLOBAL layout,
                             uint32_t options) {
    ReferredParts r;
    r.doc = doc;
    r.layout = layout;
    r.options = options;
    r.defaultPart = defaultPart;
    exprFindFld(const_cast<uint8_t*>(FormulaCode(formula)), &NoteReferredPart, &r);
    return r.differ ? 0 : r.part;
}

}  // namespace

int FldIsSortable(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* field = doc ? schema::FldGetById(doc, fieldId) : nullptr;
    if (!field) return 0;
    const uint16_t table = FieldIdTable(fieldId);
    if (table == kTableVariable) return 0;
    if ((table == kTableCalculated || table == kTablePlacedCalc) && field->formula) {
        const uint16_t flags = FormulaFlagWord(field->formula);
        if (flags & kFormulaNotKey) return 0;
        // A summary field is judged by the current view, with no part given by the caller, and its
        // value type is not looked at.
        if (flags & kFormulaSummary) return CalcSummaryScope(fieldId, 0) != 0 ? 1 : 0;
    }
    switch (field->dataType & 0xFFFF) {
        case kValueNumber:
        case kValueText:
        case kValueDate:
        case kValueTime:
        case kValueBoolean:
            return 1;
        default:
            return 0;
    }
}

uint16_t CalcSummaryScope(DocumentRecord* doc, uint32_t fieldId, uint16_t defaultPart, HGLOBAL layout,
                          uint32_t viewOptions) {
    const FieldRecord* field = doc ? schema::FldGetById(doc, fieldId) : nullptr;
    const uint8_t* formula = field ? SummaryFormula(doc, fieldId) : nullptr;
    // The mask has two bits and either one is enough: flags 0x0009 leave 0x0008, so a summary
    // field marked kFormulaNotKey has no part either.
    if (!formula || (FormulaFlagWord(formula) & kFormulaNoSummaryPart)) return 0;
    SortServices& s = Services();
    const bool placed = field->summaryDefinition != nullptr;
    // Summaries of summaries are settled before the view option is tested, so they can have a part
    // without kViewSummaryOrder. The part showing the field wins over the parts of the fields it
    // refers to.
    if (FormulaFlagWord(formula) & kFormulaSummaryOfSummaries) {
        if (const uint16_t part = s.PartShowingField(layout, fieldId)) return part;
        return placed ? 0 : ReferredSummaryPart(doc, formula, defaultPart, layout, viewOptions);
    }
    if (!(viewOptions & kViewSummaryOrder)) return 0;
    if (FieldIdTable(fieldId) == kTablePlacedCalc && defaultPart == 0) return s.PartShowingField(layout, fieldId);
    if (placed) return s.PlacementPart(doc, fieldId, layout);
    const uint16_t referred = ReferredSummaryPart(doc, formula, defaultPart, layout, viewOptions);
    // The caller's part is the last resort, used when the referred fields differ or give no part.
    return referred ? referred : defaultPart;
}

uint16_t CalcSummaryScope(uint32_t fieldId, uint16_t defaultPart) {
    SortView view;
    if (!Services().CurrentView(&view)) return 0;
    return CalcSummaryScope(view.doc, fieldId, defaultPart, view.layout, view.options);
}

void JoinTableFlags(uint16_t* flags, uint16_t count) {
    if (!flags) return;
    for (uint16_t t = 0; t < count; ++t) flags[t] = kTableInJoinTree;
    Services().MarkShownTables(flags, count);
}

int ExprFieldReachable(DocumentRecord* doc, uint16_t mainTable, uint32_t table, uint32_t fieldId,
                       uint16_t* fieldTable) {
    if (fieldTable) *fieldTable = 0;
    if (!doc) return 0;
    uint16_t own = FieldIdTable(fieldId);
    if (own == kTableCalculated || own == kTablePlacedCalc) own = schema::FldOwnerTable(doc, fieldId);
    else if (own == kTableVariable) own = mainTable;
    // Set before the reachability tests, so the caller learns the field's table even when the
    // result is 0.
    if (fieldTable) *fieldTable = own;
    const uint16_t a = static_cast<uint16_t>(table);
    if (own == 0 || own > doc->tableCount || a == 0 || a > doc->tableCount) return 0;
    if (own == a) return 1;
    // The field's table lies between the main table and a, so a's records reach it on the way up
    // and no flags are needed.
    if (joins::JoinPathPasses(doc, mainTable, own, a)) return 1;
    if (!joins::JoinPathPasses(doc, mainTable, a, own)) return 0;
    // From a down to the field's table: every table stepped through must be
    // in the view's join tree.
    std::vector<uint16_t> flags(doc->tableCount);
    JoinTableFlags(flags.data(), doc->tableCount);
    // In a chain 1, 2, 3, 4 with main table 1, going from a = 2 to own = 4 tests tables 3 and 4
    // but not 2 itself.
    for (uint16_t t = 1; t <= doc->tableCount; ++t)
        if ((t == own || joins::JoinPathPasses(doc, a, t, own)) && t != a && !(flags[t - 1] & kTableInJoinTree))
            return 0;
    return 1;
}

int ExprFieldReachable(uint32_t table, uint32_t fieldId, uint16_t* fieldTable) {
    SortView view;
    if (!Services().CurrentView(&view)) {
        if (fieldTable) *fieldTable = 0;
        return 0;
    }
    return ExprFieldReachable(view.doc, view.mainTable, table, fieldId, fieldTable);
}

int SortListSplitByTable(DocumentRecord* doc, uint16_t mainTable, const ExpressionList* sort,
                         ExpressionList** perTable, const uint16_t* tableFlags, uint32_t* outFlags) {
    if (outFlags) *outFlags = 0;
    if (!doc || !perTable || !tableFlags || mainTable == 0 || mainTable > doc->tableCount) return 0;
    int onMain = 0;
    for (uint32_t k = 0; k < viewbind::ListPartCount(sort); ++k) {
        const uint32_t field = finds::FindExprFieldAt(sort, k);
        uint16_t table = field == kNoFieldId ? mainTable : schema::FldOwnerTable(doc, field);
        // A key without a usable table of its own is kept on the main table rather than dropped.
        if (table == 0 || table > doc->tableCount) table = mainTable;
        const uint8_t* formula = SummaryFormula(doc, field);
        // Tested before the climb below, so a key that only ends up on the main table does not set
        // the flag.
        if (formula && (FormulaFlagWord(formula) & kFormulaSummaryOfSummaries) && table == mainTable && outFlags)
            *outFlags |= kSplitSummaryOnMain;
        // With main table 1, table 3 joined through 2, and flag words 0x8000 for 3 and 0xC000 for
        // 2, a key on 3 moves to 2 and stays there. The step limit ends the climb even if the
        // joins form a loop.
        for (uint16_t steps = 0; table != mainTable && tableFlags[table - 1] == kTableInJoinTree &&
                                 steps < doc->tableCount;
             ++steps) {
            const uint16_t parent = joins::DocGetJoinEntry(doc, mainTable, table);
            if (parent == 0 || parent > doc->tableCount) break;
            table = parent;
        }
        if (viewbind::ListAppendPart(&perTable[table - 1], viewbind::ListPartAt(sort, k)) != 0) return 0;
        if (table == mainTable) onMain = 1;
    }
    return onMain;
}

int FoundSetCanRefind(const RefindFacts& f) {
    constexpr uint16_t kAccessFixed = 0x8000;
    constexpr int32_t kFewRecords = 50;
    const uint16_t method = f.mainAccessWord & 0x7FFF;
    if (f.previousLayoutState || f.specialKeys || f.topKey || (f.mainAccessWord & kAccessFixed)) return 0;
    if (method == 0 && f.found < kFewRecords) return 0;
    // Widened so that doubling cannot overflow. With 1000 records in the table, 499 found gives 0,
    // while 500 passes this test.
    if ((method == 4 || method == 5) && static_cast<int64_t>(f.found) * 2 < f.tableRecords) return 0;
    return f.editedOutsideFind ? 0 : 1;
}

uint32_t SortGroupCount() { return groupCounter; }
void SortGroupReset() { groupCounter = 0; }
void SortGroupStep() { ++groupCounter; }
void SortGroupCount(double* out) {
    if (out) *out = static_cast<double>(groupCounter);
}

}  // namespace sorts
