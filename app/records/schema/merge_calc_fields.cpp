#include "merge_calc_fields.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

#include "calc_fields.h"
#include "calc_order.h"
#include "qengine.h"
#include "remap_ids.h"
#include "schema.h"
#include "schema_fields.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

namespace schemaops {

namespace {

bool NameInTable(const TableRecord* t, const char* name) {
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i)
        if (t->fields[i].name[0] && strcasecmp(t->fields[i].name, name) == 0) return true;
    return false;
}

// Calculated and variable fields are named in formulas alike: a name is
// taken when either table has it.
bool CalcOrVariableNameTaken(DocumentRecord* doc, const char* name) {
    return NameInTable(doc->calcTable, name) || NameInTable(doc->variableTable, name);
}

uint16_t NamedCount(const TableRecord* t) {
    uint16_t n = 0;
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i) n += t->fields[i].name[0] ? 1 : 0;
    return n;
}

// Links each named field of the source's table `tableId` to the place its
// copy will take after the target's fields.
void LinkToPlaces(TableRecord* from, const TableRecord* to, uint16_t tableId) {
    uint16_t next = to ? to->fieldCount : 0;
    for (uint16_t i = 0; from && from->fields && i < from->fieldCount; ++i) {
        FieldRecord& f = from->fields[i];
        f.remapId = f.name[0] && tableId ? MakeFieldId(tableId, ++next) : 0;
    }
}

// A copy of a source field for the target: its own blocks, a free name, no
// file stamps (the target writes it anew), no cached keys or index.
bool CopyForTarget(const FieldRecord& f, DocumentRecord* target, FieldRecord* copy) {
    *copy = f;
    copy->keyList = nullptr;
    copy->keySize = 0;
    copy->keyIndex = 0;
    copy->indexHandle = 0;
    copy->remapId = copy->copyMark = 0;
    copy->recordId = copy->changeCount = 0;
    copy->changedFlags = 0x01;
    if (!schema::FldCopyBlocks(*copy, target->segment)) {
        schema::FldFreeContents(copy);
        return false;
    }
    CalcMakeNameFree(target, f.name, copy->name, &CalcOrVariableNameTaken);
    return true;
}

// Appends the named fields of one source table; on a failure the links of
// the fields not copied are cleared.
bool AppendTable(DocumentRecord* source, TableRecord* from, DocumentRecord* target, uint16_t tableId) {
    bool whole = true;
    for (uint16_t i = 0; from && from->fields && i < from->fieldCount; ++i) {
        FieldRecord& f = from->fields[i];
        if (!f.name[0]) continue;
        FieldRecord copy{};
        const uint32_t wanted = f.remapId;
        uint32_t id = 0;
        if (whole && CopyForTarget(f, target, &copy)) {
            FormulaRemap(copy.formula, source);
            id = TblAppendField(&copy, target, tableId);
            if (!id) schema::FldFreeContents(&copy);
        }
        // The place the copy took is the one the link names, unless memory
        // ran out before.
        whole = whole && id == wanted;
        if (!whole) f.remapId = 0;
    }
    return whole;
}

}  // namespace

bool DocAppendCalcTables(DocumentRecord* source, DocumentRecord* target) {
    if (!source || !target || source == target) return false;
    // Every link first: a formula may name a field appended after its own.
    LinkToPlaces(source->calcTable, target->calcTable, kTableCalculated);
    LinkToPlaces(source->variableTable, target->variableTable, kTableVariable);
    bool whole = true;
    for (const uint16_t tableId : {kTableCalculated, kTableVariable}) {
        TableRecord* from = schema::DocGetTable(source, tableId);
        TableRecord* to = schema::DocGetTable(target, tableId);
        if (!NamedCount(from)) continue;
        if (!to) {
            LinkToPlaces(from, nullptr, 0);  // nowhere to go: every link none
            whole = false;
            continue;
        }
        const uint16_t before = to->fieldCount;
        whole = AppendTable(source, from, target, tableId) && whole;
        schema::TblRebuildOrderLists(to, before, tableId, to->fieldCount);
        schema::TblAllocRecordBuffer(to);
    }
    fields::DocRebuildFieldInfo(target);
    target->changedFlags |= 0x01;
    return whole;
}

bool DocCopyCalcTableArrays(DocumentRecord* source, DocumentRecord* target) {
    if (!source || !target || source == target) return false;
    CalcInstanceList* from = source->calcInstances;
    if (!from || !from->count) return true;
    for (uint16_t i = 0; i < from->count; ++i) from->entries[i].remapId = 0;
    CalcInstanceList* to = target->calcInstances;
    const uint16_t before = to ? to->count : 0;
    const uint32_t total = static_cast<uint32_t>(before) + from->count;
    if (total > 0xFFFE) return false;  // the ids of table 0x7FFD would run out
    if (!to) {
        // The list lives in the document's segment, its entries apart.
        to = static_cast<CalcInstanceList*>(SubAlloc(schema::kZeroFill, sizeof(CalcInstanceList), target->segment));
        if (!to) return false;
        target->calcInstances = to;
    }
    auto* entries = static_cast<CalcInstance*>(dallocGFixed(static_cast<uint32_t>(sizeof(CalcInstance) * total)));
    if (!entries) return false;
    if (before) std::memcpy(static_cast<void*>(entries), to->entries, sizeof(CalcInstance) * before);
    for (uint16_t i = 0; i < from->count; ++i) {
        CalcInstance& e = entries[before + i];
        e = from->entries[i];
        if (e.calculatedField != kNoFieldId) {
            const uint32_t mapped = FldRemapId(source, e.calculatedField);
            const uint16_t table = FieldIdTable(mapped);
            e.calculatedField = table == kTableCalculated || table == kTableVariable ? mapped : kNoFieldId;
        }
        e.remapId = e.copyMark = 0;
        from->entries[i].remapId = MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(before + i + 1));
    }
    dfreeGFixed(to->entries);
    to->entries = entries;
    to->count = static_cast<uint16_t>(total);
    target->changedFlags |= 0x01;
    return true;
}

}  // namespace schemaops
