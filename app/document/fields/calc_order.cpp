// The calculation order walk: every field comes after what it depends on,
// join keys before fields reached through the join.
#include "calc_order.h"

#include "auto_enter.h"
#include "byte_order.h"
#include "field_definition.h"
#include "formula_block.h"
#include "joins.h"
#include "neighbours.h"
#include "schema.h"
#include "vlmrexpr.h"

#include <algorithm>
#include <vector>

namespace fields {
namespace {

// The copyMark value of a field the current walk has already entered; TblRebuildFieldInfo sets the
// marks back to 0 before it starts a walk.
constexpr uint32_t kVisited = 1;

bool IsCalculatedTable(uint16_t table) { return table == kTableCalculated || table == kTablePlacedCalc; }

void SetFlags(uint8_t* formula, uint16_t bits) {
    bytes::Put16(formula + kFormulaFlagsWordAt, FormulaDependencyFlags(formula) | bits);
}
// Bits outside the given mask stay as they are, which is how kDependsOutside survives a rebuild.
void ClearFlags(uint8_t* formula, uint16_t bits) {
    bytes::Put16(formula + kFormulaFlagsWordAt, FormulaDependencyFlags(formula) & ~bits);
}

// A summary definition over the whole found set: no view, a part word.
bool SummarisesFoundSet(const FieldRecord* field) {
    auto* definition = static_cast<const uint8_t*>(field->summaryDefinition);
    return definition && bytes::Get16(definition) == 0 && bytes::Get16(definition + 2) != 0;
}

// The formula a field is computed by: its own, or a formula auto-enter's.
uint8_t* ComputingFormula(FieldRecord* field, uint16_t table) {
    if (IsCalculatedTable(table)) return field->formula;
    const schema::AutoEnterRecord* autoEnter = schema::AutoEnterGet(field);
    if (autoEnter && (autoEnter->kind == schema::kAutoCreationFormula ||
                      autoEnter->kind == schema::kAutoModificationFormula))
        return autoEnter->formula;
    // Null makes CalcOrderVisit treat the field as one without dependencies: it is marked and, if
    // it belongs to the table being ordered, appended at once.
    return nullptr;
}

// Drops the index when there is no order array or when fieldCount entries are already written, so
// the array cannot be overrun.
void Append(CalcWalk* walk, uint16_t index) {
    TableRecord* table = schema::DocGetTable(walk->doc, walk->table);
    if (table && table->calculationOrder && walk->orderCount < table->fieldCount)
        table->calculationOrder[walk->orderCount++] = index;
}

// Callback for exprFindFld: the field id sits one byte into the operands, and user is the sub walk
// that gathers what the referenced formulas report.
int OnReference(uint8_t* operands, void* user) {
    return CalcOrderVisit(bytes::Get32(operands + 1), static_cast<CalcWalk*>(user));
}

// Turns what the references reported into the formula's own flags. A formula that neither refers
// to a computed one nor summarises records gets only its base table, in the first word. Example
// without 0x8000 bits: A summarises records and has no summary definition, so it gets 0x0011; B,
// which only refers to A and has no definition either, inherits both bits.
void ComputeFlags(uint8_t* formula, const FieldRecord* field, const CalcWalk& sub) {
    const uint16_t flags = FormulaDependencyFlags(formula);
    const bool extra = sub.extra || (flags & kDependsOutside);
    if (sub.computed) {
        SetFlags(formula, extra ? kDependsComputed | kDependsExtra : kDependsComputed);
        if (sub.summaryNoDefinition && !field->summaryDefinition) SetFlags(formula, kDependsSummaryNoDef);
        else if (sub.plain && !schema::FormulaSummarisesRecords(formula)) SetFlags(formula, kDependsPlain);
    } else if (schema::FormulaSummarisesRecords(formula)) {
        SetFlags(formula, extra ? kDependsComputed | kDependsExtra : kDependsComputed);
        if (!field->summaryDefinition) SetFlags(formula, kDependsSummaryNoDef);
        else if (SummarisesFoundSet(field)) SetFlags(formula, kDependsPlain);
    } else {
        const uint16_t base = joins::FormulaBaseTable(sub.doc, formula);
        bytes::Put16(formula, base);
    }
}

// Enters the formula at first sight, then reports its flags to the walk that referred to it. The
// references run in a sub walk of their own, so one formula's findings do not mix with those of
// its siblings; besides the flags, only the order position is handed back.
void Descend(uint32_t fieldId, FieldRecord* field, uint8_t* formula, CalcWalk* walk) {
    if (field->copyMark != kVisited && !(FormulaDependencyFlags(formula) & kDependsVisiting)) {
        // While this bit is set the field is still open, so meeting it again through its own
        // references shows a cycle, as when A names B and B names A.
        if (walk->table == kTableCalculated) SetFlags(formula, kDependsVisiting);
        // Marked before the descent, or two auto-enter formulas that name each other would recurse
        // without end.
        field->copyMark = kVisited;
        CalcWalk sub{walk->orderCount, walk->doc, walk->table, false, false, true, false, false};
        exprFindFld(const_cast<uint8_t*>(FormulaCode(formula)), &OnReference, &sub);
        // Appended after its references, which puts it behind them. A calculated field entered for
        // an ordinary table has its references walked but takes no slot in that table's order.
        if (FieldIdTable(fieldId) == walk->table) Append(&sub, FieldIdIndex(fieldId));
        walk->orderCount = sub.orderCount;
        // In the calculated table's walk a cycle leaves the visiting bit set and no other flag
        // worked out, so a formula that merely leads into a cycle is marked as well.
        if (!sub.cycle) {
            ClearFlags(formula, kDependsVisiting);
            ComputeFlags(formula, field, sub);
        }
    }
    // Read after the descent, so a formula entered just now and one finished earlier report alike.
    // Computed, extra and the missing definition add up over the references; plain holds only
    // while each computed reference carries it too.
    const uint16_t flags = FormulaDependencyFlags(formula);
    if (flags & kDependsVisiting) {
        walk->cycle = true;
    } else if (flags & kDependsComputed) {
        walk->computed = true;
        if (flags & kDependsExtra) walk->extra = true;
        if (flags & kDependsSummaryNoDef) {
            walk->plain = false;
            walk->summaryNoDefinition = true;
        }
        if (!(flags & kDependsPlain)) walk->plain = false;
    }
}

// The table next to `ordered` on the join path from `from`; 0 when none.
uint16_t NextOnPath(const DocumentRecord* doc, uint16_t ordered, uint16_t from) {
    // Follows the join entries from the far table towards the ordered one. For tables joined
    // 1-2-3, ordered 1 and from 3: the entry for 3 is 2, the entry for 2 is 1, so 2 is returned.
    uint16_t current = from;
    // The bound ends the search even if the entries run in a circle.
    for (uint16_t steps = 0; steps <= doc->tableCount; ++steps) {
        const uint16_t parent = joins::DocGetJoinEntry(doc, ordered, current);
        if (parent == 0) return 0;
        if (parent == ordered) return current;
        current = parent;
    }
    return 0;
}

// A field of another table depends on the keys of the join that leads to it.
void VisitJoinKeys(uint32_t fieldId, CalcWalk* walk) {
    const uint16_t next = NextOnPath(walk->doc, walk->table, FieldIdTable(fieldId));
    const JoinRecord* join = next ? joins::JoinBetween(walk->doc, walk->table, next) : nullptr;
    if (!join) return;
    // The join may name this table on either side; the keys come from the side that belongs to it.
    const JoinSide& own = join->sideA.tableId == walk->table ? join->sideA : join->sideB;
    for (uint16_t i = 0; own.fieldIds && i < join->pairCount; ++i)
        if (FieldIdTable(own.fieldIds[i]) == walk->table) CalcOrderVisit(own.fieldIds[i], walk);
}

// A search from one calculated field through the calculated fields its
// formulas name; each field's formula is entered once.
struct Reach {
    const DocumentRecord* doc;
    uint32_t target;
    std::vector<uint32_t> entered;
    bool found = false;
};

int OnReachReference(uint8_t* operands, void* user) {
    auto* reach = static_cast<Reach*>(user);
    const uint32_t id = bytes::Get32(operands + 1);
    if (reach->found || !IsCalculatedTable(FieldIdTable(id))) return 0;
    // Tested before the entered list: when a field is asked about itself, its id is already in
    // that list and would otherwise be passed over.
    if (id == reach->target) {
        reach->found = true;
        return 0;
    }
    if (std::find(reach->entered.begin(), reach->entered.end(), id) != reach->entered.end()) return 0;
    // Noted before the descent, which ends cycles that miss the target. With A naming B, B naming
    // C and C naming B, the question whether A reaches itself enters B and C once each and answers
    // false.
    reach->entered.push_back(id);
    const FieldRecord* field = schema::FldGetById(const_cast<DocumentRecord*>(reach->doc), id);
    if (field && field->formula) exprFindFld(const_cast<uint8_t*>(FormulaCode(field->formula)), &OnReachReference, reach);
    return 0;
}

}  // namespace

bool CalcFieldReaches(const DocumentRecord* doc, uint32_t fromId, uint32_t targetId) {
    if (!doc || !IsCalculatedTable(FieldIdTable(fromId))) return false;
    const FieldRecord* field = schema::FldGetById(const_cast<DocumentRecord*>(doc), fromId);
    if (!field || !field->formula) return false;
    Reach reach{doc, targetId, {fromId}};
    exprFindFld(const_cast<uint8_t*>(FormulaCode(field->formula)), &OnReachReference, &reach);
    return reach.found;
}

void MarkFormulaInCycle(uint8_t* formula) {
    if (formula) SetFlags(formula, kDependsVisiting);
}

uint16_t FormulaDependencyFlags(const uint8_t* formula) {
    return formula ? bytes::Get16(formula + kFormulaFlagsWordAt) : 0;
}

int CalcOrderVisit(uint32_t fieldId, CalcWalk* walk) {
    const uint16_t table = FieldIdTable(fieldId);
    if (table == walk->table || IsCalculatedTable(table)) {
        FieldRecord* field = schema::FldGetById(walk->doc, fieldId);
        if (!field) return 0;
        uint8_t* formula = ComputingFormula(field, table);
        if (formula) {
            Descend(fieldId, field, formula, walk);
        } else if (field->copyMark != kVisited) {
            field->copyMark = kVisited;
            if (table == walk->table) Append(walk, FieldIdIndex(fieldId));
        }
        return 0;
    }
    // Only walks of tables 1 to 255 look for join keys; the calculated table's id lies above that
    // range.
    if (walk->doc->joinMatrix && walk->table >= 1 && walk->table <= 255 && schema::FieldIdIsOrdinary(fieldId))
        VisitJoinKeys(fieldId, walk);
    return 0;
}

int TblRebuildFieldInfo(DocumentRecord* doc, uint16_t tableId) {
    if (tableId == kTablePlacedCalc) tableId = kTableCalculated;
    TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table) return 0;
    // Freed and nulled first, so a table without fields or a failed allocation leaves a null
    // order, not a stale pointer.
    dfreeGFixed(table->calculationOrder);
    table->calculationOrder = nullptr;
    if (table->fieldCount == 0) return 1;
    table->calculationOrder = static_cast<uint16_t*>(dallocGFixed(sizeof(uint16_t) * table->fieldCount));
    if (!table->calculationOrder) return 0;
    // Calculated fields are visited from every table: their marks start clear too.
    TableRecord* tables[] = {table, doc->calcTable};
    for (TableRecord* t : tables) {
        for (uint16_t i = 0; t && i < t->fieldCount; ++i) {
            FieldRecord& field = t->fields[i];
            field.copyMark = 0;
            // The calculated fields keep the flags of their own build here, because an ordinary
            // table's formulas read them during the walk.
            if (t != table) continue;
            if (uint8_t* formula = ComputingFormula(&field, tableId)) {
                // The walk gives back the base table of plain formulas only:
                // one that now depends on a summary or a cycle keeps none.
                ClearFlags(formula, kDependsBuilt);
                bytes::Put16(formula, 0);
            }
        }
    }
    CalcWalk walk{0, doc, tableId, false, false, true, false, false};
    // Fields already pulled in as a dependency are marked and not appended again. If field 1 of
    // three has an auto-enter formula naming field 3, and the others have none, the order becomes
    // 3, 1, 2.
    for (uint16_t i = 1; i <= table->fieldCount; ++i) CalcOrderVisit(MakeFieldId(tableId, i), &walk);
    // Values the views computed by the old definitions are not shown again.
    if (tableId == kTableCalculated) app::Neighbour().records->ValueCacheDropDocument(doc);
    return 1;
}

int DocRebuildFieldInfo(DocumentRecord* doc) {
    if (!doc) return 0;
    int ok = doc->calcTable ? TblRebuildFieldInfo(doc, kTableCalculated) : 1;
    // A failure in one table does not keep the others from being rebuilt.
    for (uint16_t t = 1; t <= doc->tableCount; ++t) ok &= TblRebuildFieldInfo(doc, t);
    return ok;
}

}  // namespace fields
