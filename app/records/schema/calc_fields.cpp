#include "calc_fields.h"

#include <cstdio>

#include "apply_definitions.h"
#include "calc_order.h"
#include "field_info.h"
#include "formula_block.h"
#include "formulas.h"
#include "schema.h"
#include "schema_fields.h"

namespace schemaops {

uint32_t CalcFieldCreate(DocumentRecord* doc, const char* name, uint8_t* formula, uint16_t options) {
    if (!doc || !name || !*name || !formula) return 0;
    FieldRecord field{};
    std::snprintf(field.name, sizeof field.name, "%s", name);
    field.dataType = schema::FormulaResultType(formula);
    field.decimals = -1;
    field.optionFlags = options;
    field.formula = formula;
    const uint32_t id = FldAddToDoc(&field, doc, kTableCalculated);
    if (!id) return 0;
    fields::DocRebuildFieldInfo(doc);
    doc->changedFlags |= 0x01;
    return id;
}

int CalcFieldSetFormula(DocumentRecord* doc, uint32_t fieldId, uint8_t* formula) {
    FieldRecord* f = FieldIdTable(fieldId) == kTableCalculated ? schema::FldGetById(doc, fieldId) : nullptr;
    if (!f || !f->name[0] || !formula) return 0;
    if (f->formula != formula) schema::FormulaFree(f->formula);
    f->formula = formula;
    f->dataType = schema::FormulaResultType(formula);
    f->changedFlags |= kFieldChanged;
    // The new formula may close a cycle or reach a summary: its flags and
    // every referrer's follow.
    fields::DocRebuildFieldInfo(doc);
    doc->changedFlags |= 0x01;
    return 1;
}

int CalcFieldDeleteUnused(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FieldIdTable(fieldId) == kTableCalculated ? schema::FldGetById(doc, fieldId) : nullptr;
    if (!f || !f->name[0] || (f->flags & schema::kFieldMarked)) return 0;
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    if (!copy) return 0;
    FldDeleteFromDoc(copy, fieldId);
    DocApplyFieldDefinitions(doc, copy);
    return 1;
}

}  // namespace schemaops
