#include "remap_ids.h"

#include <cstring>

#include "find/find_block.h"
#include "find_record.h"
#include "qengine_find.h"
#include "schema.h"
#include "auto_enter.h"
#include "validation.h"
#include "vlmrexpr.h"

namespace schemaops {

namespace {

ViewsRemapPass& ViewsPass() {
    static ViewsRemapPass pass = nullptr;
    return pass;
}

// While the calculated fields are renumbered, ids of other tables stay.
bool& RenumberingCalcs() {
    static bool renumbering = false;
    return renumbering;
}

struct CodeWalk {
    const DocumentRecord* source;
    uint16_t table = 0;  // of references numbered within one table (0: unknown)
    bool dropped = false;
    bool survived = false;
};

// One field reference of byte code: type byte, u32 field id, u16 size. A
// reference numbered within one table (0-based) stays so numbered.
int RemapReference(uint8_t* operands, void* data) {
    auto* walk = static_cast<CodeWalk*>(data);
    uint32_t id = 0;
    std::memcpy(&id, operands + 1, 4);
    if (id == kNoFieldId) return 0;
    const bool withinTable = FieldIdTable(id) == 0;
    if (withinTable && !walk->table) return 0;
    uint32_t mapped = FldRemapId(walk->source, withinTable ? MakeFieldId(walk->table, static_cast<uint16_t>(id + 1)) : id);
    if (withinTable && mapped != kNoFieldId)
        mapped = FieldIdTable(mapped) == walk->table ? FieldIdIndex(mapped) - 1u : kNoFieldId;
    if (mapped == kNoFieldId) walk->dropped = true;
    else walk->survived = true;
    std::memcpy(operands + 1, &mapped, 4);
    return 0;
}

uint32_t MapForViews(uint32_t fieldId, void* context) {
    return FldRemapId(static_cast<const DocumentRecord*>(context), fieldId);
}

void FormulaBlockRemap(uint8_t* block, const DocumentRecord* source) {
    if (block) CodeRemap(const_cast<uint8_t*>(FormulaCode(block)), source);
}

void FieldDefinitionsRemap(FieldRecord& f, const DocumentRecord* source) {
    FormulaBlockRemap(f.formula, source);
    if (auto* a = static_cast<schema::AutoEnterRecord*>(f.autoEnter); a && a->formula)
        FormulaBlockRemap(a->formula, source);
    if (auto* v = static_cast<schema::ValidationRecord*>(f.validation)) {
        if (v->lookupField && v->lookupField != kNoFieldId) v->lookupField = FldRemapId(source, v->lookupField);
        FormulaBlockRemap(v->formula, source);
    }
}

// The field-order list of a table: one id per field.
void OrderListRemap(TableRecord* t, const DocumentRecord* source) {
    uint32_t* list = t ? t->idArrays[0] : nullptr;
    for (uint16_t i = 0; list && i < t->fieldCount; ++i) list[i] = FldRemapId(source, list[i]);
}

void TableDefinitionsRemap(TableRecord* t, const DocumentRecord* source) {
    if (!t) return;
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) FieldDefinitionsRemap(t->fields[i], source);
    OrderListRemap(t, source);
}

// Conditions of an engine find: a condition whose field has no new id is
// emptied; the requests left without conditions go.
void EngineFindRemap(EngineFind** handle, const DocumentRecord* source) {
    EngineFind* f = *handle;
    if (!f || qengine::find::Kind(f) != qengine::find::kKindConditions) return;
    for (uint32_t n = 0; n < qengine::find::PartCount(f); ++n) {
        FindPart* p = qengine::find::Part(f, n);
        if (p->op == qengine::find::kOpUndefined || p->op == qengine::find::kOpIf) continue;
        const uint32_t mapped = FldRemapId(source, MakeFieldId(p->tableId, static_cast<uint16_t>(p->fieldIndex + 1)));
        if (mapped == kNoFieldId || FieldIdTable(mapped) != p->tableId) {
            p->op = qengine::find::kOpUndefined;
            continue;
        }
        p->fieldIndex = static_cast<uint16_t>(FieldIdIndex(mapped) - 1);
    }
    FndDelUndef(handle);
}

void FieldListRemap(uint32_t* list, const DocumentRecord* source) {
    if (!list) return;
    uint32_t* out = list;
    for (uint32_t* in = list; *in; ++in) {
        const uint32_t mapped = FldRemapId(source, *in);
        if (mapped != kNoFieldId) *out++ = mapped;
    }
    *out = 0;
}

void FindsRemap(DocumentRecord* doc, const DocumentRecord* source) {
    for (uint16_t i = 1; i <= doc->findCount; ++i) {
        finds::FindRecord* find = finds::FindAt(doc, i);
        if (!find) continue;
        EngineFindRemap(&find->engineFind, source);
        FieldListRemap(find->fieldList, source);
        SortListRemap(&find->sort, source);
        SortListRemap(&find->topKey, source);
        if (find->specialKeys) {
            SortListRemap(&find->specialKeys, source);
            if (!find->specialKeys) find->specialKind = finds::kSpecialNone;
        }
    }
}

void JoinSideRemap(JoinSide& side, uint16_t pairs, const DocumentRecord* source) {
    for (uint16_t i = 0; side.fieldIds && i < pairs; ++i) side.fieldIds[i] = FldRemapId(source, side.fieldIds[i]);
    if (side.keyExpression) {
        CodeWalk walk{source, side.tableId};
        exprFindFldS(side.keyExpression, &RemapReference, &walk);
    }
}

void PlacedCalcsRemap(DocumentRecord* doc, const DocumentRecord* source) {
    CalcInstanceList* list = doc->calcInstances;
    for (uint16_t i = 0; list && i < list->count; ++i) {
        CalcInstance& e = list->entries[i];
        if (e.calculatedField == kNoFieldId) continue;
        const uint32_t mapped = FldRemapId(source, e.calculatedField);
        const uint16_t table = FieldIdTable(mapped);
        e.calculatedField =
            table == kTableCalculated || table == kTableVariable || table == kTablePlacedCalc ? mapped : kNoFieldId;
    }
}

}  // namespace

uint32_t FldRemapId(const DocumentRecord* source, uint32_t fieldId) {
    auto* doc = const_cast<DocumentRecord*>(source);
    if (RenumberingCalcs() && FieldIdTable(fieldId) != kTableCalculated && FieldIdTable(fieldId) != kTablePlacedCalc)
        return fieldId;
    for (int depth = 0; depth < 4 && fieldId != kNoFieldId; ++depth) {
        if (FieldIdTable(fieldId) == kTablePlacedCalc) {
            const CalcInstanceList* list = source ? source->calcInstances : nullptr;
            const uint16_t n = FieldIdIndex(fieldId);
            if (!list || n < 1 || n > list->count) return kNoFieldId;
            const uint32_t link = list->entries[n - 1].remapId;
            return link ? link : kNoFieldId;
        }
        const FieldRecord* f = schema::FldGetById(doc, fieldId);
        if (!f || !f->remapId) return kNoFieldId;
        if (f->name[0]) return f->remapId;
        // A deleted field whose link names another field of the source.
        if (f->remapId == fieldId) return kNoFieldId;
        fieldId = f->remapId;
    }
    return kNoFieldId;
}

bool CodeRemap(uint8_t* code, const DocumentRecord* source) {
    if (!code) return true;
    CodeWalk walk{source};
    exprFindFld(code, &RemapReference, &walk);
    return !walk.dropped;
}

void SortListRemap(ExpressionList** list, const DocumentRecord* source) {
    if (!list || !*list) return;
    CodeWalk walk{source};
    exprFindFldS(*list, &RemapReference, &walk);
    if (!walk.dropped) return;
    // Parts that are one reference to a vanished field go.
    constexpr int kMostParts = 64;
    int fieldParts = 0, removed = 0;
    for (int part = kMostParts - 1; part >= 0; --part) {
        uint32_t id = 0;
        if (GetSortField(*list, &id, nullptr, part) != 0) continue;
        ++fieldParts;
        if (id == kNoFieldId && exprDelPartS(*list, static_cast<uint32_t>(part)) == 0) ++removed;
    }
    if (fieldParts && removed == fieldParts && GetSortField(*list, nullptr, nullptr, 0) != 0) {
        exprDelS(*list);
        *list = nullptr;
    }
}

void SetRenumberingCalcFields(bool on) { RenumberingCalcs() = on; }

ViewsRemapPass SetViewsRemapPass(ViewsRemapPass pass) {
    ViewsRemapPass old = ViewsPass();
    ViewsPass() = pass;
    return old;
}

void DocRemapWithLinks(DocumentRecord* doc, const DocumentRecord* source, uint32_t passes) {
    if (!doc) return;
    if (passes & kPassPlacedCalcs) PlacedCalcsRemap(doc, source);
    if ((passes & kPassViews) && ViewsPass()) ViewsPass()(doc, &MapForViews, const_cast<DocumentRecord*>(source));
    if (passes & kPassDefinitions) {
        OrderListRemap(doc->variableTable, source);
        TableDefinitionsRemap(doc->calcTable, source);
        for (uint16_t t = 1; t <= doc->tableCount; ++t) TableDefinitionsRemap(doc->tables[t - 1], source);
    }
    if (passes & kPassFinds) FindsRemap(doc, source);
    if (passes & kPassJoins)
        for (JoinRecord* j = doc->joins; j; j = j->next) {
            JoinSideRemap(j->sideA, j->pairCount, source);
            JoinSideRemap(j->sideB, j->pairCount, source);
        }
}

}  // namespace schemaops
