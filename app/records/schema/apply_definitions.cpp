#include "apply_definitions.h"

#include <algorithm>
#include <cstring>

#include "calc_order.h"
#include "error_report.h"
#include "message_box.h"
#include "calc_eval.h"
#include "vlmrexpr.h"
#include "qengine.h"
#include "remap_ids.h"
#include "remap_modes.h"
#include "variable_fields.h"
#include "schema.h"
#include "schema_fields.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_context.h"

namespace schemaops {

namespace {

constexpr uint16_t kAccessReadOnlyMark = 0x8000;

bool IsSized(uint32_t type) { return type == kValueNumber || type == kValueText; }

// Whether the edited field keeps the file's form of the old one.
bool SameInFile(const FieldRecord& was, const FieldRecord& now) {
    if (std::strcmp(was.name, now.name) != 0) return false;
    const uint32_t type = now.dataType & 0xFFFF;
    if ((was.dataType & 0xFFFF) != type) return false;
    if (IsSized(type) && was.width != now.width) return false;
    if (type == kValueNumber && was.decimals != now.decimals) return false;
    return true;
}

FieldDescriptor DescriptorOf(const FieldRecord& f, uint32_t position) {
    FieldDescriptor d{};
    d.valueType = f.dataType & 0xFFFF;
    d.declaredLength = f.width;
    d.decimals = f.decimals < 0 ? 0 : static_cast<uint32_t>(f.decimals);
    std::memcpy(d.name, f.name, sizeof d.name);
    d.name[sizeof d.name - 1] = '\0';
    d.nativePosition = position;
    return d;
}

// The field of doc's table t that a copy's field stands for, or null.
const FieldRecord* StandsFor(DocumentRecord* doc, uint16_t t, const FieldRecord& f) {
    if (!f.copyMark || FieldIdTable(f.copyMark) != t) return nullptr;
    const FieldRecord* old = schema::FldGetById(doc, f.copyMark);
    return old && old->name[0] ? old : nullptr;
}

void CloseMember(TableRecord* t) {
    if (TableIsOpen(t)) {
        schema::TblBeforeClose(t->engineTable);
        XCloseTable(t->engineTable);
    }
    t->engineTable = nullptr;
}

void ReopenMember(TableRecord* member, const TableRecord* base) {
    OpenParameterBlock block{};
    block.words[0] = docopen::kAccessNormal;
    TableHandle* h = nullptr;
    const char* name = XTableName(base->engineTable);
    if (XOpenTable(static_cast<int>(base->typeIndex), reinterpret_cast<SlotWord>(base->connection),
                   name && *name ? name : base->fileName, &h, &block) == 0)
        member->engineTable = h;
}

void ClearLinks(DocumentRecord* doc) {
    schema::DocResetTableCounters(doc);
    CalcInstanceList* list = doc->calcInstances;
    for (uint16_t i = 0; list && i < list->count; ++i) list->entries[i].remapId = 0;
}

void LinkToItself(TableRecord* t) {
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i)
        t->fields[i].remapId = t->fields[i].name[0] ? MakeFieldId(t->tableId, static_cast<uint16_t>(i + 1)) : 0;
}

// Numbers the named fields of the copy's table densely: each copy field's
// remap id becomes its final id, and the document's field it stands for
// links to it too.
void LinkTaken(DocumentRecord* doc, uint16_t docTable, TableRecord* copyTable) {
    uint16_t next = 0;
    for (uint16_t i = 0; copyTable && copyTable->fields && i < copyTable->fieldCount; ++i) {
        FieldRecord& f = copyTable->fields[i];
        if (!f.name[0]) {
            f.remapId = 0;
            continue;
        }
        f.remapId = MakeFieldId(docTable, ++next);
        if (FieldRecord* old = schema::FldGetById(doc, f.copyMark); old && old->name[0] && !old->remapId)
            old->remapId = f.remapId;
    }
}

// The copy's fields of a table that keeps its old fields link to the
// document's field they stand for.
void LinkKept(DocumentRecord* doc, TableRecord* copyTable) {
    for (uint16_t i = 0; copyTable && copyTable->fields && i < copyTable->fieldCount; ++i) {
        FieldRecord& f = copyTable->fields[i];
        const FieldRecord* old = f.name[0] ? schema::FldGetById(doc, f.copyMark) : nullptr;
        f.remapId = old && old->name[0] && FieldIdTable(f.copyMark) == FieldIdTable(MakeFieldId(copyTable->tableId, 1))
                        ? f.copyMark
                        : 0;
    }
}

// Puts the copy's named fields (in the copy's order) into the document's
// table; what the document's table held is freed.
bool TakeFieldList(TableRecord* target, TableRecord* from) {
    uint16_t named = 0;
    for (uint16_t i = 0; from->fields && i < from->fieldCount; ++i) named += from->fields[i].name[0] ? 1 : 0;
    auto* array = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (named ? named : 1))));
    if (!array) return false;
    std::memset(static_cast<void*>(array), 0, sizeof(FieldRecord) * (named ? named : 1));
    uint16_t n = 0;
    for (uint16_t i = 0; from->fields && i < from->fieldCount; ++i) {
        FieldRecord& f = from->fields[i];
        if (!f.name[0]) continue;
        array[n] = f;
        array[n].copyMark = array[n].remapId = MakeFieldId(target->tableId, static_cast<uint16_t>(n + 1));
        ++n;
        std::memset(&f, 0, sizeof f);  // the document owns its blocks now
    }
    for (int k = 0; k < 2; ++k) {
        uint32_t* list = from->idArrays[k] ? schema::RebuiltOrderList(from->idArrays[k], from->fieldCount, target->tableId, named)
                                           : nullptr;
        dfreeGFixed(target->idArrays[k]);
        target->idArrays[k] = list;
    }
    for (uint16_t i = 0; target->fields && i < target->fieldCount; ++i) schema::FldFreeContents(&target->fields[i]);
    dfreeGFixed(target->fields);
    target->fields = array;
    target->fieldCount = named;
    return true;
}

// The calculated fields still in their order (each linked to its own
// place) with their options and formulas, and the variables in their order
// with their options: what an unchanged document may keep.
bool SameCalcAndVariables(DocumentRecord* doc, DocumentRecord* copy) {
    auto same = [](const TableRecord* was, const TableRecord* now, bool formulas) {
        const uint16_t wasCount = was && was->fields ? was->fieldCount : 0;
        const uint16_t nowCount = now && now->fields ? now->fieldCount : 0;
        if (wasCount != nowCount) return false;
        for (uint16_t i = 0; i < nowCount; ++i) {
            const FieldRecord& a = was->fields[i];
            const FieldRecord& b = now->fields[i];
            if (a.remapId != MakeFieldId(was->tableId, static_cast<uint16_t>(i + 1)) || a.optionFlags != b.optionFlags)
                return false;
            if (formulas && (a.formula || b.formula) &&
                (!a.formula || !b.formula || records::FormulaBlockEqual(a.formula, b.formula) != 1))
                return false;
        }
        return true;
    };
    return same(doc->calcTable, copy->calcTable, true) && same(doc->variableTable, copy->variableTable, false);
}

bool InCycle(const FieldRecord& f) {
    return f.formula && (fields::FormulaDependencyFlags(f.formula) & fields::kDependsVisiting);
}

// The ids the document's calculated fields already in a cycle take (their
// links are set): applying does not warn of those again.
std::vector<uint32_t> CyclesKept(const DocumentRecord* doc) {
    std::vector<uint32_t> kept;
    const TableRecord* calc = doc->calcTable;
    for (uint16_t i = 0; calc && calc->fields && i < calc->fieldCount; ++i)
        if (InCycle(calc->fields[i]) && calc->fields[i].remapId) kept.push_back(calc->fields[i].remapId);
    return kept;
}

// The calculated fields just taken from the copy whose formulas carry the
// cycle mark before the order is built again: the field definition dialog
// marks a formula it warned of when its row was left.
std::vector<uint32_t> CyclesWarned(const DocumentRecord* doc) {
    std::vector<uint32_t> warned;
    const TableRecord* calc = doc->calcTable;
    for (uint16_t i = 0; calc && calc->fields && i < calc->fieldCount; ++i)
        if (InCycle(calc->fields[i])) warned.push_back(MakeFieldId(kTableCalculated, static_cast<uint16_t>(i + 1)));
    return warned;
}

// Warns of the first calculated field in a cycle the definitions made
// (the calculation order is built): it will show no value. Not of fields
// that were in a cycle before, nor of those reaching a cycle the dialog
// already warned of.
void WarnOfNewCycle(const DocumentRecord* doc, const std::vector<uint32_t>& kept, const std::vector<uint32_t>& warned) {
    const TableRecord* calc = doc->calcTable;
    for (uint16_t i = 0; calc && calc->fields && i < calc->fieldCount; ++i) {
        const uint32_t id = MakeFieldId(kTableCalculated, static_cast<uint16_t>(i + 1));
        if (!InCycle(calc->fields[i]) || std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
        if (std::any_of(warned.begin(), warned.end(), [&](uint32_t w) { return fields::CalcFieldReaches(doc, id, w); }))
            continue;
        app::ShowMessageId(fields::kMsgFormulaCycle, MB_ICONEXCLAMATION, {calc->fields[i].name});
        return;
    }
}

void ReportFailure(DocumentRecord* doc, uint16_t t, int status) {
    app::ErrorReportRecord r;
    r.subCode = kReportSubCodeTable;
    r.status = status;
    r.messageId = kMsgCannotRestructure;
    r.document = doc;
    r.tableId = t;
    r.typeIndex = doc->tables[t - 1]->typeIndex;
    app::ReportError(&r);
}

}  // namespace

std::vector<FieldDescriptor> TblBuildAlterList(DocumentRecord* doc, DocumentRecord* copy, uint16_t t) {
    std::vector<FieldDescriptor> list;
    TableRecord* was = schema::DocGetTable(doc, t);
    TableRecord* now = schema::DocGetTable(copy, t);
    if (!was || !now || !now->fields) return list;
    // The old fields a named field of the copy still stands for.
    std::vector<bool> kept(was->fieldCount + 1u, false);
    for (uint16_t i = 0; i < now->fieldCount; ++i)
        if (now->fields[i].name[0] && StandsFor(doc, t, now->fields[i])) kept[FieldIdIndex(now->fields[i].copyMark)] = true;
    for (uint16_t i = 0; i < now->fieldCount; ++i) {
        const FieldRecord& f = now->fields[i];
        if (!f.name[0]) {
            const FieldRecord* old = i < was->fieldCount ? &was->fields[i] : nullptr;
            if (old && old->name[0] && !kept[i + 1u] && old->engineFieldNumber != kNoEngineField) {
                FieldDescriptor d = DescriptorOf(*old, old->engineFieldNumber);
                d.valueType = kAlterDelete;
                list.push_back(d);
            }
            continue;
        }
        if (const FieldRecord* old = StandsFor(doc, t, f); old && old->engineFieldNumber != kNoEngineField) {
            if (!SameInFile(*old, f)) list.push_back(DescriptorOf(f, old->engineFieldNumber));
            continue;
        }
        list.push_back(DescriptorOf(f, kAlterAdd));
    }
    return list;
}

int TblRestructure(DocumentRecord* doc, DocumentRecord* copy, uint16_t t) {
    TableRecord* table = schema::DocGetTable(doc, t);
    if (!table) return kRestructureRefused;
    std::vector<FieldDescriptor> changes = TblBuildAlterList(doc, copy, t);
    if (changes.empty() || !TableIsOpen(table)) return 0;
    if (((doc->flags & kDocDesignLocked) && !(doc->flags & kDocDesignOverride)) ||
        (table->tableFlags & schema::kTableReadOnly) || (table->accessMarks & kAccessReadOnlyMark))
        return kRestructureRefused;
    app::BeginWaitCursor();
    const std::vector<uint16_t> group = AliasGroupOf(doc, t);
    for (size_t i = 1; i < group.size(); ++i) CloseMember(doc->tables[group[i] - 1]);
    const int status = XAlterTable(&table->engineTable, static_cast<SlotWord>(changes.size()),
                                   reinterpret_cast<SlotWord>(changes.data()));
    for (size_t i = 1; i < group.size(); ++i) ReopenMember(doc->tables[group[i] - 1], table);
    app::EndWaitCursor();
    if (status == 0) doc->flags &= ~kDocUnchanged;
    return status;
}

DocumentRecord* DocApplyFieldDefinitions(DocumentRecord* doc, DocumentRecord* copy) {
    if (!doc || !copy) {
        if (copy) schema::DocDestroy(copy, 0);
        return doc;
    }
    app::BeginWaitCursor();
    ClearLinks(doc);
    doc->flags = (doc->flags & ~kDocOrderBits) | (copy->flags & kDocOrderBits);

    const uint16_t count = doc->tableCount < copy->tableCount ? doc->tableCount : copy->tableCount;
    std::vector<bool> taken(count + 1u, false);
    std::vector<uint8_t> failedGroups;
    for (uint16_t t = 1; t <= count; ++t) {
        TableRecord* table = doc->tables[t - 1];
        if (!table) continue;
        const uint8_t group = GroupOf(table);
        const uint16_t base = AliasGroupBase(doc, t);
        bool ok;
        if (group && std::find(failedGroups.begin(), failedGroups.end(), group) != failedGroups.end()) {
            ok = false;
        } else if (base != t) {
            ok = taken[base];
        } else {
            const int status = TblRestructure(doc, copy, t);
            ok = status == 0;
            if (!ok) {
                if (group) failedGroups.push_back(group);
                ReportFailure(doc, t, status);
            }
        }
        taken[t] = ok;
    }
    // Links: the document's fields to their new ids (restructured tables
    // and the calculated and variable tables take the copy's fields), the
    // copy's fields likewise.
    for (uint16_t t = 1; t <= count; ++t) {
        if (taken[t]) LinkTaken(doc, t, copy->tables[t - 1]);
        else {
            LinkToItself(doc->tables[t - 1]);
            LinkKept(doc, copy->tables[t - 1]);
        }
    }
    LinkTaken(doc, kTableCalculated, copy->calcTable);
    LinkTaken(doc, kTableVariable, copy->variableTable);
    const std::vector<uint32_t> cyclesKept = CyclesKept(doc);
    // Placed calculated fields keep their place.
    CalcInstanceList* placed = doc->calcInstances;
    for (uint16_t i = 0; placed && i < placed->count; ++i)
        placed->entries[i].remapId = MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(i + 1));
    if (copy->calcInstances) {
        CalcInstanceList* list = copy->calcInstances;
        for (uint16_t i = 0; i < list->count; ++i)
            list->entries[i].remapId = MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(i + 1));
    }

    // What the document stores follows the document's links; the copy's
    // definitions (formulas, auto-enter, validation, order lists) follow
    // the copy's.
    DocRemapWithLinks(doc, doc, kPassPlacedCalcs | kPassFinds | kPassJoins | kPassViews);
    DocRemapWithLinks(copy, copy, kPassDefinitions);
    for (uint16_t t = 1; t <= count; ++t) {
        if (!taken[t]) continue;
        TableRecord* table = doc->tables[t - 1];
        if (!TakeFieldList(table, copy->tables[t - 1])) continue;
        if (TableIsOpen(table)) {
            docopen::TblLoadFieldList(table, 1);
            schema::TblAllocRecordBuffer(table);
        }
        // An alias shows its group head's order (as it will once opened again).
        if (const uint16_t base = AliasGroupBase(doc, t); base != t && taken[base])
            schema::TblTakeGroupOrder(doc->tables[base - 1], table);
    }
    if ((doc->flags & kDocUnchanged) && !SameCalcAndVariables(doc, copy)) doc->flags &= ~kDocUnchanged;
    const std::vector<HeldValue> values = HoldVariableValues(doc);
    TakeFieldList(doc->calcTable, copy->calcTable);
    const std::vector<uint32_t> cyclesWarned = CyclesWarned(doc);
    TakeFieldList(doc->variableTable, copy->variableTable);
    schema::DocDestroy(copy, 0);
    // The calculated and variable tables' buffers take their new fields;
    // the variables keep their values.
    schema::TblAllocRecordBuffer(doc->calcTable);
    RestoreVariableValues(doc, values);
    DocCleanAfterRemap(doc);
    WarnOfNewCycle(doc, cyclesKept, cyclesWarned);
    doc->changedFlags |= 0x03;
    app::EndWaitCursor();
    return doc;
}

}  // namespace schemaops
