#include "remap_modes.h"

#include <cstring>

#include "apply_definitions.h"
#include "auto_enter.h"
#include "formula_block.h"
#include "byte_order.h"
#include "calc_order.h"
#include "field_values.h"
#include "find/find_block.h"
#include "find_record.h"
#include "qengine_find.h"
#include "neighbours.h"
#include "rec_pos.h"
#include "remap_ids.h"
#include "schema.h"
#include "table_helpers.h"
#include "validation.h"
#include "view_context.h"
#include "variable_fields.h"
#include "vlmrexpr.h"

namespace schemaops {

namespace {

ViewsFixPass& FixPass() {
    static ViewsFixPass pass = nullptr;
    return pass;
}

struct RetypeWalk {
    DocumentRecord* doc;
    bool dropped = false;
    bool survived = false;
};

// One field reference of byte code: type byte, u32 field id, u16 size.
int RetypeReference(uint8_t* operands, void* data) {
    auto* walk = static_cast<RetypeWalk*>(data);
    uint32_t id = 0;
    std::memcpy(&id, operands + 1, 4);
    // References numbered within one table belong to the engine's own
    // code; ids of no table of the document are not field references.
    const uint16_t table = FieldIdTable(id);
    if (id == kNoFieldId || table == 0 || (table > walk->doc->tableCount && table < kTablePlacedCalc)) return 0;
    const FieldRecord* f = schema::FldGetById(walk->doc, id);
    const uint32_t type = f ? f->dataType & 0xFFFF : 0;
    if (!f || !f->name[0] || type == kValuePicture) {
        const uint32_t none = kNoFieldId;
        const uint16_t size = 1;
        operands[0] = static_cast<uint8_t>(kValueText);
        std::memcpy(operands + 1, &none, 4);
        std::memcpy(operands + 5, &size, 2);
        walk->dropped = true;
        return 0;
    }
    operands[0] = static_cast<uint8_t>(type);
    std::memcpy(operands + 5, &f->storageSize, 2);
    walk->survived = true;
    return 0;
}

// A formula block's references re-typed and its result type taken again.
void FormulaRetype(uint8_t* block, DocumentRecord* doc) {
    if (!block) return;
    auto* code = const_cast<uint8_t*>(FormulaCode(block));
    CodeRetype(code, doc);
    uint32_t type = 0, size = 0;
    if (exprType(code, &type, &size) != 0) return;
    if (type == kValueMemo) size = 4;
    bytes::Put32(block + kFormulaResultSizeAt, size);
    bytes::Put32(block + kFormulaResultTypeAt, type);
}

void ClearUseMarks(TableRecord* t) {
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i)
        t->fields[i].optionFlags &= static_cast<uint16_t>(~kOptionInUse);
}

void MarkUsed(DocumentRecord* doc, uint32_t fieldId) {
    if (FieldRecord* f = fieldId != kNoFieldId ? schema::FldGetById(doc, fieldId) : nullptr) f->optionFlags |= kOptionInUse;
}

// A variable whose value no longer parses as its type keeps an empty one.
void VariablesRetype(DocumentRecord* doc) {
    TableRecord* t = doc->variableTable;
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        if (!f.name[0] || !f.typedText) continue;
        const auto* typed = static_cast<const uint8_t*>(f.typedText);
        uint8_t value[schema::kValueCapacity];
        if (schema::FldParseInputText(t, &f, reinterpret_cast<const char*>(typed + 2), value) == 0) continue;
        if (uint8_t* empty = schema::DocNewNumberedString(static_cast<uint16_t>(f.dataType & 0xFFFF), "", doc->segment)) {
            schema::DocHeapFree(f.typedText);
            f.typedText = empty;
        }
    }
}

void CalcTableRetype(DocumentRecord* doc) {
    TableRecord* t = doc->calcTable;
    bool retyped = false;
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        if (!f.name[0] || !f.formula) continue;
        FormulaRetype(f.formula, doc);
        const uint32_t type = schema::FormulaResultType(f.formula) & 0xFFFF;
        if (type == (f.dataType & 0xFFFF)) continue;
        f.dataType = (f.dataType & 0xFFFF0000u) | type;
        const uint32_t size = bytes::Get32(f.formula + kFormulaResultSizeAt) + 1;
        if (size > f.storageSize && size <= 0xFFFF) f.storageSize = static_cast<uint16_t>(size);
        retyped = true;
    }
    // The calculated values are computed again into a buffer of the new form.
    if (retyped) schema::TblAllocRecordBuffer(t);
}

// Auto-enter and validation formulas re-typed; a lookup on a field that is
// gone is dropped.
void DefinitionsRetype(DocumentRecord* doc, TableRecord* t) {
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        if (auto* a = static_cast<schema::AutoEnterRecord*>(f.autoEnter); a && a->formula) FormulaRetype(a->formula, doc);
        if (auto* v = static_cast<schema::ValidationRecord*>(f.validation)) {
            FormulaRetype(v->formula, doc);
            const FieldRecord* lookup =
                v->lookupField && v->lookupField != kNoFieldId ? schema::FldGetById(doc, v->lookupField) : nullptr;
            if (v->lookupField && v->lookupField != kNoFieldId && (!lookup || !lookup->name[0])) v->lookupField = kNoFieldId;
        }
    }
}

// Order lists hold each field of their table once.
void OrderListsComplete(TableRecord* t) {
    if (t) schema::TblRebuildOrderLists(t, t->fieldCount, t->tableId, t->fieldCount);
}

// Placed calculated fields whose field went show none.
void PlacedCalcsCheck(DocumentRecord* doc) {
    CalcInstanceList* list = doc->calcInstances;
    for (uint16_t i = 0; list && i < list->count; ++i) {
        CalcInstance& e = list->entries[i];
        const FieldRecord* f = e.calculatedField != kNoFieldId ? schema::FldGetById(doc, e.calculatedField) : nullptr;
        if (e.calculatedField != kNoFieldId && (!f || !f->name[0])) e.calculatedField = kNoFieldId;
    }
}

void JoinsMarkUsed(DocumentRecord* doc) {
    for (JoinRecord* j = doc->joins; j; j = j->next)
        for (const JoinSide* side : {&j->sideA, &j->sideB})
            for (uint16_t i = 0; side->fieldIds && i < j->pairCount; ++i) MarkUsed(doc, side->fieldIds[i]);
}

bool TextLike(uint32_t type) { return type == kValueText || type == kValueMemo; }

// Whether an operand holds a value typed otherwise than its field (a text
// serves text and memo fields alike).
bool OperandNeedsType(const FindOperand& o, uint32_t fieldType) {
    if (o.type == qengine::find::kOperandFormula || o.type == qengine::find::kOperandNone) return false;
    return o.type != fieldType && !(TextLike(o.type) && TextLike(fieldType));
}

// The conditions of a find against its fields now: a condition on a field
// that went (or a picture) is emptied, a value typed as the field was is
// converted to the field's new type (emptied when it does not convert), and
// the empty conditions go.
void FindConditionsRetype(DocumentRecord* doc, EngineFind** handle) {
    if (!*handle || qengine::find::Kind(*handle) != qengine::find::kKindConditions) return;
    for (uint32_t n = 0; n < qengine::find::PartCount(*handle); ++n) {
        FindPart* p = qengine::find::Part(*handle, n);
        if (p->op == qengine::find::kOpUndefined || p->op == qengine::find::kOpIf) continue;
        const FieldRecord* f = schema::FldGetById(doc, MakeFieldId(p->tableId, static_cast<uint16_t>(p->fieldIndex + 1)));
        const uint32_t type = f ? f->dataType & 0xFFFF : kValuePicture;
        if (!f || !f->name[0] || type == kValuePicture) {
            p->op = qengine::find::kOpUndefined;
            continue;
        }
        // Sounds-like and like conditions keep their text.
        if (p->op == qengine::find::kOpSoundsLike || p->op == qengine::find::kOpLike) continue;
        const ConversionTarget target{type, f->width, f->decimals < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(f->decimals)};
        const int operands = p->op == qengine::find::kOpRange ? 2 : 1;
        for (int operand = 1; operand <= operands; ++operand) {
            p = qengine::find::Part(*handle, n);
            const FindOperand& o = operand == 1 ? p->first : p->second;
            if (!OperandNeedsType(o, type)) continue;
            if (FndConvertValue(handle, n, operand, &target) != 1) {
                qengine::find::Part(*handle, n)->op = qengine::find::kOpUndefined;
                break;
            }
        }
    }
    FndDelUndef(handle);
}

void FindsRetype(DocumentRecord* doc) {
    for (uint16_t i = 1; i <= doc->findCount; ++i)
        if (finds::FindRecord* find = finds::FindAt(doc, i)) {
            FindConditionsRetype(doc, &find->engineFind);
            SortListRetype(&find->sort, doc);
            SortListRetype(&find->topKey, doc);
            if (find->specialKeys) {
                SortListRetype(&find->specialKeys, doc);
                if (!find->specialKeys) find->specialKind = finds::kSpecialNone;
            }
        }
}

// Pass 11 of a renumbering: the calculated table holds its numbered
// fields in their new order; the others are freed.
void CalcTableCompact(DocumentRecord* doc) {
    TableRecord* t = doc->calcTable;
    uint16_t numbered = 0;
    for (uint16_t i = 0; i < t->fieldCount; ++i) numbered += t->fields[i].remapId ? 1 : 0;
    auto* array = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (numbered ? numbered : 1))));
    if (!array) return;  // the old array stays
    std::memset(static_cast<void*>(array), 0, sizeof(FieldRecord) * (numbered ? numbered : 1));
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        if (!f.remapId) {
            schema::FldFreeContents(&f);
            continue;
        }
        const uint16_t n = FieldIdIndex(f.remapId);
        array[n - 1] = f;
        array[n - 1].copyMark = f.remapId;
        array[n - 1].remapId = 0;
    }
    dfreeGFixed(t->fields);
    t->fields = array;
    const uint16_t before = t->fieldCount;
    t->fieldCount = numbered;
    schema::TblRebuildOrderLists(t, before, kTableCalculated, numbered);
    schema::TblAllocRecordBuffer(t);
}

}  // namespace

bool CodeRetype(uint8_t* code, DocumentRecord* doc) {
    if (!code) return true;
    RetypeWalk walk{doc};
    exprFindFld(code, &RetypeReference, &walk);
    return !walk.dropped;
}

void SortListRetype(ExpressionList** list, DocumentRecord* doc) {
    if (!list || !*list) return;
    RetypeWalk walk{doc};
    exprFindFldS(*list, &RetypeReference, &walk);
    if (walk.dropped) SortListDropNoneParts(list);
}

bool ExprListRetype(ExpressionList* list, DocumentRecord* doc) {
    if (!list) return true;
    RetypeWalk walk{doc};
    exprFindFldS(list, &RetypeReference, &walk);
    return walk.survived || !walk.dropped;
}

ViewsFixPass SetViewsFixPass(ViewsFixPass pass) {
    ViewsFixPass old = FixPass();
    FixPass() = pass;
    return old;
}

bool DocRenumberCalcFields(DocumentRecord* doc) {
    TableRecord* calc = doc ? doc->calcTable : nullptr;
    if (!calc || !calc->fields) return false;
    uint16_t n = 0;
    bool moved = false;
    for (uint16_t i = 0; i < calc->fieldCount; ++i) {
        FieldRecord& f = calc->fields[i];
        f.remapId = f.name[0] ? MakeFieldId(kTableCalculated, ++n) : 0;
        moved = moved || f.remapId != MakeFieldId(kTableCalculated, static_cast<uint16_t>(i + 1));
    }
    if (!moved) {
        for (uint16_t i = 0; i < calc->fieldCount; ++i) calc->fields[i].remapId = 0;
        return false;
    }
    CalcInstanceList* placed = doc->calcInstances;
    for (uint16_t i = 0; placed && i < placed->count; ++i)
        placed->entries[i].remapId = MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(i + 1));
    SetRenumberingCalcFields(true);
    DocRemapWithLinks(doc, doc, kPassAll);
    SetRenumberingCalcFields(false);
    CalcTableCompact(doc);
    fields::DocRebuildFieldInfo(doc);  // the order names the fields by their new numbers
    for (uint16_t i = 0; placed && i < placed->count; ++i) placed->entries[i].remapId = 0;
    // The stored calculated-field records no longer match their numbers.
    doc->forceFullSave = 1;
    doc->changedFlags |= 0x02;
    return true;
}

int DocCleanAfterRemap(DocumentRecord* doc) {
    if (!doc) return 0;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) ClearUseMarks(doc->tables[t - 1]);
    ClearUseMarks(doc->calcTable);
    ClearUseMarks(doc->variableTable);
    VariablesRetype(doc);
    CalcTableRetype(doc);
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        DefinitionsRetype(doc, doc->tables[t - 1]);
        OrderListsComplete(doc->tables[t - 1]);
    }
    DefinitionsRetype(doc, doc->calcTable);
    PlacedCalcsCheck(doc);
    // The order and flags follow the formulas as the passes above left them
    // (a formula may have been compiled again, a definition dropped).
    fields::DocRebuildFieldInfo(doc);
    // Rows of the document lay their tables' records out anew.
    if (doc->scratchRow) app::DocLayoutRecPosFor(doc);
    if (!(doc->flags & kDocUnchanged) && FixPass()) FixPass()(doc);
    FindsRetype(doc);
    if (app::Neighbour().macros) app::Neighbour().macros->MacCleanAfterRemap(doc);
    JoinsMarkUsed(doc);
    DocShareAliasUseFlags(doc);
    return 0;
}

int DocRemapFieldIds(DocumentRecord* doc, const DocumentRecord* source, int mode) {
    // The document is the current one for the call.
    DocumentRecord* current = app::CurrentView().document;
    if (doc) app::CurrentView().document = doc;
    int result = 0;
    switch (mode) {
    case kRemapMap: DocRemapWithLinks(doc, source, kPassAll); break;
    case kRemapClean: result = DocCleanAfterRemap(doc); break;
    case kRemapCalcFields: DocRenumberCalcFields(doc); break;
    default: break;
    }
    app::CurrentView().document = current;
    return result;
}

}  // namespace schemaops
