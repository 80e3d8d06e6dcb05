// Lookups of a join's keys by the two tables it relates.
#include "byte_order.h"
#include "joins.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace joins {

namespace {

// Finds the join between two tables and answers questions about its keys, looking through the
// formulas of calculated fields where needed. JoinBetween takes the tables in either order and
// gives the first match in the list; the lookups then read the side that belongs to their first
// table argument. Formula questions run through exprFindFld with a callback that calls back into
// the formula function for nested calculated fields, carrying a depth that ends circular
// references.
struct UsesSearch {
    DocumentRecord* doc;
    uint32_t target;
    uint16_t depth;
};

bool FormulaUses(DocumentRecord* doc, uint32_t calcId, uint32_t target, uint16_t depth);

// Returning 1 ends the scan as a hit. The depth in the search was already raised by FormulaUses,
// so it is passed on unchanged.
int OnReference(uint8_t* operands, void* user) {
    auto* search = static_cast<UsesSearch*>(user);
    const uint32_t id = bytes::Get32(operands + 1);
    if (id == search->target) return 1;
    if (FieldIdIsCalculated(id) && FormulaUses(search->doc, id, search->target, search->depth)) return 1;
    return 0;
}

// Whether a calculated field's formula refers to target, directly or through
// further calculated fields (depth-bounded: formulas that refer to each
// other in a circle stop).
bool FormulaUses(DocumentRecord* doc, uint32_t calcId, uint32_t target, uint16_t depth) {
    // Running out of depth counts as no use found; the outermost call starts at 0, so up to 65
    // nested formulas are looked at.
    if (depth > 64) return false;
    const FieldRecord* field = schema::FldGetById(doc, calcId);
    if (!field || !field->formula) return false;
    UsesSearch search{doc, target, static_cast<uint16_t>(depth + 1)};
    return exprFindFld(const_cast<uint8_t*>(FormulaCode(field->formula)), &OnReference, &search) != 0;
}

struct BaseSearch {
    DocumentRecord* doc;
    bool followWhole;
    uint16_t table;  // 0 none yet, 0xFFFF mixed
    uint16_t depth;
};

uint16_t FormulaBase(DocumentRecord* doc, const uint8_t* formula, bool followWhole, uint16_t depth);

// The first table found is remembered and a different one ends the scan. References to tables 1
// and 1 leave 1; 1 and then 2 leave 0xFFFF, as does any variable.
int OnBaseReference(uint8_t* operands, void* user) {
    auto* search = static_cast<BaseSearch*>(user);
    const uint32_t id = bytes::Get32(operands + 1);
    uint16_t table = FieldIdTable(id);
    if (table == kTableVariable) {
        search->table = 0xFFFF;
        return 1;
    }
    if (FieldIdIsCalculated(id)) {
        const FieldRecord* field = schema::FldGetById(search->doc, id);
        const uint8_t* formula = field ? field->formula : nullptr;
        // With followWhole set, a formula flagged kFormulaAsWhole is judged by its own references;
        // otherwise the calculated field's owner table is used.
        if (search->followWhole && formula && (FormulaFlags(formula) & kFormulaAsWhole)) {
            table = FormulaBase(search->doc, formula, true, static_cast<uint16_t>(search->depth + 1));
        } else {
            table = schema::FldOwnerTable(search->doc, id);
        }
        if (table == 0) return 0;  // a calculation without table references
    }
    if (search->table != 0 && search->table != table) {
        search->table = 0xFFFF;
        return 1;
    }
    search->table = table;
    return 0;
}

uint16_t FormulaBase(DocumentRecord* doc, const uint8_t* formula, bool followWhole, uint16_t depth) {
    if (!doc || !formula || depth > 64) return 0;
    BaseSearch search{doc, followWhole, 0, depth};
    exprFindFld(const_cast<uint8_t*>(FormulaCode(formula)), &OnBaseReference, &search);
    // Mixed tables become 0, so callers cannot tell them from a formula with no table at all.
    return search.table == 0xFFFF ? 0 : search.table;
}

}  // namespace

uint16_t FormulaBaseTable(DocumentRecord* doc, const uint8_t* formula, bool followWhole) {
    return FormulaBase(doc, formula, followWhole, 0);
}

JoinRecord* JoinBetween(const DocumentRecord* doc, uint16_t a, uint16_t b) {
    for (JoinRecord* join = doc ? doc->joins : nullptr; join; join = join->next) {
        if ((join->sideA.tableId == a && join->sideB.tableId == b) ||
            (join->sideA.tableId == b && join->sideB.tableId == a))
            return join;
    }
    return nullptr;
}

// Gives the key on a's side, so swapping a and b gives the other half of the first pair; 0 means
// no join or no pairs.
uint32_t JoinFirstKey(const DocumentRecord* doc, uint16_t a, uint16_t b) {
    const JoinRecord* join = JoinBetween(doc, a, b);
    if (!join || join->pairCount == 0) return 0;
    return JoinSideOf(join, a)->fieldIds[0];
}

uint16_t JoinSideOption(const DocumentRecord* doc, uint16_t a, uint16_t b) {
    const JoinRecord* join = JoinBetween(doc, a, b);
    return join ? JoinSideOf(join, a)->sideOption : 0;
}

bool JoinHasCalculatedKey(const DocumentRecord* doc, uint16_t a, uint16_t b) {
    const JoinRecord* join = JoinBetween(doc, a, b);
    // Tables without a join give true, the same answer as a calculated key, so true does not prove
    // that a join exists.
    if (!join) return true;
    const JoinSide* side = JoinSideOf(join, a);
    for (uint16_t i = 0; i < join->pairCount; ++i) {
        if (FieldIdIsCalculated(side->fieldIds[i])) return true;
    }
    return false;
}

bool JoinUsesField(DocumentRecord* doc, uint32_t fieldId, uint16_t a, uint16_t b) {
    const FieldRecord* field = schema::FldGetById(doc, fieldId);
    // Fields without this option are turned away before a join or formula is searched, so the
    // answer relies on the option being set for key fields.
    if (!field || !(field->optionFlags & kFieldOptionKeyWatched)) return false;
    const JoinRecord* join = JoinBetween(doc, a, b);
    if (!join) return false;
    const JoinSide* side = JoinSideOf(join, a);
    for (uint16_t i = 0; i < join->pairCount; ++i) {
        const uint32_t key = side->fieldIds[i];
        if (key == fieldId) return true;
        // A calculated key counts when its formula reaches the field, even through further
        // calculated fields. Only a's side is searched, so a field used by b's keys alone gives
        // false.
        if (FieldIdIsCalculated(key) && FormulaUses(doc, key, fieldId, 0)) return true;
    }
    return false;
}

}  // namespace joins
