#include "refresh_schema.h"

#include <cstring>
#include <vector>

#include "apply_definitions.h"
#include "field_id_map.h"
#include "message_box.h"
#include "neighbours.h"
#include "qengine.h"
#include "remap_ids.h"
#include "remap_modes.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "vlmrexpr.h"

namespace schemaops {

namespace {

constexpr uint32_t kNoMatch = 0xFFFFFFFFu;

// How one table's engine fields meet the document's.
struct TablePlan {
    uint16_t table = 0;
    std::vector<FieldDescriptor> engine;
    std::vector<uint32_t> oldOf;  // per engine field: the document's field index, or kNoMatch
    bool reorganised = false;     // fields came, went or moved
    bool lost = false;            // a named field of the document has no partner
};

// The document's field (index) a used entry of the map pairs with the
// table's engine field i, or kNoMatch.
uint32_t MappedPartner(const FieldIdMap& map, const TableRecord* t, uint32_t i) {
    const uint32_t target = MakeFieldId(t->tableId, static_cast<uint16_t>(i + 1));
    for (uint16_t e = 0; map.entries && e < map.count; ++e) {
        const FieldIdMapEntry& entry = map.entries[e];
        if ((entry.flags & kEntryUsed) && entry.targetId == target && FieldIdTable(entry.sourceId) == t->tableId &&
            FieldIdIndex(entry.sourceId) >= 1 && FieldIdIndex(entry.sourceId) <= t->fieldCount)
            return FieldIdIndex(entry.sourceId) - 1u;
    }
    return kNoMatch;
}

bool Plan(TableRecord* t, const FieldIdMap* map, TablePlan* plan) {
    uint32_t count = 0;
    FieldDescriptor* descriptors = nullptr;
    if (XFieldList(t->engineTable, &count, &descriptors) != 0 || count > 0xFFFF || (count && !descriptors)) return false;
    plan->table = t->tableId;
    plan->engine.assign(descriptors, descriptors + count);
    const uint16_t known = t->fields ? t->fieldCount : 0;
    std::vector<bool> taken(known, false);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t match = map ? MappedPartner(*map, t, i) : kNoMatch;
        if (match != kNoMatch && (taken[match] || !t->fields[match].name[0])) match = kNoMatch;
        for (uint16_t j = 0; !map && j < known && match == kNoMatch; ++j) {
            const FieldRecord& f = t->fields[j];
            if (!taken[j] && f.name[0] && (f.dataType & 0xFFFF) == descriptors[i].valueType &&
                (docopen::TblSameFieldName(t, f.name, descriptors[i].name) ||
                 (TblIsDbaseFamily(t) && DbaseShortName(f.name) == descriptors[i].name)))
                match = j;
        }
        if (match != kNoMatch) taken[match] = true;
        plan->oldOf.push_back(match);
        // A field paired under another name takes the file's name.
        if (match != i || std::strcmp(t->fields[match].name, descriptors[i].name) != 0) plan->reorganised = true;
    }
    for (uint16_t j = 0; j < known; ++j)
        if (t->fields[j].name[0] && !taken[j]) plan->lost = plan->reorganised = true;
    if (known != count) plan->reorganised = true;
    return true;
}

// The first field that something of the document uses (a join side, a
// lookup) and that the new field list leaves without a partner; null when
// every used field has one.
const FieldRecord* FirstUsedFieldLost(DocumentRecord* doc, const std::vector<TablePlan>& plans, const TableRecord** table) {
    for (const TablePlan& plan : plans) {
        const TableRecord* t = doc->tables[plan.table - 1];
        std::vector<bool> kept(t->fieldCount, false);
        for (uint32_t j : plan.oldOf)
            if (j != kNoMatch && j < kept.size()) kept[j] = true;
        for (uint16_t j = 0; j < t->fieldCount; ++j) {
            const FieldRecord& f = t->fields[j];
            if (f.name[0] && (f.optionFlags & kOptionInUse) && !kept[j]) {
                *table = t;
                return &f;
            }
        }
    }
    return nullptr;
}

void LinkAll(TableRecord* t, bool toItself) {
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i)
        t->fields[i].remapId = toItself && t->fields[i].name[0] ? MakeFieldId(t->tableId, static_cast<uint16_t>(i + 1)) : 0;
}

// Builds the table's new field array from the plan; matched fields carry
// their definitions, the others are freed.
bool Rebuild(TableRecord* t, const TablePlan& plan) {
    const size_t count = plan.engine.size();
    auto* array = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (count ? count : 1))));
    if (!array) return false;
    std::memset(static_cast<void*>(array), 0, sizeof(FieldRecord) * (count ? count : 1));
    std::vector<bool> moved(t->fieldCount, false);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t j = plan.oldOf[i];
        if (j != kNoMatch) {
            array[i] = t->fields[j];
            moved[j] = true;
        }
        docopen::FldTakeDescriptor(array[i], plan.engine[i], static_cast<uint32_t>(i));
        array[i].copyMark = array[i].remapId = MakeFieldId(t->tableId, static_cast<uint16_t>(i + 1));
    }
    for (uint16_t j = 0; j < t->fieldCount; ++j)
        if (!moved[j]) schema::FldFreeContents(&t->fields[j]);
    schema::TblRebuildOrderLists(t, t->fieldCount, t->tableId, static_cast<uint16_t>(count));
    dfreeGFixed(t->fields);
    t->fields = array;
    t->fieldCount = static_cast<uint16_t>(count);
    return true;
}

// The pairs the plans make, for the mapping dialog: per field of a new list
// its partner (used) or none, then each named field of the document left
// without one. False when memory runs out or the map would be too long.
bool ProposedMap(DocumentRecord* doc, const std::vector<TablePlan>& plans, FieldIdMap* map) {
    std::vector<FieldIdMapEntry> entries;
    for (const TablePlan& plan : plans) {
        const TableRecord* t = doc->tables[plan.table - 1];
        std::vector<bool> kept(t->fieldCount, false);
        for (size_t i = 0; i < plan.oldOf.size(); ++i) {
            const uint32_t j = plan.oldOf[i];
            const uint32_t target = MakeFieldId(plan.table, static_cast<uint16_t>(i + 1));
            if (j == kNoMatch) {
                entries.push_back({0, kNoFieldId, target});
                continue;
            }
            kept[j] = true;
            entries.push_back({kEntryUsed, MakeFieldId(plan.table, static_cast<uint16_t>(j + 1)), target});
        }
        for (uint16_t j = 0; j < t->fieldCount; ++j)
            if (t->fields[j].name[0] && !kept[j]) entries.push_back({0, MakeFieldId(plan.table, static_cast<uint16_t>(j + 1)), kNoFieldId});
    }
    if (entries.empty() || entries.size() > 0xFFFF) return false;
    map->entries = FieldMapAlloc(static_cast<uint32_t>(entries.size()));
    if (!map->entries) return false;
    std::memcpy(static_cast<void*>(map->entries), entries.data(), sizeof(FieldIdMapEntry) * entries.size());
    map->count = static_cast<uint16_t>(entries.size());
    return true;
}

// The copy opens nothing: its tables only borrowed the document's handles.
void DestroySchemaCopy(DocumentRecord* copy) {
    for (uint16_t n = 1; n <= copy->tableCount; ++n)
        if (copy->tables[n - 1]) copy->tables[n - 1]->engineTable = nullptr;
    schema::DocDestroy(copy, 1);
}

// The schema as the tables have it now, for the dialog to show: a copy of
// the document's whose reorganised tables hold their new field lists.
DocumentRecord* NewSchemaCopy(DocumentRecord* doc, const std::vector<TablePlan>& plans) {
    DocumentRecord* copy = schema::DocCopySchema(doc, 0, 1);
    if (!copy) return nullptr;
    for (const TablePlan& plan : plans) {
        TableRecord* t = copy->tables[plan.table - 1];
        const size_t count = plan.engine.size();
        auto* array = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (count ? count : 1))));
        if (!array) {
            DestroySchemaCopy(copy);
            return nullptr;
        }
        std::memset(static_cast<void*>(array), 0, sizeof(FieldRecord) * (count ? count : 1));
        for (size_t i = 0; i < count; ++i) docopen::FldTakeDescriptor(array[i], plan.engine[i], static_cast<uint32_t>(i));
        for (uint16_t j = 0; t->fields && j < t->fieldCount; ++j) schema::FldFreeContents(&t->fields[j]);
        schema::TblRebuildOrderLists(t, t->fieldCount, t->tableId, static_cast<uint16_t>(count));
        dfreeGFixed(t->fields);
        t->fields = array;
        t->fieldCount = static_cast<uint16_t>(count);
    }
    return copy;
}

// The user pairs the old fields (source) with the new (target) in the
// mapping dialog; when confirmed, the plans are made again from the pairs.
// False when the plans cannot be read again.
bool PairInDialog(DocumentRecord* doc, std::vector<TablePlan>* plans) {
    app::FilesServices* files = app::Neighbour().files;
    FieldIdMap map;
    if (!files || !ProposedMap(doc, *plans, &map)) return true;
    bool readable = true;
    if (DocumentRecord* copy = NewSchemaCopy(doc, *plans)) {
        FieldMappingRequest request;
        request.entryCount = map.count;
        request.map = &map;
        const int confirmed = files->FileRunFieldMapping(doc, copy, kMappingSchemaRefresh, &request);
        DestroySchemaCopy(copy);
        for (TablePlan& plan : *plans) {
            if (!confirmed || !readable) break;
            TablePlan paired;
            readable = Plan(doc->tables[plan.table - 1], &map, &paired);
            // A table the user left as it was still has its new list.
            paired.reorganised = true;
            if (readable) plan = std::move(paired);
        }
    }
    FieldMapFree(map.entries);
    return readable;
}

}  // namespace

int DocRefreshSchema(DocumentRecord* doc) { return DocRefreshSchemaMapped(doc, nullptr, 0); }

int DocRefreshSchemaMapped(DocumentRecord* doc, const FieldIdMap* map, uint16_t mappedTable) {
    if (!doc) return 0;
    std::vector<TablePlan> plans;
    bool lost = false;
    for (uint16_t n = 1; n <= doc->tableCount; ++n) {
        TableRecord* t = doc->tables[n - 1];
        if (!TableIsOpen(t)) continue;
        TablePlan plan;
        if (!Plan(t, n == mappedTable ? map : nullptr, &plan)) return 0;
        if (!plan.reorganised) continue;
        lost = lost || plan.lost;
        plans.push_back(std::move(plan));
    }
    if (plans.empty()) return 1;
    // Yes lets the user pair the fields in the mapping dialog; No goes on
    // with the fields that still match by name. A caller that gave the
    // pairs has no dialog.
    bool pairByHand = false;
    if (lost) {
        const int answer = app::ShowMessageId(kMsgFieldsNoLongerMatch, MB_YESNOCANCEL | MB_ICONQUESTION, {});
        if (answer == IDCANCEL) return 0;
        pairByHand = answer == IDYES && !map;
    }
    // A used field that loses its partner is named, so that the user knows
    // which join or lookup stops working, and may pair it by hand.
    const TableRecord* lostIn = nullptr;
    if (const FieldRecord* used = lost && !pairByHand ? FirstUsedFieldLost(doc, plans, &lostIn) : nullptr) {
        app::ShowMessageId(kMsgUsedFieldLost, MB_ICONSTOP | MB_OK, {used->name, used->name, lostIn->displayName});
        pairByHand = !map;
    }
    if (pairByHand && !PairInDialog(doc, &plans)) return 0;

    // Links: unchanged tables and the calculated and variable tables keep
    // their ids; fields of a reorganised table go to their new place.
    for (uint16_t n = 1; n <= doc->tableCount; ++n) LinkAll(doc->tables[n - 1], true);
    LinkAll(doc->calcTable, true);
    LinkAll(doc->variableTable, true);
    CalcInstanceList* placed = doc->calcInstances;
    for (uint16_t i = 0; placed && i < placed->count; ++i)
        placed->entries[i].remapId = MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(i + 1));
    for (const TablePlan& plan : plans) {
        TableRecord* t = doc->tables[plan.table - 1];
        LinkAll(t, false);
        for (size_t i = 0; i < plan.oldOf.size(); ++i)
            if (plan.oldOf[i] != kNoMatch) t->fields[plan.oldOf[i]].remapId = MakeFieldId(plan.table, static_cast<uint16_t>(i + 1));
    }
    DocRemapWithLinks(doc, doc, kPassAll);
    for (const TablePlan& plan : plans) {
        TableRecord* t = doc->tables[plan.table - 1];
        if (Rebuild(t, plan)) schema::TblAllocRecordBuffer(t);
    }
    doc->flags &= ~kDocUnchanged;
    DocCleanAfterRemap(doc);
    doc->changedFlags |= 0x03;
    return 1;
}

}  // namespace schemaops
