// Scans over a formula's field references that record operations make
// beside the joins.

#include "byte_order.h"
#include "field_values.h"
#include "joins.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace joins {

namespace {

// Answers two questions about a formula by walking its field references with exprFindFld: which
// tables have changed fields it refers to, and whether it reaches a memo field. Each scan passes a
// small search struct to its callback. The first gathers its answer in that struct and visits
// every reference, while the second ends with a nonzero return and follows calculated fields by
// recursion.
struct ChangedSearch {
    DocumentRecord* doc;
    uint8_t* tableFlags;
    bool found;
};

// Marks are placed by table number less one, with variables after the last table. With four
// tables, table 1 sets entry 0, table 4 entry 3 and a variable entry 4, so tableFlags needs
// tableCount + 1 entries.
int OnChangedReference(uint8_t* operands, void* user) {
    auto* search = static_cast<ChangedSearch*>(user);
    const uint32_t id = bytes::Get32(operands + 1);
    const uint16_t table = FieldIdTable(id);
    const FieldRecord* field = schema::FldGetById(search->doc, id);
    if (!field || !(field->optionFlags & kFieldChangeMark)) return 0;
    uint16_t index = 0;
    if (table == kTableVariable) index = search->doc->tableCount;
    else if (table >= 1 && table <= search->doc->tableCount) index = static_cast<uint16_t>(table - 1);
    else return 0;
    search->tableFlags[index] = 1;
    search->found = true;
    return 0;
}

struct MemoSearch {
    DocumentRecord* doc;
    uint16_t depth;
};

bool UsesMemo(DocumentRecord* doc, const uint8_t* formula, uint16_t depth);

int OnMemoReference(uint8_t* operands, void* user) {
    auto* search = static_cast<MemoSearch*>(user);
    const uint32_t id = bytes::Get32(operands + 1);
    const FieldRecord* field = schema::FldGetById(search->doc, id);
    if (!field) return 0;
    // A calculated field counts through its own formula, unless that formula is flagged as not per
    // record.
    if (FieldIdIsCalculated(id)) {
        const uint8_t* formula = field->formula;
        return formula && !(FormulaFlags(formula) & kFormulaNotPerRecord) &&
               UsesMemo(search->doc, formula, static_cast<uint16_t>(search->depth + 1));
    }
    return (field->dataType & 0xFFFF) == schema::kTypeMemo ? 1 : 0;
}

// Depth-bounded: formulas that refer to each other in a circle stop.
bool UsesMemo(DocumentRecord* doc, const uint8_t* formula, uint16_t depth) {
    if (!doc || !formula || depth > 64) return false;
    MemoSearch search{doc, depth};
    return exprFindFld(const_cast<uint8_t*>(FormulaCode(formula)), &OnMemoReference, &search) != 0;
}

}  // namespace

// Entries are only set, never cleared, so marks from earlier calls stay.
bool FormulaMarkChangedTables(DocumentRecord* doc, uint32_t fieldId, uint8_t* tableFlags) {
    const FieldRecord* field = schema::FldGetById(doc, fieldId);
    if (!field || !field->formula || !tableFlags) return false;
    if (FormulaFlags(field->formula) & kFormulaNotPerRecord) return false;
    ChangedSearch search{doc, tableFlags, false};
    exprFindFld(const_cast<uint8_t*>(FormulaCode(field->formula)), &OnChangedReference, &search);
    return search.found;
}

// The flag that excludes nested formulas is not tested for the outermost one.
bool FormulaUsesMemo(DocumentRecord* doc, const uint8_t* formula) { return UsesMemo(doc, formula, 0); }

}  // namespace joins
